// dotblur_unit_test.cpp - the dot-blur unit driven directly: blur and fade,
// the dot stamp, the rotations and the projection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "dotblur.h"
#include "dotflare.h"
#include "dotwave.h"
#include "resume.h"

namespace {

using namespace dotblur;

// A work buffer with guard bytes on both sides, to see that nothing is
// written outside the 64000 pixels.
struct GuardedBuffer {
  static constexpr int kGuard = 1024;
  static constexpr uint8_t kGuardValue = 0xA5;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kWorkBytes + 2 * kGuard, kGuardValue);
  uint8_t* pixels() { return bytes.data() + kGuard; }
  uint8_t& at(int x, int y) { return pixels()[y * kWorkWidth + x]; }
  void fill(uint8_t v) { std::memset(pixels(), v, kWorkBytes); }
  bool guards_intact() const {
    for (int i = 0; i < kGuard; ++i)
      if (bytes[i] != kGuardValue || bytes[kGuard + kWorkBytes + i] != kGuardValue) return false;
    return true;
  }
};

// ---- blur_and_fade ----------------------------------------------------------

TEST(BlurAndFade, ZeroBufferStaysZero) {
  GuardedBuffer b;
  b.fill(0);
  blur_and_fade(b.pixels());
  EXPECT_EQ(std::count(b.pixels(), b.pixels() + kWorkBytes, 0), kWorkBytes);
  EXPECT_TRUE(b.guards_intact());
}

TEST(BlurAndFade, LonePixelOfFourVanishes) {
  // Every sum that includes it is 4, and 4 div 4 - 1 = 0.
  const int places[][2] = {{160, 100}, {0, 1}, {319, 1}, {0, 199}, {319, 199}, {17, 150}};
  for (const auto& pl : places) {
    GuardedBuffer b;
    b.fill(0);
    b.at(pl[0], pl[1]) = 4;
    blur_and_fade(b.pixels());
    EXPECT_EQ(std::count(b.pixels(), b.pixels() + kWorkBytes, 0), kWorkBytes) << "lone 4 at " << pl[0] << "," << pl[1];
  }
}

// The in-place steps on a uniform buffer of 10: row 0 is never written; the
// first pixel of row 1 sees four old values (40 div 4 - 1 = 9); every other
// pixel sees a replaced pixel above and to its left, (8 + 8 + 10 + 10) div 4
// - 1 = 8 (at the start of row 1, 10 + 9 + 10 + 10 gives 8 too); the very last
// pixel's right neighbour reads 0, (8 + 8 + 10 + 0) div 4 - 1 = 5.
TEST(BlurAndFade, UniformTenFollowsTheInPlaceSteps) {
  GuardedBuffer b;
  b.fill(10);
  blur_and_fade(b.pixels());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int expected = 8;
      if (y == 0) expected = 10;
      else if (y == 1 && x == 0) expected = 9;
      else if (y == 199 && x == 319) expected = 5;
      ASSERT_EQ(b.at(x, y), expected) << "at " << x << "," << y;
    }
  }
  EXPECT_TRUE(b.guards_intact());
}

// One bright pixel of 200 at linear offset P spreads as worked out by hand from
// the steps: left neighbour (right tap 200: 50 - 1), itself (49 + 200: 62 - 1),
// then along the row and into the rows below through the replaced pixels above
// and to the left. An out-of-place or descending pass gives other values.
TEST(BlurAndFade, BrightPixelSpreadsThroughReplacedNeighbours) {
  struct Spread {
    int offset;  // from P
    int value;
  };
  const Spread spread[] = {{-1, 49}, {0, 61},  {1, 14},  {2, 2},   {319, 11}, {320, 17},
                           {321, 6}, {322, 1}, {639, 1}, {640, 3}, {641, 1}};
  // Interior, wrapping left into the row above, wrapping right into the row
  // below, at the end of a row, and in the last row (rows below cut off).
  const int places[][2] = {{5, 10}, {0, 20}, {318, 30}, {319, 40}, {100, 199}, {319, 199}};
  for (const auto& pl : places) {
    GuardedBuffer b;
    b.fill(0);
    int p = pl[1] * kWorkWidth + pl[0];
    b.pixels()[p] = 200;
    blur_and_fade(b.pixels());
    std::vector<int> expected(kWorkBytes, 0);
    for (const Spread& s : spread)
      if (p + s.offset < kWorkBytes) expected[p + s.offset] = s.value;
    for (int q = 0; q < kWorkBytes; ++q)
      ASSERT_EQ(b.pixels()[q], expected[q]) << "bright pixel at " << pl[0] << "," << pl[1] << ": offset " << q - p;
    EXPECT_TRUE(b.guards_intact());
  }
}

