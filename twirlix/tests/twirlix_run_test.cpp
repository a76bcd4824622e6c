// twirlix_run_test.cpp - the twirlix program end to end: headless runs with
// capture checked frame by frame against the straightforward frame rule, the
// statistics, the keys, the console mode names of the command line, the
// failure paths and bad texture files (a FIFO or device among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "testkit.h"
#include "twirlix.h"
#include "twirlix_reference.h"

using namespace twirlix;

namespace {

const std::string& data_dir() {
  static const std::string dir = testkit::data_set("twirlix");
  return dir;
}

// A fresh folder holding a copy of the generated textures.
std::string data_copy(const char* prefix) {
  const std::string dir = testkit::temp_dir(prefix);
  testkit::copy_folder(data_dir(), dir);
  return dir;
}

// The state the expected frames are drawn from.
State& loaded() {
  static const std::unique_ptr<State> state = std::make_unique<State>();
  return *state;
}

// Starts that state on the textures of a folder, as the program starts.
void load_folder_textures(const std::string& dir) { ASSERT_EQ(start(loaded(), dir).load, TextureLoad::Ok); }

struct Tolerance {
  int r, g, b;
};

struct FrameCheck {
  int beyond = 0;  // pixels off by more than the tolerance
  int differ = 0;  // pixels not exactly the frame
  bool read = false;
};

// Compares a captured RGB PNG with the frame at a table angle.
FrameCheck check_capture(const std::string& png_path, int angle, Tolerance tol) {
  FrameCheck check;
  testkit::Png png;
  if (!testkit::read_png(png_path, png) || png.paletted || png.width != kFrameWidth || png.height != kFrameHeight ||
      png.pixels.size() != 3u * kFramePixels)
    return check;
  check.read = true;
  static uint32_t frame[kFramePixels];
  twirlix_reference::draw_frame(loaded(), frame, angle);
  for (int i = 0; i < kFramePixels; ++i) {
    const int r = static_cast<int>((frame[i] >> 16) & 0xFF);
    const int g = static_cast<int>((frame[i] >> 8) & 0xFF);
    const int b = static_cast<int>(frame[i] & 0xFF);
    const int dr = std::abs(png.pixels[3 * i] - r);
    const int dg = std::abs(png.pixels[3 * i + 1] - g);
    const int db = std::abs(png.pixels[3 * i + 2] - b);
    if (dr || dg || db) ++check.differ;
    if (dr > tol.r || dg > tol.g || db > tol.b) ++check.beyond;
  }
  return check;
}

const std::regex kStatistics(R"(frames : (\d+)\nfps    :([0-9.e+\-]+|inf)\n)");

testkit::RunResult run_headless(const std::string& dir, testkit::Env env, const std::vector<std::string>& args = {}) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  return testkit::run_program(testkit::bin("twirlix"), dir, env, args);
}

// --- the run as a whole ---------------------------------------------------

// Both generated textures tile: the step from the last column to the first
// (and the last row to the first) is no larger than the largest step between
// neighbours inside the picture, in every channel.
TEST(TwirlixData, TexturesTileWithoutASeam) {
  for (const char* name : {"texture.raw", "texture1.raw"}) {
    const std::vector<uint8_t> rgb = testkit::read_file(data_dir() + "/" + name);
    ASSERT_EQ(rgb.size(), 196608u) << name;
    auto at = [&](int x, int y, int c) { return static_cast<int>(rgb[(y * 256 + x) * 3 + c]); };
    int inside = 0, across = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c) {
          // The steps to the right and down; from the last column or row
          // they cross the edge to the first.
          int& right = x == 255 ? across : inside;
          right = std::max(right, std::abs(at((x + 1) % 256, y, c) - at(x, y, c)));
          int& down = y == 255 ? across : inside;
          down = std::max(down, std::abs(at(x, (y + 1) % 256, c) - at(x, y, c)));
        }
    EXPECT_GT(inside, 0) << name;
    EXPECT_LE(across, inside) << name << ": the edges do not meet";
  }
}

