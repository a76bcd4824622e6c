// volblob_scene_test.cpp - balls, angle tables, data files and statistics of volblob.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "testkit.h"
#include "volblob_scene.h"

using namespace volblob;

namespace {

TEST(VolblobAngles, TableSamples) {
  // State contains the canvas with its 64000-entry depth buffer of 32-bit values, a quarter of a
  // megabyte on its own, so it is kept on the heap.
  auto owned = std::make_unique<State>();
  State& state = *owned;
  build_angle_tables(state);
  EXPECT_EQ(state.sin_table[0], 0.0f);
  EXPECT_EQ(state.cos_table[0], 1.0f);
  // Entries are indexed by whole degrees and rounded to float, which is why exact comparison
  // works: in double, sin 30 comes out near 0.49999999999999994, and the nearest float to that is
  // 0.5.
  EXPECT_EQ(state.sin_table[30], 0.5f);
  EXPECT_EQ(state.cos_table[60], 0.5f);
  EXPECT_EQ(state.sin_table[90], 1.0f);
  EXPECT_EQ(state.cos_table[180], -1.0f);
  EXPECT_EQ(state.sin_table[270], -1.0f);
  EXPECT_EQ(state.sin_table[45], state.cos_table[45]);
  EXPECT_EQ(state.sin_table[45], 0.707106769f);  // nearest float to sqrt(2)/2
  // cos 90 at extended precision is a tiny remainder, not 0, and stays tiny.
  EXPECT_LT(std::fabs(state.cos_table[90]), 1e-18f);
}

TEST(VolblobBalls, StartValues) {
  auto owned = std::make_unique<State>();
  State& state = *owned;
  init_balls(state);
  // Each row gives the position, then the degrees turned per frame about x, y and z. Ball 4 starts
  // at (0, -6, 0) and turns 4 degrees about x only, which the full-circle test below relies on.
  const Ball expected[5] = {
      {-4, 3, -2, 6, 1, 5}, {1, -2, 2, 6, 7, 1}, {3, -4, 4, 7, 5, 6}, {5, 0, 0, 4, 7, 2}, {0, -6, 0, 4, 0, 0}};
  for (int b = 0; b < 5; ++b) {
    EXPECT_EQ(state.balls[b].x, expected[b].x) << b;
    EXPECT_EQ(state.balls[b].y, expected[b].y) << b;
    EXPECT_EQ(state.balls[b].z, expected[b].z) << b;
    EXPECT_EQ(state.balls[b].turn_x, expected[b].turn_x) << b;
    EXPECT_EQ(state.balls[b].turn_y, expected[b].turn_y) << b;
    EXPECT_EQ(state.balls[b].turn_z, expected[b].turn_z) << b;
  }
}

TEST(VolblobBalls, OneTurnMatchesTheThreeAxisTurns) {
  auto owned = std::make_unique<State>();
  State& state = *owned;
  build_angle_tables(state);
  init_balls(state);
  // Hand-computed in double from the degree values: turn about x, then y
  // (z1 into x), then z.
  for (int k = 0; k < 5; ++k) {
    // A copy, because rotate_ball overwrites the ball in place and the expected values need the
    // position before the turn.
    Ball b = state.balls[k];
    const double r = M_PI / 180.0;
    double A = b.turn_x * r, B = b.turn_y * r, D = b.turn_z * r;
    double y1 = b.y * std::cos(A) - b.z * std::sin(A);
    double z1 = b.y * std::sin(A) + b.z * std::cos(A);
    // Each axis works on the result of the one before, so the order matters. For ball 4, the x
    // turn gives y1 = -6 cos 4 = -5.985 and z1 = -6 sin 4 = -0.419, and the zero turns then leave
    // both alone.
    double x2 = b.x * std::cos(B) + z1 * std::sin(B);
    double z2 = -b.x * std::sin(B) + z1 * std::cos(B);
    double x3 = x2 * std::cos(D) - y1 * std::sin(D);
    double y3 = x2 * std::sin(D) + y1 * std::cos(D);
    rotate_ball(state, k);
    // Floats between 4 and 8 lie about 4.8e-7 apart, so this tolerance allows roughly four such
    // steps of rounding.
    EXPECT_NEAR(state.balls[k].x, x3, 2e-6) << k;
    EXPECT_NEAR(state.balls[k].y, y3, 2e-6) << k;
    EXPECT_NEAR(state.balls[k].z, z2, 2e-6) << k;
    // A turn keeps the distance from the grid centre.
    double before = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    double after = std::sqrt(double(state.balls[k].x) * state.balls[k].x + double(state.balls[k].y) * state.balls[k].y +
                             double(state.balls[k].z) * state.balls[k].z);
    EXPECT_NEAR(after, before, 1e-5) << k;
  }
}

TEST(VolblobBalls, BallFourIsBackAfter360Turns) {
  auto owned = std::make_unique<State>();
  State& state = *owned;
  build_angle_tables(state);
  init_balls(state);
  float quarter_y = 0.0f, quarter_z = 0.0f;
  // 360 turns of 4 degrees make 1440 degrees, four full circles. Each turn starts from the rounded
  // result of the last, so errors add up and the tolerance is wider than for a single turn.
  for (int frame = 1; frame <= 360; ++frame) {
    rotate_ball(state, 4);
    // 22 turns of 4 degrees. Without this sample, a rotate_ball that did nothing would also end at
    // the starting point and pass.
    if (frame == 22) {  // 88 degrees
      quarter_y = state.balls[4].y;
      quarter_z = state.balls[4].z;
    }
  }
  EXPECT_NEAR(state.balls[4].x, 0.0f, 1e-6);
  EXPECT_NEAR(state.balls[4].y, -6.0f, 1e-4);
  EXPECT_NEAR(state.balls[4].z, 0.0f, 1e-4);
  EXPECT_EQ(state.balls[4].x, 0.0f);  // no turn about y or z: x never moves
  // On the way it went round: at 88 degrees it was near (0, -0.21, -6.0).
  EXPECT_NEAR(quarter_y, -6.0 * std::cos(88 * M_PI / 180), 1e-4);
  EXPECT_NEAR(quarter_z, -6.0 * std::sin(88 * M_PI / 180), 1e-4);
}

// A State is the whole run: a copy taken between two frames draws on exactly
// as the original does, frame for frame, and leaves the original untouched.
TEST(VolblobState, ACopyDrawsOnAsTheOriginal) {
  auto original = std::make_unique<State>();
  // Texels run from 1 to 251 and are never 0, so a zero pixel can only be one that no triangle
  // painted.
  for (int a = 0; a < kTextureBytes; ++a) original->canvas.texture_image[a] = static_cast<uint8_t>(1 + a % 251);
  start(*original);
  for (int n = 0; n < 37; ++n) {
    frame(*original);
    finish_frame(*original);
  }
  // Taken after 37 finished frames, so the next one drawn is frame 38. The two states then advance
  // in alternation, which would expose any data they still shared.
  auto copy = std::make_unique<State>(*original);
  int drawn_frames = 0;
  for (int n = 0; n < 30; ++n) {
    frame(*original);
    frame(*copy);
    const uint8_t* a = original->canvas.screen_buffer;
    ASSERT_TRUE(std::equal(a, a + 64000, copy->canvas.screen_buffer)) << "frame " << 38 + n;
    // Adds 1 when at least one of the 320 x 200 pixels is painted. Two blank pictures would also
    // compare equal, so the final count proves the match was not empty.
    drawn_frames += std::count(a, a + 64000, 0) < 64000;
    finish_frame(*original);
    finish_frame(*copy);
    for (int k = 0; k < kBallCount; ++k) {
      ASSERT_EQ(original->balls[k].x, copy->balls[k].x) << "ball " << k << " after frame " << 38 + n;
      ASSERT_EQ(original->balls[k].z, copy->balls[k].z) << "ball " << k << " after frame " << 38 + n;
    }
  }
  EXPECT_EQ(drawn_frames, 30);
}

TEST(VolblobStatistics, Formatting) {
  struct Case {
    int32_t frames;
    uint32_t elapsed;
    const char* text;
  };
  // Elapsed time is in hundredths of a second: 120 frames in 700 give 120 * 100 / 700 = 17.1429,
  // at six significant digits. Zero time prints inf, 2000000000 * 100 must not wrap in 32 bits,
  // and 0xFFFFFFFF counts as a large unsigned time, not -1.
  const Case cases[] = {
      {120, 700, "frames : 120\nfps    :17.1429\n"},
      {600, 3000, "frames : 600\nfps    :20\n"},
      {1, 0, "frames : 1\nfps    :inf\n"},
      {7, 3, "frames : 7\nfps    :233.333\n"},
      {300, 428, "frames : 300\nfps    :70.0935\n"},
      {1, 100, "frames : 1\nfps    :1\n"},
      {3, 1000, "frames : 3\nfps    :0.3\n"},
      {2000000000, 1, "frames : 2000000000\nfps    :2e+11\n"},
      {5, 0xFFFFFFFFu, "frames : 5\nfps    :1.16415e-07\n"},
  };
  for (const auto& c : cases) {
    char out[96];
    format_statistics(c.frames, c.elapsed, out, sizeof out);
    EXPECT_EQ(std::string(out), c.text) << c.frames << " " << c.elapsed;
  }
}

TEST(VolblobStatistics, RateIsRoundedToAFloat) {
  // 1/3 at extended precision rounds to the float nearest to it, not to the double.
  EXPECT_EQ(frame_rate(1, 300), 1.0f / 3.0f);
  // The float nearest to 1/3 widens to about 0.33333334327, which differs from the double from the
  // eighth decimal on.
  EXPECT_NE(static_cast<double>(frame_rate(1, 300)), 1.0 / 3.0);
}

TEST(VolblobDataFiles, ReadStatusAndMessages) {
  std::string dir = testkit::temp_dir("volblob-files");
  testkit::write_file(dir + "/exact", std::vector<uint8_t>(768, 9));
  // Excess length is accepted: the first 768 bytes fill the buffer and the other 232 are ignored.
  testkit::write_file(dir + "/long", std::vector<uint8_t>(1000, 5));
  testkit::write_file(dir + "/short", std::vector<uint8_t>(767, 9));
  testkit::write_file(dir + "/empty", {});
  // A plain blocking open for reading would wait here forever, since nothing in the test opens the
  // fifo for writing.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  struct Case {
    const char* name;
    FileStatus status;
  };
  const Case cases[] = {{"exact", FileStatus::ok},
                        {"long", FileStatus::ok},
                        {"short", FileStatus::short_file},
                        {"empty", FileStatus::short_file},
                        {"absent", FileStatus::missing},
                        {".", FileStatus::short_file},
                        // refused at once, not waited on for a writer
                        {"fifo", FileStatus::missing}};
  for (const auto& c : cases) {
    // Zeroed afresh for each case, so bytes from an earlier file cannot satisfy the check of the
    // last byte.
    uint8_t buffer[768] = {};
    std::string path = dir + "/" + c.name;
    EXPECT_EQ(read_data_file(path.c_str(), buffer, sizeof buffer), c.status) << c.name;
    if (c.status == FileStatus::ok) {
      // Only "exact" and "long" get here, so the first letter is enough to choose between their
      // fill values. Checking index 767 shows that the read reached the end of the buffer.
      EXPECT_EQ(buffer[767], c.name[0] == 'e' ? 9 : 5) << c.name;
    }
  }
  char message[128];
  // The size is passed for either status but appears only in the short-file message.
  data_file_message("texture.pal", FileStatus::missing, 768, message, sizeof message);
  EXPECT_STREQ(message, "volblob: cannot open texture.pal");
  data_file_message("texture2.raw", FileStatus::short_file, 65536, message, sizeof message);
  EXPECT_STREQ(message, "volblob: texture2.raw is shorter than 65536 bytes");
}

}  // namespace