TEST(BlurAndFade, RowZeroIsNeverWritten) {
  GuardedBuffer b;
  std::mt19937 rng(7);
  for (int q = 0; q < kWorkBytes; ++q) b.pixels()[q] = static_cast<uint8_t>(rng() % 256);
  std::vector<uint8_t> row0(b.pixels(), b.pixels() + kWorkWidth);
  blur_and_fade(b.pixels());
  EXPECT_TRUE(std::equal(row0.begin(), row0.end(), b.pixels()));
}

TEST(BlurAndFade, NoValueWrittenExceedsTheLargestLessOne) {
  const int largest[] = {1, 2, 63, 162, 255};
  std::mt19937 rng(11);
  for (int top : largest) {
    GuardedBuffer b;
    for (int q = 0; q < kWorkBytes; ++q) b.pixels()[q] = static_cast<uint8_t>(rng() % (top + 1));
    b.pixels()[12345] = static_cast<uint8_t>(top);
    blur_and_fade(b.pixels());
    int written_max = *std::max_element(b.pixels() + kWorkWidth, b.pixels() + kWorkBytes);
    EXPECT_LE(written_max, top - 1) << "largest value " << top;
    EXPECT_TRUE(b.guards_intact());
  }
}

// ---- stamp_dot ----------------------------------------------------------------

struct SpriteCase {
  const char* name;
  const DotSprite* sprite;
  uint8_t limit;
};
const SpriteCase kSprites[] = {
    {"dotflare", &dotflare::dot_sprite, dotflare::stamp_limit},
    {"dotwave", &dotwave::dot_sprite, dotwave::stamp_limit},
};

TEST(StampDot, WritesThePatternOnePixelRightAndDown) {
  const int places[][2] = {{100, 50}, {-1, -1}, {0, 0}, {314, 194}};
  for (const SpriteCase& c : kSprites) {
    for (const auto& pl : places) {
      GuardedBuffer b;
      b.fill(0);
      stamp_dot(b.pixels(), static_cast<int16_t>(pl[0]), static_cast<int16_t>(pl[1]), *c.sprite, c.limit);
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          int i = y - pl[1], j = x - pl[0];  // pattern row and column, 1 ... 5
          int expected = (i >= 1 && i <= 5 && j >= 1 && j <= 5) ? (*c.sprite)[i - 1][j - 1] : 0;
          ASSERT_EQ(b.at(x, y), expected) << c.name << " at " << pl[0] << "," << pl[1];
        }
      EXPECT_TRUE(b.guards_intact());
    }
  }
}

TEST(StampDot, ColumnsPastTheRowRunIntoTheNextRow) {
  for (const SpriteCase& c : kSprites) {
    GuardedBuffer b;
    b.fill(0);
    stamp_dot(b.pixels(), 316, 40, *c.sprite, c.limit);  // columns 317 ... 321
    for (int i = 1; i <= 5; ++i) {
      int y = 40 + i;
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(b.at(316 + j, y), (*c.sprite)[i - 1][j - 1]) << c.name;
      EXPECT_EQ(b.at(0, y + 1), (*c.sprite)[i - 1][3]) << c.name << " row " << i;
      EXPECT_EQ(b.at(1, y + 1), (*c.sprite)[i - 1][4]) << c.name << " row " << i;
    }
  }
}

