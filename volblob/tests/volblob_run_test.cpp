// volblob_run_test.cpp - volblob run from outside: capture, statistics, debug.dat,
// and every data-file case of its bad-input table.
#include <gtest/gtest.h>

#include <array>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit.h"
#include "volblob_draw.h"
#include "volblob_scene.h"

using namespace volblob;

namespace {

using testkit::Env;

// A fresh folder holding the generated data set.
std::string data_folder(const std::string& name) {
  // A test may spoil, resize or add files here, because the folder is a copy and the generated
  // data set stays as it was.
  std::string dir = testkit::temp_dir(name);
  testkit::copy_folder(testkit::data_set("volblob"), dir);
  return dir;
}

// An argument left at its default sets no variable at all. With frames at 0 the program gets no
// frame limit, so the caller has to end the run another way, as the key script in
// StatisticsFollowTheClock does.
testkit::RunResult run_volblob_in(const std::string& dir, int frames, const std::string& capture = "",
                                  const std::string& keys = "") {
  Env env{{"VGAFX_HEADLESS", "1"}};
  if (frames > 0) env.push_back({"VGAFX_FRAMES", std::to_string(frames)});
  if (!capture.empty()) env.push_back({"VGAFX_CAPTURE", capture});
  if (!keys.empty()) env.push_back({"VGAFX_KEYS", keys});
  return testkit::run_program(testkit::bin("volblob"), dir, env);
}

// Returns the undecoded file bytes in the order frame_files lists them, so comparing two results
// covers the palettes as well as the pixels.
std::vector<std::vector<uint8_t>> captured_frames(const std::string& dir) {
  std::vector<std::vector<uint8_t>> frames;
  for (const auto& name : testkit::frame_files(dir)) frames.push_back(testkit::read_file(dir + "/" + name));
  return frames;
}

// The frames the core draws in-process from the same files, frame 1 first.
std::vector<std::vector<uint8_t>> core_frames(const std::string& dir, int count) {
  auto state = std::make_unique<State>();
  std::vector<uint8_t> texture = testkit::read_file(dir + "/texture2.raw");
  std::copy(texture.begin(), texture.begin() + kTextureBytes, state->canvas.texture_image);
  start(*state);
  std::vector<std::vector<uint8_t>> frames;
  for (int n = 0; n < count; ++n) {
    frame(*state);
    frames.emplace_back(state->canvas.screen_buffer, state->canvas.screen_buffer + 64000);
    finish_frame(*state);
  }
  return frames;
}

// Splits "frames : N\nfps    :R\n" into N and R; false when the text has
// another shape.
bool parse_statistics(const std::string& out, std::string& frames, std::string& rate) {
  const std::string head = "frames : ", middle = "\nfps    :";
  // For "frames : 40\nfps    :70\n" the middle is found at 11 and both fixed parts are 9 long, so
  // N is the 2 characters from 9 and R the 2 characters from 20. The substr lengths cannot go
  // below zero: the head holds no newline, and the last newline lies after the middle.
  size_t at = out.find(middle);
  if (out.rfind(head, 0) != 0 || at == std::string::npos || out.empty() || out.back() != '\n') return false;
  frames = out.substr(head.size(), at - head.size());
  rate = out.substr(at + middle.size(), out.size() - 1 - at - middle.size());
  // N must be digits only, while R may be any text on one line, since a rate can also print as
  // "inf" or with an exponent.
  return !frames.empty() && frames.find_first_not_of("0123456789") == std::string::npos && !rate.empty() &&
         rate.find('\n') == std::string::npos;
}

// Index 0 is what clear_screen_buffer leaves behind, and the generated texture never holds it, so
// each non-zero pixel was plotted by a triangle.
int count_drawn(const std::vector<uint8_t>& pixels) {
  int n = 0;
  for (uint8_t p : pixels) n += p != 0;
  return n;
}

TEST(VolblobData, GeneratorWritesTheSameValidFilesEveryTime) {
  // The second target lies two levels below a fresh folder, so the generator has to create the
  // folders in between. Comparing the two outputs also shows that the target path does not leak
  // into the files.
  std::string a = testkit::temp_dir("volblob-gen-a"), b = testkit::temp_dir("volblob-gen-b") + "/nested/out";
  ASSERT_EQ(testkit::run_program(testkit::bin("datagen-volblob"), a, {}, {a}).status, 0);
  ASSERT_EQ(testkit::run_program(testkit::bin("datagen-volblob"), a, {}, {b}).status, 0);
  for (const char* name : {"texture2.raw", "texture.pal"}) {
    EXPECT_EQ(testkit::read_file(a + "/" + name), testkit::read_file(b + "/" + name)) << name;
  }
  std::vector<uint8_t> texture = testkit::read_file(a + "/texture2.raw");
  std::vector<uint8_t> palette = testkit::read_file(a + "/texture.pal");
  ASSERT_EQ(texture.size(), 65536u);
  ASSERT_EQ(palette.size(), 768u);
  // 768 bytes are 256 entries of three colour levels, and a VGA DAC level has six bits, so 63 is
  // the highest valid value.
  for (uint8_t v : palette) ASSERT_LE(v, 63);
  // The texture never uses the black background colour and spreads over
  // most of the ramp, so the blobs show bands rather than a flat colour.
  std::vector<int> used(256, 0);
  for (uint8_t t : texture) used[t]++;
  EXPECT_EQ(used[0], 0);
  int distinct = 0;
  for (int n = 1; n < 256; ++n) distinct += used[n] > 0;
  EXPECT_GT(distinct, 150);
  // Darker and brighter halves of the ramp both show up in quantity.
  int bright = 0;
  // Entries 128 to 255 must cover more than 8192 and fewer than 57344 of the 65536 texels, that is
  // between one eighth and seven eighths.
  for (int n = 128; n < 256; ++n) bright += used[n];
  EXPECT_GT(bright, 65536 / 8);
  EXPECT_LT(bright, 65536 * 7 / 8);
}

// The palette is a heat ramp with cool highlights: a deep red where the
// sheen is nil (entry 90), a white-hot yellow at the top, and on the darker
// crust bands where blue rises above green (the bluish sky it catches), none
// of them in the hot end.
TEST(VolblobData, PaletteIsAHeatRampWithCoolBands) {
  std::string dir = testkit::temp_dir("volblob-palette");
  ASSERT_EQ(testkit::run_program(testkit::bin("datagen-volblob"), dir, {}, {dir}).status, 0);
  std::vector<uint8_t> palette = testkit::read_file(dir + "/texture.pal");
  ASSERT_EQ(palette.size(), 768u);
  auto entry = [&](int n) { return std::array<int, 3>{palette[3 * n], palette[3 * n + 1], palette[3 * n + 2]}; };
  EXPECT_EQ(entry(90), (std::array<int, 3>{34, 4, 2}));
  EXPECT_EQ(entry(255), (std::array<int, 3>{63, 63, 56}));
  int cool = 0;
  for (int n = 1; n < 256; ++n) {
    if (entry(n)[2] <= entry(n)[1]) continue;  // blue not above green
    ++cool;
    EXPECT_LT(n, 200) << "a cool band in the hot end at " << n;
  }
  EXPECT_GT(cool, 20) << "no cool bands";
}

TEST(VolblobRun, CapturesTheCoreFramesWithTheFilePalette) {
  const int frames = 40;
  std::string dir = data_folder("volblob-run");
  // Entry 0 of the file is not black: the program blacks it out.
  std::vector<uint8_t> palette = testkit::read_file(dir + "/texture.pal");
  // With a clearly coloured entry 0 in the file, a black entry 0 in the captures can only come
  // from the program itself.
  palette[0] = 63, palette[1] = 20, palette[2] = 40;
  testkit::write_file(dir + "/texture.pal", palette);

  auto r = run_volblob_in(dir, frames, dir + "/cap");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string frames_text, rate;
  ASSERT_TRUE(parse_statistics(r.out, frames_text, rate)) << r.out;
  EXPECT_EQ(frames_text, "40");

  auto names = testkit::frame_files(dir + "/cap");
  ASSERT_EQ(names.size(), static_cast<size_t>(frames));
  // The expected pixels come from the same folder as the run. The edited palette does not matter
  // here, because both sides are compared as palette indices.
  auto expected = core_frames(dir, frames);
  for (int n = 0; n < frames; ++n) {
    testkit::Png png;
    ASSERT_TRUE(testkit::read_png(dir + "/cap/" + names[n], png)) << names[n];
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    ASSERT_TRUE(png.paletted);
    ASSERT_EQ(png.pixels, expected[n]) << "frame " << n + 1;
    // Two blank pictures would also be equal, so a minimum number of drawn pixels is asked for as
    // well.
    EXPECT_GT(count_drawn(png.pixels), 3000) << "frame " << n + 1;
    ASSERT_EQ(png.palette.size(), 256u);
    EXPECT_EQ(png.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
    // Entry 0 was checked above and differs from the file on purpose, so the loop starts at 1.
    // Entry 2, for example, is built from file bytes 6, 7 and 8, each widened from six bits to
    // eight.
    for (int e = 1; e < 256; ++e) {
      std::array<uint8_t, 3> want = {testkit::dac_to_8bit(palette[e * 3]), testkit::dac_to_8bit(palette[e * 3 + 1]),
                                     testkit::dac_to_8bit(palette[e * 3 + 2])};
      ASSERT_EQ(png.palette[e], want) << "entry " << e;
    }
  }
  // The blobs move: frame 40 is not frame 1.
  EXPECT_NE(expected[0], expected[frames - 1]);
}

// The rate follows the virtual clock: 70 frames a second, read in clock ticks.
TEST(VolblobRun, StatisticsFollowTheClock) {
  struct Case {
    int frames;
    const char* keys;
  };
  // The second case has no frame limit: its key script ends the run, and the 2 is only the frame
  // count expected in the text.
  const Case cases[] = {{1, ""}, {2, "2:a,2:b"}, {140, ""}, {300, ""}};
  std::string dir = data_folder("volblob-stats");
  for (const auto& c : cases) {
    // An empty string starts with its terminating zero, so the test on keys[0] picks the run by
    // frame count. All cases share one folder, which also means that a debug.dat from an earlier
    // run must not stop the next.
    auto r = c.keys[0] ? run_volblob_in(dir, 0, "", c.keys) : run_volblob_in(dir, c.frames);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string frames_text, rate;
    ASSERT_TRUE(parse_statistics(r.out, frames_text, rate)) << r.out;
    EXPECT_EQ(std::stoi(frames_text), c.frames);
    // Some whole number of hundredths near frames / 70 s gives exactly the printed rate.
    double seconds = c.frames / 70.0;
    bool found = false;
    // The exact number of elapsed hundredths is not known here, so 12 to each side are tried: 300
    // frames last 4.2857 s, which gives 416 to 440.
    for (long e = static_cast<long>(seconds * 100) - 12; e <= static_cast<long>(seconds * 100) + 12; ++e) {
      // For 1 frame the window starts at -11, and a negative value would turn into a huge unsigned
      // elapsed time.
      if (e < 0) continue;
      char text[96];
      format_statistics(c.frames, static_cast<uint32_t>(e), text, sizeof text);
      if (std::string(text) == r.out) found = true;
    }
    EXPECT_TRUE(found) << r.out;
  }
}

TEST(VolblobRun, DebugFileIsLeftEmpty) {
  std::string dir = data_folder("volblob-debug");
  // The old content makes the check meaningful: the file ends up empty only if the program
  // truncates it, not if it merely writes nothing.
  testkit::write_file(dir + "/debug.dat", std::vector<uint8_t>(5000, 'x'));
  auto r = run_volblob_in(dir, 3);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(testkit::file_exists(dir + "/debug.dat"));
  EXPECT_TRUE(testkit::read_file(dir + "/debug.dat").empty());

  // A folder without a debug.dat has to gain an empty one, even after a single frame.
  std::string fresh = data_folder("volblob-debug-new");
  ASSERT_EQ(run_volblob_in(fresh, 1).status, 0);
  ASSERT_TRUE(testkit::file_exists(fresh + "/debug.dat"));
  EXPECT_TRUE(testkit::read_file(fresh + "/debug.dat").empty());
}

// Cuts the content or pads it with zeros to the given size. The file itself is left alone, so the
// caller writes the result back.
std::vector<uint8_t> resized(const std::string& path, size_t size) {
  std::vector<uint8_t> bytes = testkit::read_file(path);
  bytes.resize(size, 0);
  return bytes;
}

// The bad-input table: files that stop the start, each with its one line.
TEST(VolblobRun, DataFilesThatStopTheStart) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
    const char* line;
  };
  const char* short_texture = "volblob: texture2.raw is shorter than 65536 bytes\n";
  const char* short_palette = "volblob: texture.pal is shorter than 768 bytes\n";
  const Case cases[] = {
      {"texture2.raw missing", [](const std::string& d) { std::remove((d + "/texture2.raw").c_str()); },
       "volblob: cannot open texture2.raw\n"},
      {"texture2.raw empty", [](const std::string& d) { testkit::write_file(d + "/texture2.raw", {}); }, short_texture},
      {"texture2.raw one byte short",
       [](const std::string& d) { testkit::write_file(d + "/texture2.raw", resized(d + "/texture2.raw", 65535)); },
       short_texture},
      {"texture2.raw a folder",
       [](const std::string& d) {
         std::remove((d + "/texture2.raw").c_str());
         mkdir((d + "/texture2.raw").c_str(), 0755);
       },
       short_texture},
      {"texture.pal missing", [](const std::string& d) { std::remove((d + "/texture.pal").c_str()); },
       "volblob: cannot open texture.pal\n"},
      {"texture.pal empty", [](const std::string& d) { testkit::write_file(d + "/texture.pal", {}); }, short_palette},
      {"texture.pal one byte short",
       [](const std::string& d) { testkit::write_file(d + "/texture.pal", resized(d + "/texture.pal", 767)); },
       short_palette},
      {"both missing: the texture is named first",
       [](const std::string& d) {
         std::remove((d + "/texture2.raw").c_str());
         std::remove((d + "/texture.pal").c_str());
       },
       "volblob: cannot open texture2.raw\n"},
      {"debug.dat cannot be created", [](const std::string& d) { mkdir((d + "/debug.dat").c_str(), 0755); },
       "volblob: cannot create debug.dat\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dir = data_folder("volblob-bad-" + std::to_string(n++));
    c.spoil(dir);
    auto r = run_volblob_in(dir, 5, dir + "/cap");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.line) << c.what;
    // The failure comes before the frame loop: no frame is ever polled.
    EXPECT_TRUE(testkit::frame_files(dir + "/cap").empty()) << c.what;
    if (std::string(c.line).find("debug.dat") == std::string::npos) {
      EXPECT_FALSE(testkit::file_exists(dir + "/debug.dat")) << c.what;
    }
  }
}

