// dotblur_run_test.cpp - dotflare and dotwave run headless from outside:
// captured frames against the unit driven in-process, the palette, the key
// left queued, determinism, and the heap error when work_buffer cannot be had.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dotblur.h"
#include "dotflare.h"
#include "dotwave.h"
#include "mode13h.h"
#include "testkit.h"

namespace {

using namespace dotblur;

// The frames of a program from its start, one a call: the work buffer after
// each frame.
template <class ProgramState>
std::function<const uint8_t*()> frames_of() {
  auto state = std::make_shared<ProgramState>();
  start(*state);
  return [state]() -> const uint8_t* {
    frame(*state);
    return state->work_buffer;
  };
}

struct Program {
  const char* name;
  int palette_entries;
  DacEntry (*palette_entry)(int);
  std::function<const uint8_t*()> (*frames)();
};

const Program kPrograms[] = {
    {"dotflare", dotflare::kPaletteEntries, dotflare::palette_entry, frames_of<dotflare::State>},
    {"dotwave", dotwave::kPaletteEntries, dotwave::palette_entry, frames_of<dotwave::State>},
};

testkit::RunResult run(const Program& p, const std::string& dir, testkit::Env env) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  return testkit::run_program(testkit::bin(p.name), dir, env);
}

std::string trimmed(const std::vector<uint8_t>& bytes) {
  std::string s(bytes.begin(), bytes.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Frame n of the capture is the picture presented before the n-th key poll:
// n frames of stamps and blur from a zero buffer.
TEST(DotblurRun, CapturedFramesAreTheUnitsFramesThroughThePalette) {
  const int frames = 150;
  for (const Program& p : kPrograms) {
    std::string dir = testkit::temp_dir(p.name);
    auto r = run(p, dir,
                 {{"VGAFX_FRAMES", std::to_string(frames)},
                  {"VGAFX_CAPTURE", dir + "/cap"},
                  {"VGAFX_KEYS_LEFT", dir + "/keys-left"}});
    ASSERT_EQ(r.status, 0) << p.name << ": " << r.err;
    EXPECT_EQ(r.out, "") << p.name;
    auto files = testkit::frame_files(dir + "/cap");
    ASSERT_EQ(files.size(), static_cast<size_t>(frames)) << p.name;

    // The key that ended the run (Esc, code 27) is still queued.
    EXPECT_EQ(trimmed(testkit::read_file(dir + "/keys-left")), "27") << p.name;

    auto next_frame = p.frames();
    for (int n = 1; n <= frames; ++n) {
      const uint8_t* buffer = next_frame();
      testkit::Png png;
      ASSERT_TRUE(testkit::read_png(dir + "/cap/" + files[n - 1], png)) << files[n - 1];
      ASSERT_EQ(png.width, 320);
      ASSERT_EQ(png.height, 200);
      ASSERT_TRUE(png.paletted);
      ASSERT_EQ(std::memcmp(png.pixels.data(), buffer, kWorkBytes), 0) << p.name << " frame " << n;
      if (n == 1 || n == frames) {
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) {
          int r6, g6, b6;
          if (i < p.palette_entries) {
            DacEntry e = p.palette_entry(i);
            r6 = e.red, g6 = e.green, b6 = e.blue;
          } else {  // entries never set keep the adapter's default
            r6 = vga_default_palette()[3 * i];
            g6 = vga_default_palette()[3 * i + 1];
            b6 = vga_default_palette()[3 * i + 2];
          }
          EXPECT_EQ(png.palette[i][0], testkit::dac_to_8bit(r6)) << p.name << " entry " << i;
          EXPECT_EQ(png.palette[i][1], testkit::dac_to_8bit(g6)) << p.name << " entry " << i;
          EXPECT_EQ(png.palette[i][2], testkit::dac_to_8bit(b6)) << p.name << " entry " << i;
        }
      }
    }
  }
}

TEST(DotblurRun, AnyKeyEndsTheRunAndStaysQueued) {
  struct Case {
    const char* keys;
    int frames;
    const char* left;
  };
  const Case cases[] = {
      {"5:a", 5, "97"},
      {"3:space", 3, "32"},
      {"2:f1", 2, "0 59"},        // a function key queues 0 and its scan code
      {"4:x,4:y", 4, "120 121"},  // both keys of the poll that ended the run
  };
  for (const Program& p : kPrograms) {
    for (const Case& c : cases) {
      std::string dir = testkit::temp_dir(p.name);
      auto r = run(p, dir,
                   {{"VGAFX_KEYS", c.keys}, {"VGAFX_CAPTURE", dir + "/cap"}, {"VGAFX_KEYS_LEFT", dir + "/keys-left"}});
      ASSERT_EQ(r.status, 0) << p.name << " " << c.keys << ": " << r.err;
      EXPECT_EQ(testkit::frame_files(dir + "/cap").size(), static_cast<size_t>(c.frames)) << p.name << " " << c.keys;
      EXPECT_EQ(trimmed(testkit::read_file(dir + "/keys-left")), c.left) << p.name << " " << c.keys;
    }
  }
}

TEST(DotblurRun, NoRoomForTheWorkBufferIsRunTimeError203) {
  for (const Program& p : kPrograms) {
    std::string dir = testkit::temp_dir(p.name);
    auto r = run(p, dir, {{"VGAFX_FAIL_ALLOC", "1"}, {"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", dir + "/cap"}});
    EXPECT_EQ(r.status, 203) << p.name;
    EXPECT_EQ(r.err, "Runtime error 203: heap overflow: no room for work_buffer\n") << p.name;
    EXPECT_EQ(r.out, "") << p.name;
    EXPECT_TRUE(testkit::frame_files(dir + "/cap").empty()) << p.name;  // no frame was shown

    // The work buffer is the program's only allocation: failing a later one
    // changes nothing.
    std::string dir2 = testkit::temp_dir(p.name);
    auto r2 = run(p, dir2, {{"VGAFX_FAIL_ALLOC", "2"}, {"VGAFX_FRAMES", "3"}});
    EXPECT_EQ(r2.status, 0) << p.name << ": " << r2.err;
  }
}

}  // namespace