TEST(StampDot, PixelsOutsideTheBufferAreDropped) {
  struct Case {
    int sx, sy;
    int first_row, last_row;  // pattern rows that land inside
  };
  // Rows below row 199 (both programs reach them) and rows above row 0.
  const Case cases[] = {{150, 196, 1, 3}, {150, 199, 0, 0}, {150, 204, 0, 0}, {150, -3, 3, 5},
                        {-1, -3, 3, 5},   {316, 198, 1, 1}, {315, 194, 1, 5}};  // its last pixel one past the last byte
  for (const SpriteCase& c : kSprites) {
    for (const Case& k : cases) {
      GuardedBuffer b;
      b.fill(0);
      stamp_dot(b.pixels(), static_cast<int16_t>(k.sx), static_cast<int16_t>(k.sy), *c.sprite, c.limit);
      EXPECT_TRUE(b.guards_intact()) << c.name << " at " << k.sx << "," << k.sy;
      int sum = 0, expected_sum = 0;
      for (int q = 0; q < kWorkBytes; ++q) sum += b.pixels()[q];
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
          int offset = (k.sy + i) * kWorkWidth + k.sx + j;
          if (offset >= 0 && offset < kWorkBytes) expected_sum += (*c.sprite)[i - 1][j - 1];
        }
      EXPECT_EQ(sum, expected_sum) << c.name << " at " << k.sx << "," << k.sy;
      if (k.first_row > 0) {
        int i = k.first_row;
        EXPECT_EQ(b.at(k.sx + 2 < 0 ? 0 : k.sx + 2, k.sy + i), (*c.sprite)[i - 1][1]);
      }
    }
  }
}

TEST(StampDot, SaturatesAtTheLimitWhileTheCornersStayUnchanged) {
  for (const SpriteCase& c : kSprites) {
    GuardedBuffer b;
    b.fill(3);
    for (int n = 0; n < 40; ++n) stamp_dot(b.pixels(), 200, 120, *c.sprite, c.limit);
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) {
        int expected = (*c.sprite)[i - 1][j - 1] == 0 ? 3 : c.limit;
        EXPECT_EQ(b.at(200 + j, 120 + i), expected) << c.name << " row " << i << " col " << j;
      }
    EXPECT_EQ(b.at(200, 120), 3);
    EXPECT_EQ(b.at(206, 126), 3);
    // One step short of the limit: the sum is cut, not wrapped or skipped.
    b.fill(static_cast<uint8_t>(c.limit - 1));
    stamp_dot(b.pixels(), 10, 10, *c.sprite, c.limit);
    EXPECT_EQ(b.at(13, 13), c.limit) << c.name;
    EXPECT_EQ(b.at(11, 11), c.limit - 1) << c.name << ": corner";
  }
}

// ---- rotations and projection --------------------------------------------

class Rotations : public ::testing::Test {
 protected:
  void SetUp() override { build_trig_tables(angles); }
  AngleTables angles;
};

TEST_F(Rotations, AngleZeroLeavesPointsUnchanged) {
  const double points[][3] = {{1, 0, 0}, {-70, -25, 2}, {0.5, -3.25, 99}, {147, 81, -22}};
  for (const auto& p : points) {
    double x = p[0], y = p[1], z = p[2];
    rotate_z(angles, x, y, 0);
    rotate_x(angles, y, z, 0);
    rotate_y(angles, x, z, 0);
    EXPECT_EQ(x, p[0]);
    EXPECT_EQ(y, p[1]);
    EXPECT_EQ(z, p[2]);
  }
}