// Entries of the data folder that are not plain files: a FIFO or a device in
// place of a data file is refused at once (no open that waits for a writer),
// and debug.dat is never created through a symbolic link, which could point
// at any file of the user's.
TEST(VolblobRun, EntriesThatAreNotPlainFiles) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, const std::string& outside)> spoil;
    const char* line;
  };
  auto replace_by_fifo = [](const std::string& path) {
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
  };
  auto replace_by_link = [](const std::string& path, const std::string& target) {
    std::remove(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  };
  const char* linked_debug = "volblob: cannot create debug.dat: is a symbolic link\n";
  const Case cases[] = {
      {"texture2.raw a FIFO", [&](const std::string& d, const std::string&) { replace_by_fifo(d + "/texture2.raw"); },
       "volblob: cannot open texture2.raw\n"},
      {"texture.pal a FIFO", [&](const std::string& d, const std::string&) { replace_by_fifo(d + "/texture.pal"); },
       "volblob: cannot open texture.pal\n"},
      {"texture.pal a device",
       [&](const std::string& d, const std::string&) { replace_by_link(d + "/texture.pal", "/dev/zero"); },
       "volblob: cannot open texture.pal\n"},
      {"debug.dat a link to a file",
       [&](const std::string& d, const std::string& o) { replace_by_link(d + "/debug.dat", o + "/precious"); },
       linked_debug},
      {"debug.dat a link to nothing",
       [&](const std::string& d, const std::string& o) { replace_by_link(d + "/debug.dat", o + "/absent"); },
       linked_debug},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dir = data_folder("volblob-odd-" + std::to_string(n++));
    std::string outside = testkit::temp_dir("volblob-outside");
    testkit::write_file(outside + "/precious", {'k', 'e', 'e', 'p'});
    c.spoil(dir, outside);
    auto r = testkit::run_program(testkit::bin("volblob"), dir, {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "5"}}, {},
                                  "", 10);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.line) << c.what;
    EXPECT_EQ(testkit::read_file(outside + "/precious"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'})) << c.what;
    EXPECT_FALSE(testkit::file_exists(outside + "/absent")) << c.what;
  }
}