TEST(TwirlixRun, HeadlessCaptureFollowsTheFrameRuleAcrossTheTurn) {
  // 362 frames: angles 1..359, 0 and 1 again (the angle wraps at 360). Every
  // angle's picture is the kernel tests' matter; here the frames around the
  // wrap are captured, and the first three by the mode test below.
  const std::string dir = data_copy("twirlix-run");
  load_folder_textures(dir);
  const std::string cap = dir + "/cap";
  const auto r = run_headless(dir, {{"VGAFX_FRAMES", "362"}, {"VGAFX_FRAME_RANGE", "357-362"}, {"VGAFX_CAPTURE", cap}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, kStatistics)) << r.out;
  EXPECT_EQ(m[1], "362");
  const auto frames = testkit::frame_files(cap);
  ASSERT_EQ(frames.size(), 6u);
  ASSERT_EQ(frames.front(), "frame-000357.png");
  for (size_t k = 0; k < frames.size(); ++k) {
    const int angle = static_cast<int>((357 + k) % 360);
    const FrameCheck c = check_capture(cap + "/" + frames[k], angle, {0, 0, 0});
    ASSERT_TRUE(c.read) << frames[k];
    ASSERT_EQ(c.differ, 0) << frames[k] << " at angle " << angle;
  }
}

// The printed rate must be frames / (elapsed / 100) for a whole number of
// hundredths that the run's virtual time allows (70 frames a second, the
// clock stepping by ticks of about 5.5 hundredths).
TEST(TwirlixRun, StatisticsFollowTheFramesAndTheClock) {
  struct Case {
    const char* name;
    testkit::Env env;
    int frames;
    bool infinite;
  };
  const Case cases[] = {
      {"one frame within one tick", {{"VGAFX_FRAMES", "1"}, {"VGAFX_TIME", "00:00:00"}}, 1, true},
      {"a key waiting at the first poll", {{"VGAFX_KEYS", "1:space"}, {"VGAFX_TIME", "00:00:00"}}, 1, true},
      {"a letter at poll 3", {{"VGAFX_KEYS", "3:a"}}, 3, false},
      {"700 frames", {{"VGAFX_FRAMES", "700"}}, 700, false},
      {"across midnight", {{"VGAFX_FRAMES", "210"}, {"VGAFX_TIME", "23:59:59"}}, 210, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = run_headless(data_dir(), c.env);
    EXPECT_EQ(r.status, 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, kStatistics)) << r.out;
    EXPECT_EQ(std::stoi(m[1]), c.frames);
    const std::string rate = m[2];
    if (c.infinite) {
      EXPECT_EQ(rate, "inf");
      continue;
    }
    ASSERT_NE(rate, "inf");
    const double seconds = c.frames / 70.0;
    const long elapsed = std::lround(c.frames * 100.0 / std::stod(rate));
    EXPECT_NEAR(elapsed, seconds * 100.0, 6.0);
    std::ostringstream expected;
    print_statistics(expected, c.frames, static_cast<uint32_t>(elapsed));
    EXPECT_EQ(r.out, expected.str());
  }
}

// --- command-line mode names ----------------------------------------------

struct ModeCase {
  std::vector<std::string> args;
  Tolerance tol;         // per channel, how far the shown format may be from the frame
  bool lossy;            // the format must drop something somewhere
  std::string err = "";  // the line on standard error
};

// The line a first argument that names no mode gives (shown with unprintable
// bytes escaped); the run then goes on as without one.
std::string unknown_mode(const std::string& shown) {
  return "twirlix: unknown mode '" + shown + "'; using the best direct colour\n";
}

