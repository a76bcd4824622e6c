// vermiq_run_test.cpp - the vermiq program run from outside, headless:
// captured frames against the model, determinism, the banner, a key before
// the first frame, odd settings and the graphics-error path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "saver_model.h"
#include "testkit.h"

namespace {

const char kBanner[] =
    "Vermiq  -  B-Spline Screen Saver\n"
    "Curves drawn by vantelmath, built Jul 29 1997 22:49:55\n";

testkit::RunResult run_headless(const std::string& dir, testkit::Env env) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  return testkit::run_program(testkit::bin("vermiq"), dir, env);
}

// Seconds since midnight of HH:MM:SS, plus the banner's 2.1 s, low 16 bits:
// the seed the program takes at its fifth start-up step.
uint32_t seed_for(int h, int m, int s) { return ((h * 3600 + m * 60 + s + 2) % 86400) & 0xFFFFu; }

bool all_black(const testkit::Png& png) {
  for (uint8_t p : png.pixels)
    if (p != 0) return false;
  return true;
}

TEST(VermiqRun, CapturedFramesMatchTheModel) {
  struct Case {
    const char* time;
    int h, m, s;
    int frames;
  };
  const Case cases[] = {
      {"08:30:00", 8, 30, 0, 160},   // seed 30602
      {"20:00:00", 20, 0, 0, 60},    // 72002: only the low 16 bits seed
      {"23:59:59", 23, 59, 59, 30},  // the banner crosses midnight: seed 1
  };
  for (const Case& c : cases) {
    const std::string dir = testkit::temp_dir("vermiq-run");
    const auto r = run_headless(
        dir, {{"VGAFX_TIME", c.time}, {"VGAFX_FRAMES", std::to_string(c.frames)}, {"VGAFX_CAPTURE", dir + "/cap"}});
    ASSERT_EQ(r.status, 0) << c.time << ": " << r.err;
    EXPECT_EQ(r.out, kBanner);
    const auto files = testkit::frame_files(dir + "/cap");
    ASSERT_EQ(files.size(), static_cast<size_t>(c.frames)) << c.time;

    SaverModel m;
    model_start(m, seed_for(c.h, c.m, c.s));
    for (int n = 1; n <= c.frames; ++n) {
      // Frame n is taken at the n-th key test, after n - 1 frames drawn.
      if (n > 1) model_frame(m);
      testkit::Png png;
      ASSERT_TRUE(testkit::read_png(dir + "/cap/" + files[n - 1], png)) << files[n - 1];
      ASSERT_EQ(png.width, 640);
      ASSERT_EQ(png.height, 480);
      ASSERT_TRUE(png.paletted);
      ASSERT_EQ(png.pixels, m.screen) << c.time << " frame " << n;
    }
    EXPECT_FALSE(m.point_left_screen) << c.time;
    EXPECT_FALSE(m.pixel_clipped) << c.time;
  }
}

