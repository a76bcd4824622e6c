// flatblob end to end: headless runs of the program seen from outside, their
// frames recomputed from the core's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "flatblob.h"
#include "testkit.h"

namespace {

struct FlatblobRun {
  int status;
  std::string dir;
};

// Runs the real program in a directory of its own, named after the tag, with the frame captures
// and the list of unread keys both placed inside it. The exit status is handed back unchecked, so
// the caller has to test it.
FlatblobRun run_flatblob(int frames, const std::string& tag) {
  std::string dir = testkit::temp_dir("flatblob-" + tag);
  auto r = testkit::run_program(testkit::bin("flatblob"), dir,
                                {{"VGAFX_HEADLESS", "1"},
                                 {"VGAFX_FRAMES", std::to_string(frames)},
                                 {"VGAFX_CAPTURE", dir + "/cap"},
                                 {"VGAFX_KEYS_LEFT", dir + "/left"}});
  EXPECT_EQ(r.out, "");
  return {r.status, dir};
}

// The independent check: the whole frame recomputed here from the rules.
std::vector<uint8_t> expected_frame(int n) {
  // Frame n depends on the n - 1 motion steps before it, so every call replays from start().
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  static uint8_t image[64000];
  // The image is static and keeps the previous call's pixels. Clearing it matters for row 199,
  // which frame() never writes and which is 0 in the captures.
  std::fill(image, image + 64000, 0);
  for (int i = 1; i <= n; ++i) flatblob::frame(*state, {image, 320});
  return std::vector<uint8_t>(image, image + 64000);
}

TEST(EndToEnd, HeadlessCaptureIsRight) {
  FlatblobRun a = run_flatblob(40, "a");
  ASSERT_EQ(a.status, 0);
  auto files = testkit::frame_files(a.dir + "/cap");
  ASSERT_EQ(files.size(), 40u);
  EXPECT_EQ(files.front(), "frame-000001.png");
  EXPECT_EQ(files.back(), "frame-000040.png");

  testkit::Png first;
  ASSERT_TRUE(testkit::read_png(a.dir + "/cap/frame-000001.png", first));
  ASSERT_TRUE(first.paletted);
  ASSERT_EQ(first.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    int r, g, bl;
    flatblob::palette_entry(i, &r, &g, &bl);
    EXPECT_EQ(first.palette[i],
              (std::array<uint8_t, 3>{testkit::dac_to_8bit(r), testkit::dac_to_8bit(g), testkit::dac_to_8bit(bl)}));
  }
  // The first frame: one blob in the top-left corner.
  EXPECT_GT(first.pixels[2 * 320 + 2], 200);
  // Every ball is at (0, 0) in frame 1, so this pixel is about 335 pixels from all of them and
  // stays unpainted.
  EXPECT_EQ(first.pixels[150 * 320 + 300], 0);
  // Frame 1 has the balls at their starting place and frame 2 is the first after a motion step; 40
  // is the last one captured. File names count from 1 and the list from 0, hence n - 1.
  for (int n : {1, 2, 17, 40}) {
    testkit::Png png;
    ASSERT_TRUE(testkit::read_png(a.dir + "/cap/" + files[n - 1], png));
    EXPECT_EQ(png.pixels, expected_frame(n)) << "frame " << n;
    for (int x = 0; x < 320; ++x) ASSERT_EQ(png.pixels[199 * 320 + x], 0) << "row 199, frame " << n;
  }
  // The frame loop only asks whether a key is waiting and never reads it, so code 27 must still be
  // listed after the exit.
  auto left = testkit::read_file(a.dir + "/left");
  EXPECT_EQ(std::string(left.begin(), left.end()), "27\n") << "the key stays queued";
}

}  // namespace