// The rest of the table: files the program runs with.
TEST(VolblobRun, DataFilesThatRun) {
  std::string plain = data_folder("volblob-plain");
  ASSERT_EQ(run_volblob_in(plain, 6, plain + "/cap").status, 0);
  auto reference = captured_frames(plain + "/cap");
  ASSERT_EQ(reference.size(), 6u);

  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    bool same_frames;  // the captures equal those of the plain data set
  };
  const Case cases[] = {
      {"texture2.raw oversized: the rest is ignored",
       [](const std::string& d) { testkit::write_file(d + "/texture2.raw", resized(d + "/texture2.raw", 70000)); },
       true},
      {"texture.pal oversized: the rest is ignored",
       [](const std::string& d) { testkit::write_file(d + "/texture.pal", resized(d + "/texture.pal", 4096)); }, true},
      {"texture2.raw garbage: every byte is a colour",
       [](const std::string& d) {
         std::vector<uint8_t> bytes(65536);
         uint32_t s = 12345;
         for (auto& b : bytes) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
         testkit::write_file(d + "/texture2.raw", bytes);
       },
       false},
      {"texture.pal garbage above 63: the DAC keeps six bits",
       [](const std::string& d) {
         std::vector<uint8_t> bytes = testkit::read_file(d + "/texture.pal");
         for (auto& b : bytes) b = static_cast<uint8_t>(b | 0xC0);
         testkit::write_file(d + "/texture.pal", bytes);
       },
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dir = data_folder("volblob-ok-" + std::to_string(n++));
    c.change(dir);
    auto r = run_volblob_in(dir, 6, dir + "/cap");
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_EQ(r.out.rfind("frames : 6\n", 0), 0u) << c.what;
    auto frames = captured_frames(dir + "/cap");
    ASSERT_EQ(frames.size(), 6u) << c.what;
    if (c.same_frames) {
      EXPECT_TRUE(frames == reference) << c.what;
    } else {
      EXPECT_FALSE(frames == reference) << c.what;
    }
  }
}

}  // namespace