TEST(TwirlixRun, ModeNamesOfTheCommandLineChooseTheShownFormat) {
  const Tolerance exact{0, 0, 0};
  const ModeCase cases[] = {
      {{}, exact, false},
      {{"ARGB8888"}, exact, false},
      {{"DIRECT"}, exact, false},
      {{"RGB888"}, exact, false},
      {{"0"}, exact, false},
      {{"1"}, exact, false},
      {{"RGB565"}, {7, 3, 7}, true},
      {{"rgb565"}, {7, 3, 7}, true},
      {{"2"}, {7, 3, 7}, true},
      {{"RGB555"}, {7, 7, 7}, true},
      {{"RGB332"}, {31, 31, 63}, true},
      {{"INDEXED"}, {26, 26, 26}, true},
      {{"FAKEMODE"}, {3, 3, 3}, true},
      {{"6"}, {3, 3, 3}, true},
      {{"RGB565", "FAKEMODE"}, {7, 3, 7}, true},  // only the first argument names a mode
      // Unknown names: as if there were no argument, the best direct colour.
      {{"BOGUS"}, exact, false, unknown_mode("BOGUS")},
      {{"RGB56"}, exact, false, unknown_mode("RGB56")},
      {{"7"}, exact, false, unknown_mode("7")},
      {{"-1"}, exact, false, unknown_mode("-1")},
      {{""}, exact, false, unknown_mode("")},
      {{"ARGB8888x"}, exact, false, unknown_mode("ARGB8888x")},
      {{"BOGUS", "RGB565"}, exact, false, unknown_mode("BOGUS")},
      {{"a\x1b[2J\\"}, exact, false, unknown_mode("a\\x1B[2J\\x5C")},
  };
  const std::string dir = data_copy("twirlix-modes");
  load_folder_textures(dir);
  int run = 0;
  for (const ModeCase& c : cases) {
    std::string label = "args:";
    for (const auto& a : c.args) label += " '" + a + "'";
    SCOPED_TRACE(label);
    const std::string cap = dir + "/cap" + std::to_string(run++);
    const auto r = run_headless(dir, {{"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", cap}}, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(std::regex_match(r.out, kStatistics)) << r.out;
    const auto frames = testkit::frame_files(cap);
    ASSERT_EQ(frames.size(), 3u);
    int differ = 0;
    for (int k = 0; k < 3; ++k) {
      const FrameCheck f = check_capture(cap + "/" + frames[k], k + 1, c.tol);
      ASSERT_TRUE(f.read);
      EXPECT_EQ(f.beyond, 0) << frames[k];
      differ += f.differ;
    }
    if (c.lossy) {
      EXPECT_GT(differ, 0) << "the named format left every pixel exact";
    }
  }
}

// --- failure paths ----------------------------------------------------------

// Runs the program with the window backend and no display: DISPLAY and
// WAYLAND_DISPLAY removed from the environment the child inherits.
testkit::RunResult run_without_display(const std::string& dir, testkit::Env env) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* n : names)
    if (const char* v = std::getenv(n)) saved.push_back({n, v});
  for (const char* n : names) unsetenv(n);
  env.push_back({"VGAFX_FRAMES", "3"});  // ends the run should a display open after all
  env.push_back({"VGAFX_CAPTURE", dir + "/cap"});
  const auto r = testkit::run_program(testkit::bin("twirlix"), dir, env, {}, "", 30);
  for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
  return r;
}

void expect_video_mode_failure(const testkit::RunResult& r, const std::string& dir) {
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "ptc error: Error initializing video mode\n");
  EXPECT_TRUE(testkit::frame_files(dir + "/cap").empty());
}

// Without the headless backend and with no display to open, the console
// cannot start. Through X11 with no DISPLAY that always holds; with the
// default video driver the window library may fall back to a display of its
// own, so that case can only be checked on a machine where it does not.
TEST(TwirlixFailure, NoDisplayGivesThePtcError) {
  struct Case {
    const char* name;
    testkit::Env env;
    bool may_open;
  };
  const Case cases[] = {
      {"through X11", {{"SDL_VIDEODRIVER", "x11"}}, false},
      {"with the default video driver", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = data_copy("twirlix-nodisplay");
    const auto r = run_without_display(dir, c.env);
    if (c.may_open && r.status == 1 && r.out.rfind("frames : ", 0) == 0) {
      std::printf(
          "[ NOTE ] %s: a display opened anyway (a display server or an invisible video "
          "driver is available here); the error path was not reached that way\n",
          c.name);
      continue;
    }
    expect_video_mode_failure(r, dir);
  }
}

// --- bad texture files ------------------------------------------------------

enum class Content { Missing, Empty, OneByte, OneShort, Folder, Oversized, Garbage };

struct BadFileCase {
  const char* file;
  Content content;
  int status;         // 255: refused before anything opens; 1: a normal run
  const char* error;  // the line on standard error
};

void make_bad_file(const std::string& path, Content content) {
  std::filesystem::remove(path);
  std::vector<uint8_t> bytes;
  switch (content) {
    case Content::Missing: return;
    case Content::Folder: std::filesystem::create_directory(path); return;
    case Content::Empty: break;
    case Content::OneByte: bytes.assign(1, 0x80); break;
    case Content::OneShort: bytes.assign(kTextureFileBytes - 1, 0x40); break;
    case Content::Oversized:
    case Content::Garbage: {
      uint32_t state = 0xC0FFEEu;
      bytes.resize(kTextureFileBytes + (content == Content::Oversized ? 4096 : 0));
      for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
      }
      break;
    }
  }
  testkit::write_file(path, bytes);
}