TEST_F(Rotations, QuarterTurnIsRightHanded) {
  struct Case {
    const char* name;
    void (*rotate)(const AngleTables&, double&, double&, int);
    double a, b, a_after, b_after;
  };
  const Case cases[] = {
      {"rotate_z (1, 0)", rotate_z, 1, 0, 0, 1},  {"rotate_z (0, 1)", rotate_z, 0, 1, -1, 0},
      {"rotate_x (1, 0)", rotate_x, 1, 0, 0, 1},  {"rotate_x (0, 1)", rotate_x, 0, 1, -1, 0},
      {"rotate_y (1, 0)", rotate_y, 1, 0, 0, -1}, {"rotate_y (0, 1)", rotate_y, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    double a = c.a, b = c.b;
    c.rotate(angles, a, b, 180);
    EXPECT_NEAR(a, c.a_after, 1e-15) << c.name;
    EXPECT_NEAR(b, c.b_after, 1e-15) << c.name;
  }
}

TEST_F(Rotations, BothValuesComeFromTheOldOnes) {
  // (1, 1) turned by 45 degrees lies on the second axis at sqrt 2; a rotation
  // that used its new first value for the second would land elsewhere.
  void (*rotations[])(const AngleTables&, double&, double&, int) = {rotate_z, rotate_x};
  for (auto rotate : rotations) {
    double a = 1, b = 1;
    rotate(angles, a, b, 90);
    EXPECT_NEAR(a, 0.0, 1e-15);
    EXPECT_NEAR(b, std::sqrt(2.0), 1e-15);
  }
  double x = 1, z = 1;
  rotate_y(angles, x, z, 90);
  EXPECT_NEAR(x, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(z, 0.0, 1e-15);
}

TEST_F(Rotations, TablesCoverTheWholeTurnInHalfDegrees) {
  EXPECT_EQ(angles.sin_720[0], 0.0);
  EXPECT_EQ(angles.cos_720[0], 1.0);
  EXPECT_EQ(angles.sin_720[180], 1.0);
  EXPECT_EQ(angles.cos_720[360], -1.0);
  EXPECT_EQ(angles.sin_720[540], -1.0);
  EXPECT_NEAR(angles.sin_720[720], 0.0, 1e-15);
  EXPECT_NEAR(angles.sin_720[60], 0.5, 1e-15);  // 30 degrees
}

TEST(ProjectPoint, RoundsPerProgramAndTurnsThePictureAround) {
  // With D = 2 and z = 0 the divisor is -2, so x * D / (z - D) is -x.
  struct Case {
    double x;
    int ties_to_even, halves_away;
  };
  const Case cases[] = {{2.5, -2, -3},  {-3.5, 4, 4},  {-0.5, 0, 1}, {0.5, 0, -1},
                        {1.25, -1, -1}, {-1.75, 2, 2}, {-4.5, 4, 5}};
  for (const Case& c : cases) {
    ScreenPoint even = project_point(c.x, c.x, 0.0, 2.0, 100, 50, Rounding::TiesToEven);
    ScreenPoint away = project_point(c.x, c.x, 0.0, 2.0, 100, 50, Rounding::HalvesAwayFromZero);
    EXPECT_EQ(even.sx, 100 + c.ties_to_even) << "x = " << c.x;
    EXPECT_EQ(even.sy, 50 + c.ties_to_even) << "y = " << c.x;
    EXPECT_EQ(away.sx, 100 + c.halves_away) << "x = " << c.x;
    EXPECT_EQ(away.sy, 50 + c.halves_away) << "y = " << c.x;
  }
  // Positive x lands left of the centre, positive y above it; farther points
  // (smaller z) come closer to the centre.
  ScreenPoint near = project_point(40, 30, 100, 218, 170, 100, Rounding::TiesToEven);
  ScreenPoint far = project_point(40, 30, -100, 218, 170, 100, Rounding::TiesToEven);
  EXPECT_EQ(near.sx, 170 - 74);  // 40 * 218 / -118 = -73.9
  EXPECT_EQ(near.sy, 100 - 55);  // 30 * 218 / -118 = -55.4
  EXPECT_EQ(far.sx, 170 - 27);   // 40 * 218 / -318 = -27.4
  EXPECT_EQ(far.sy, 100 - 21);   // 30 * 218 / -318 = -20.6
}

// ---- the State ----------------------------------------------------------

// A program's State copied at frame N draws on as the run it came from did:
// the buffer, the tables and the counters are all it needs.
template <class ProgramState>
int first_frame_a_copy_draws_otherwise() {
  auto state = std::make_unique<ProgramState>();
  start(*state);
  return testkit::first_frame_a_copy_draws_otherwise(*state, 50, 40, [](ProgramState& s) {
    frame(s);
    return std::vector<uint8_t>(s.work_buffer, s.work_buffer + kWorkBytes);
  });
}

TEST(State, ACopyDrawsOnAsTheRunItWasCopiedFrom) {
  EXPECT_EQ(first_frame_a_copy_draws_otherwise<dotflare::State>(), 0) << "dotflare";
  EXPECT_EQ(first_frame_a_copy_draws_otherwise<dotwave::State>(), 0) << "dotwave";
}

}  // namespace