TEST(VermiqRun, PaletteIsTheStandardSixteenColours) {
  const std::string dir = testkit::temp_dir("vermiq-palette");
  const auto r = run_headless(dir, {{"VGAFX_FRAMES", "2"}, {"VGAFX_CAPTURE", dir + "/cap"}});
  ASSERT_EQ(r.status, 0) << r.err;
  testkit::Png png;
  ASSERT_TRUE(testkit::read_png(dir + "/cap/frame-000002.png", png));
  const uint32_t standard[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  ASSERT_GE(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const auto& e = png.palette[i];
    EXPECT_EQ(static_cast<uint32_t>(e[0] << 16 | e[1] << 8 | e[2]), standard[i]) << "colour " << i;
  }
  EXPECT_FALSE(all_black(png));
}

// The curve's points come from the clock: another start time, another picture.
TEST(VermiqRun, AnotherTimeGivesOtherFrames) {
  auto capture = [](const char* time) {
    const std::string dir = testkit::temp_dir("vermiq-det");
    const auto r = run_headless(dir, {{"VGAFX_TIME", time}, {"VGAFX_FRAMES", "25"}, {"VGAFX_CAPTURE", dir + "/cap"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& f : testkit::frame_files(dir + "/cap")) frames.push_back(testkit::read_file(dir + "/cap/" + f));
    return frames;
  };
  const auto a = capture("10:11:12"), c = capture("10:11:13");
  ASSERT_EQ(a.size(), 25u);
  ASSERT_EQ(c.size(), 25u);
  EXPECT_NE(a.back(), c.back());
}

// Poll 1 is the loop's first key test; a key there is a key that came during
// the banner: the program reads it and ends without drawing a frame.
TEST(VermiqRun, KeyDuringTheBannerEndsBeforeTheFirstFrame) {
  for (const char* key : {"1:a", "1:esc", "1:f1", "1:space"}) {
    const std::string dir = testkit::temp_dir("vermiq-key");
    const auto r = run_headless(dir, {{"VGAFX_KEYS", key}, {"VGAFX_CAPTURE", dir + "/cap"}});
    EXPECT_EQ(r.status, 0) << key << ": " << r.err;
    EXPECT_EQ(r.out, kBanner) << key;
    const auto files = testkit::frame_files(dir + "/cap");
    ASSERT_EQ(files.size(), 1u) << key;
    testkit::Png png;
    ASSERT_TRUE(testkit::read_png(dir + "/cap/" + files[0], png));
    EXPECT_TRUE(all_black(png)) << key;
  }
}

// A key at poll N ends the run after N - 1 frames; later keys are not reached.
TEST(VermiqRun, KeyTestComesBeforeEachFrame) {
  struct Case {
    const char* keys;
    size_t frames;
  };
  for (const Case c : {Case{"3:x", 3}, Case{"7:enter,9:esc", 7}, Case{"12:esc", 12}}) {
    const std::string dir = testkit::temp_dir("vermiq-loop");
    const auto r = run_headless(dir, {{"VGAFX_KEYS", c.keys}, {"VGAFX_CAPTURE", dir + "/cap"}});
    EXPECT_EQ(r.status, 0) << c.keys << ": " << r.err;
    EXPECT_EQ(testkit::frame_files(dir + "/cap").size(), c.frames) << c.keys;
  }
}

TEST(VermiqRun, MalformedSettingsStopBeforeTheBanner) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {{"VGAFX_TIME", "25:00:00"},
                        {"VGAFX_TIME", "noon"},
                        {"VGAFX_FRAMES", "-3"},
                        {"VGAFX_KEYS", "1:nokey"},
                        {"VGAFX_HEADLESS", "yes"}};
  for (const Case& c : cases) {
    const std::string dir = testkit::temp_dir("vermiq-bad");
    testkit::Env env;
    if (std::string(c.name) != "VGAFX_HEADLESS") env.push_back({"VGAFX_HEADLESS", "1"});
    env.push_back({c.name, c.value});
    const auto r = testkit::run_program(testkit::bin("vermiq"), dir, env);
    EXPECT_EQ(r.status, 2) << c.name << "=" << c.value;
    EXPECT_EQ(r.out, "") << c.name << "=" << c.value;
    EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
  }
}

// Without the headless backend and with no display to open, graphics cannot
// start: the library's message, a key wait (the key comes from standard
// input) and status 1. Each way of having no display is tried: an X server
// that is not there, and no display variables at all (where the window
// library may fall back to a display of its own, so that case can only be
// checked on a machine where it does not).
TEST(VermiqRun, GraphicsErrorPath) {
  const std::string expected =
      std::string(kBanner) + "\nGraphics error : Graphics hardware not detected\nPress any key to quit...";
  struct Case {
    const char* name;
    testkit::Env env;
    bool may_open;
  };
  const Case cases[] = {
      {"X server not running", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":9999"}}, false},
      {"no display variables", {}, true},
  };
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  for (const Case& c : cases) {
    const std::string dir = testkit::temp_dir("vermiq-nodisplay");
    testkit::Env env = c.env;
    env.push_back({"VGAFX_FRAMES", "3"});
    const auto r = testkit::run_program(testkit::bin("vermiq"), dir, env, {}, "x", 60);
    if (c.may_open && r.out == kBanner) {
      std::printf(
          "[ NOTE ] %s: a display opened anyway (the window library's own fallback); "
          "the error path was not reached that way\n",
          c.name);
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, expected) << c.name;
  }
}

}  // namespace