TEST(TwirlixFailure, BadTextureFiles) {
  const BadFileCase cases[] = {
      {"texture.raw", Content::Missing, 255, "twirlix: cannot open texture.raw: No such file or directory\n"},
      {"texture.raw", Content::Empty, 255, "twirlix: texture.raw is too short: 0 of 196608 bytes\n"},
      {"texture.raw", Content::OneByte, 255, "twirlix: texture.raw is too short: 1 of 196608 bytes\n"},
      {"texture.raw", Content::OneShort, 255, "twirlix: texture.raw is too short: 196607 of 196608 bytes\n"},
      {"texture.raw", Content::Folder, 255, "twirlix: cannot read texture.raw\n"},
      {"texture.raw", Content::Oversized, 1, ""},
      {"texture.raw", Content::Garbage, 1, ""},
      {"texture1.raw", Content::Missing, 255, "twirlix: cannot open texture1.raw: No such file or directory\n"},
      {"texture1.raw", Content::Empty, 255, "twirlix: texture1.raw is too short: 0 of 196608 bytes\n"},
      {"texture1.raw", Content::OneByte, 255, "twirlix: texture1.raw is too short: 1 of 196608 bytes\n"},
      {"texture1.raw", Content::OneShort, 255, "twirlix: texture1.raw is too short: 196607 of 196608 bytes\n"},
      {"texture1.raw", Content::Folder, 255, "twirlix: cannot read texture1.raw\n"},
      {"texture1.raw", Content::Oversized, 1, ""},
      {"texture1.raw", Content::Garbage, 1, ""},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " case " << static_cast<int>(c.content));
    const std::string dir = data_copy("twirlix-bad");
    make_bad_file(dir + "/" + c.file, c.content);
    const std::string cap = dir + "/cap";
    const auto r = run_headless(dir, {{"VGAFX_FRAMES", "2"}, {"VGAFX_CAPTURE", cap}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.error);
    const auto frames = testkit::frame_files(cap);
    if (c.status == 255) {
      EXPECT_EQ(r.out, "");  // nothing opened, nothing printed
      EXPECT_TRUE(frames.empty());
      continue;
    }
    // Accepted files: the frames show the first 196608 bytes as the picture.
    load_folder_textures(dir);
    ASSERT_EQ(frames.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      const FrameCheck f = check_capture(cap + "/" + frames[k], k + 1, {0, 0, 0});
      ASSERT_TRUE(f.read);
      EXPECT_EQ(f.differ, 0);
    }
  }
}

// A FIFO or a device in place of a texture is refused at once with one line
// naming the file, instead of waiting for a writer or reading a device.
TEST(TwirlixFailure, ATextureThatIsNotARegularFileIsRefusedAtOnce) {
  struct Case {
    const char* file;
    const char* what;  // "fifo", or the device a symlink points at
  };
  const Case cases[] = {
      {"texture.raw", "fifo"},
      {"texture1.raw", "fifo"},
      {"texture.raw", "/dev/zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.what);
    const std::string dir = data_copy("twirlix-fifo");
    const std::string path = dir + "/" + c.file;
    std::filesystem::remove(path);
    if (std::string(c.what) == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(c.what, path);
    }
    const auto r = testkit::run_program(
        testkit::bin("twirlix"), dir, {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "2"}, {"VGAFX_CAPTURE", dir + "/cap"}},
        {}, "", 20);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "twirlix: cannot open " + std::string(c.file) + ": not a regular file\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testkit::frame_files(dir + "/cap").empty());
  }
}

TEST(TwirlixFailure, BothTexturesMissingNamesTheFirst) {
  const std::string dir = testkit::temp_dir("twirlix-empty");
  const auto r = run_headless(dir, {{"VGAFX_CAPTURE", dir + "/cap"}});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "twirlix: cannot open texture.raw: No such file or directory\n");
}

}  // namespace

TEST(TwirlixFailure, SurfaceThatCannotBeAllocatedGivesThePtcError) {
  // The surface is the program's first buffer from the host's allocator.
  const std::string dir = data_copy("twirlix-nosurface");
  const auto r = testkit::run_program(
      testkit::bin("twirlix"), dir,
      {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FAIL_ALLOC", "1"}, {"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", dir + "/cap"}});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "ptc error: Could not load image\n");
  EXPECT_TRUE(testkit::frame_files(dir + "/cap").empty());
}
