// bumpmap_test.cpp - the shared unit: palette ramp, sine table, light path and
// the data-file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bumpmap.h"
#include "phong.h"
#include "resume.h"
#include "testkit.h"

#include <sys/stat.h>

using namespace bumpmap;

namespace {

// Records what a ramp writes, in order.
struct DacWrite {
  // Kept as int, the type the callback receives, so a value outside the range of a byte is
  // recorded as passed and not wrapped.
  int index, red, green, blue;
};
// The callback receives only an entry and its colour, so what it collects has to live outside it.
// The tests share this list; run_ramp empties it first, so it holds the writes of the latest ramp
// only.
std::vector<DacWrite> dac_writes;
void record_dac_entry(int index, int red, int green, int blue) { dac_writes.push_back({index, red, green, blue}); }

// The arguments of one set_palette_ramp call: the start colour, the end colour, then the palette
// entries it covers, both ends included.
struct Ramp {
  uint8_t r0, g0, b0, r1, g1, b1, first, last;
};

void run_ramp(const Ramp& ramp) {
  dac_writes.clear();
  set_palette_ramp(ramp.r0, ramp.g0, ramp.b0, ramp.r1, ramp.g1, ramp.b1, ramp.first, ramp.last, record_dac_entry);
}

// Each program's two ramps meet: the second starts at entry 64 with the colour the first ends on
// at entry 63. They cover 64 and 65 entries, so their steps are divided by different counts.
constexpr Ramp kPhongLow{0, 0, 0, 53, 23, 33, 0, 63};
constexpr Ramp kPhongHigh{53, 23, 33, 63, 63, 63, 64, 128};
constexpr Ramp kLightLow{0, 0, 0, 24, 53, 44, 0, 63};
constexpr Ramp kLightHigh{24, 53, 44, 63, 63, 63, 64, 128};
// Falling: the step -512 / 6 truncates toward zero to -85, so entry 13 is still 2.
constexpr Ramp kFalling{3, 3, 3, 0, 0, 0, 10, 15};

// The last ramp has first equal to last and must still write its one entry. Only the front colour
// is compared with the ramp's own, because rounding can leave the end colour unreached: kFalling
// aims at 0 and stops at 1.
TEST(PaletteRamp, WritesEachEntryFromFirstToLastOnce) {
  for (const Ramp& ramp : {kPhongLow, kPhongHigh, kFalling, Ramp{1, 2, 3, 4, 5, 6, 200, 200}}) {
    run_ramp(ramp);
    ASSERT_EQ(dac_writes.size(), size_t(ramp.last - ramp.first + 1));
    for (size_t k = 0; k < dac_writes.size(); ++k) EXPECT_EQ(dac_writes[k].index, ramp.first + int(k));
    EXPECT_EQ(dac_writes.front().red, ramp.r0);
    EXPECT_EQ(dac_writes.front().green, ramp.g0);
    EXPECT_EQ(dac_writes.front().blue, ramp.b0);
  }
}

// A count taken as last - first + 1 is 0 for 65 to 64 and -254 for 255 to 0, so an empty range has
// to be caught before that count divides anything or drives a loop.
TEST(PaletteRamp, FirstAfterLastWritesNothing) {
  run_ramp(Ramp{0, 0, 0, 63, 63, 63, 65, 64});
  EXPECT_TRUE(dac_writes.empty());
  run_ramp(Ramp{0, 0, 0, 63, 63, 63, 255, 0});
  EXPECT_TRUE(dac_writes.empty());
}

// The expected values follow from 8.8 fixed point: the step is (end - start + 1) * 256 / count,
// and an entry is (start * 256 + k * step) >> 8. For the red of kPhongLow the step is 54 * 256 /
// 64 = 216; entry 31 gives 6696 >> 8 = 26 and entry 63 gives 13608 >> 8 = 53.
TEST(PaletteRamp, EntriesOfBothPrograms) {
  struct Sample {
    Ramp ramp;
    int entry;
    std::array<int, 3> rgb;
  };
  const Sample samples[] = {
      // The worked example: steps 216, 96, 136.
      {kPhongLow, 0, {0, 0, 0}},
      {kPhongLow, 1, {0, 0, 0}},
      {kPhongLow, 2, {1, 0, 1}},
      {kPhongLow, 31, {26, 11, 16}},
      {kPhongLow, 32, {27, 12, 17}},
      {kPhongLow, 63, {53, 23, 33}},
      // Steps 43, 161, 122.
      {kPhongHigh, 64, {53, 23, 33}},
      {kPhongHigh, 65, {53, 23, 33}},
      {kPhongHigh, 96, {58, 43, 48}},
      {kPhongHigh, 127, {63, 62, 63}},
      {kPhongHigh, 128, {63, 63, 63}},
      // Steps 100, 216, 180.
      {kLightLow, 31, {12, 26, 21}},
      {kLightLow, 63, {24, 53, 44}},
      // Steps 157, 43, 78.
      {kLightHigh, 64, {24, 53, 44}},
      {kLightHigh, 85, {36, 56, 50}},
      {kLightHigh, 96, {43, 58, 53}},
      {kLightHigh, 128, {63, 63, 63}},
      {kFalling, 10, {3, 3, 3}},
      {kFalling, 12, {2, 2, 2}},
      {kFalling, 13, {2, 2, 2}},
      {kFalling, 14, {1, 1, 1}},
      {kFalling, 15, {1, 1, 1}},
  };
  for (const Sample& s : samples) {
    run_ramp(s.ramp);
    // Writes are stored from 0, so entry 96 of a ramp starting at 64 is write 32. at() throws if
    // the ramp wrote too few.
    const DacWrite& w = dac_writes.at(size_t(s.entry - s.ramp.first));
    EXPECT_EQ((std::array<int, 3>{w.red, w.green, w.blue}), s.rgb)
        << "ramp from " << int(s.ramp.first) << " entry " << s.entry;
  }
}

// The values are amplitude * sin(2 * pi * index / 256) rounded to nearest. Index 32 tells rounding
// from truncation: 90 * 0.7071 = 63.6 must give 64, and 128 * 0.7071 = 90.5 must give 91.
TEST(SineTable, RoundedSamplesForBothAmplitudes) {
  struct Sample {
    int amplitude, index, value;
  };
  const Sample samples[] = {
      {90, 0, 0},    {90, 1, 2},      {90, 32, 64},     {90, 64, 90},   {90, 96, 64},
      {90, 128, 0},  {90, 160, -64},  {90, 192, -90},   {90, 224, -64}, {90, 256, 0},
      {90, 320, 90}, {128, 1, 3},     {128, 10, 31},    {128, 32, 91},  {128, 64, 128},
      {128, 128, 0}, {128, 160, -91}, {128, 192, -128}, {128, 255, -3}, {128, 320, 128},
  };
  int16_t sine_table[kSineEntries];
  for (const Sample& s : samples) {
    build_sine_table(sine_table, s.amplitude);
    EXPECT_EQ(sine_table[s.index], s.value) << "amplitude " << s.amplitude << " index " << s.index;
  }
}

// The table runs a quarter period past 256, so a cosine can be read as the sine 64 entries further
// on. The loop includes i = 64 and so reads entry 320, the second positive peak.
TEST(SineTable, LastQuarterRepeatsTheFirst) {
  int16_t sine_table[kSineEntries];
  for (int amplitude : {90, 128}) {
    build_sine_table(sine_table, amplitude);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(sine_table[256 + i], sine_table[i]) << i;
  }
}

TEST(LightPath, StartsAtTheCentreAndRepeatsEvery256Frames) {
  State state;
  build_sine_table(state.sine_table, 90);
  // References into the state, so they show the counters after each advance without being read
  // again.
  const uint8_t& path_x = state.path_x;
  const uint8_t& path_y = state.path_y;
  const LightPosition first = light_position(state);
  EXPECT_EQ(first.x, 160);
  EXPECT_EQ(first.y, 100);
  std::vector<std::pair<int, int>> seen;
  for (int frame = 1; frame <= 256; ++frame) {
    advance_light_path(state);
    // The counters are bytes. Stepping by 2, path_y is back at 0 after 128 frames; stepping by 3,
    // which shares no factor with 256, path_x needs all 256. The pair therefore repeats only after
    // 256 frames.
    if (frame == 128) {
      EXPECT_EQ(path_y, 0);
    }
    if (frame < 256) {
      EXPECT_NE(path_x, 0) << frame;
    }
    seen.push_back({path_x, path_y});
  }
  EXPECT_EQ(path_x, 0);
  EXPECT_EQ(path_y, 0);
  // The counter pairs do not repeat within the period.
  std::sort(seen.begin(), seen.end());
  // std::unique drops only equal neighbours, hence the sort before it; it returns end() when there
  // was nothing to drop.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

// The limits are the centre (160, 100) plus and minus the amplitude, and the path does reach the
// table's peaks: path_y is 64 at frame 32, path_x at frame 192. With amplitude 128 y runs from -28
// to 228, beyond the 200 rows, so positions must stay signed.
TEST(LightPath, RangeOverAWholePeriod) {
  struct Range {
    int amplitude, min_x, max_x, min_y, max_y;
  };
  for (const Range& r : {Range{90, 70, 250, 10, 190}, Range{128, 32, 288, -28, 228}}) {
    State state;
    build_sine_table(state.sine_table, r.amplitude);
    int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
    for (int frame = 0; frame < 256; ++frame) {
      const LightPosition p = light_position(state);
      min_x = std::min<int>(min_x, p.x);
      max_x = std::max<int>(max_x, p.x);
      min_y = std::min<int>(min_y, p.y);
      max_y = std::max<int>(max_y, p.y);
      advance_light_path(state);
    }
    EXPECT_EQ(min_x, r.min_x) << r.amplitude;
    EXPECT_EQ(max_x, r.max_x) << r.amplitude;
    EXPECT_EQ(min_y, r.min_y) << r.amplitude;
    EXPECT_EQ(max_y, r.max_y) << r.amplitude;
  }
}

TEST(LightPath, StepsThreeAndTwoThroughTheTable) {
  State state;
  build_sine_table(state.sine_table, 128);
  // 300 frames carry both counters past their wrap; x first wraps at frame 86, where 258 becomes
  // index 2.
  for (int frame = 0; frame < 300; ++frame) {
    const LightPosition p = light_position(state);
    EXPECT_EQ(p.x, state.sine_table[(3 * frame) % 256] + 160) << frame;
    EXPECT_EQ(p.y, state.sine_table[(2 * frame) % 256] + 100) << frame;
    advance_light_path(state);
  }
}

// A missing folder counts as file not found, while a plain file used as a folder is path not
// found. A folder itself is access denied. Short and empty files are no error here: the count
// tells the caller how much arrived.
TEST(ReadDataFile, DosErrorsAndByteCounts) {
  const std::string dir = testkit::temp_dir("bumpmap-read");
  testkit::write_file(dir + "/SHORT", std::vector<uint8_t>(10, 7));
  testkit::write_file(dir + "/EMPTY", {});
  testkit::write_file(dir + "/LONG", std::vector<uint8_t>(200, 9));
  ASSERT_EQ(::mkdir((dir + "/FOLDER").c_str(), 0755), 0);
  struct Case {
    std::string name;
    int status;
    size_t got;
  };
  const Case cases[] = {
      {"MISSING", kDosFileNotFound, 0},
      {"FOLDER", kDosAccessDenied, 0},
      {"SHORT/X", kDosPathNotFound, 0},
      {"NO_FOLDER/X", kDosFileNotFound, 0},
      {"SHORT", 0, 10},
      {"EMPTY", 0, 0},
      {"LONG", 0, 100},
  };
  for (const Case& c : cases) {
    // One byte more than is asked for, so an overrun shows in buffer[100]. The 0xAA filling shows
    // which bytes the reader left alone.
    std::vector<uint8_t> buffer(101, 0xAA);
    // An impossible count, so a failed read passes only if the reader sets it to 0 itself.
    size_t got = 12345;
    const int status = read_data_file((dir + "/" + c.name).c_str(), buffer.data(), 100, &got);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(got, c.got) << c.name;
    EXPECT_EQ(buffer[100], 0xAA) << c.name << ": read past the count asked for";
    // Bytes past the file's end must keep their old value; read_light_map relies on this to leave
    // zeros after a short map.
    for (size_t i = c.got; i < 100; ++i) ASSERT_EQ(buffer[i], 0xAA) << c.name << " byte " << i;
  }
}

// The words each failure gives the run-time error report; a FIFO or device
// takes the error of a file that cannot be opened, without waiting on it.
TEST(ReadDataFile, ReasonsOfTheReport) {
  const std::string dir = testkit::temp_dir("bumpmap-reason");
  testkit::write_file(dir + "/SHORT", std::vector<uint8_t>(10, 7));
  ASSERT_EQ(::mkdir((dir + "/FOLDER").c_str(), 0755), 0);
  // Opening a FIFO to read normally blocks until a writer comes, so a reader that lost its check
  // would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((dir + "/FIFO").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {dir + "/MISSING", kDosFileNotFound, "file not found"},
      {dir + "/SHORT/X", kDosPathNotFound, "path not found"},
      {dir + "/FOLDER", kDosAccessDenied, "file access denied"},
      {dir + "/FIFO", kDosAccessDenied, "not a regular file"},
      {"/dev/zero", kDosAccessDenied, "not a regular file"},
  };
  std::vector<uint8_t> buffer(100);
  for (const Case& c : cases) {
    size_t got = 12345;
    // Not null, because a std::string is built from it below even if the reader leaves it unset.
    const char* reason = "";
    EXPECT_EQ(read_data_file(c.path.c_str(), buffer.data(), buffer.size(), &got, &reason), c.status) << c.path;
    EXPECT_EQ(std::string(reason), c.reason) << c.path;
    EXPECT_EQ(got, 0u) << c.path;
  }
  // A height picture too short is the disk read error.
  std::vector<uint8_t> heights(kScreenBytes);
  const char* reason = "";
  // read_data_file accepts this 10-byte file with status 0; the error comes from read_height_map,
  // which needs all 64000 bytes.
  EXPECT_EQ(read_height_map(heights.data(), (dir + "/SHORT").c_str(), &reason), kDiskReadError);
  EXPECT_EQ(std::string(reason), "disk read error");
}

// An allocator whose k-th block is not to be had (counting from 1).
int g_allocations = 0;
// Compared with a count that is already 1 at the first request, so 0 makes no request fail, nor
// does a number beyond the last request.
int g_failing_allocation = 0;
void* counting_calloc(std::size_t bytes) {
  return ++g_allocations == g_failing_allocation ? nullptr : std::calloc(1, bytes);
}

// The buffers come in the programs' order, each zero-filled, and the first
// that cannot be had is the one named.
TEST(Start, BuffersInOrderAndTheFirstMissingOneNamed) {
  struct Case {
    Shading shading;
    int failing;
    const char* what;  // nullptr: all were had
  };
  // Computed shading asks for no light map, so its third request never comes and failing = 3
  // succeeds, as failing = 4 does with a light map.
  const Case cases[] = {
      {Shading::light_map, 1, "the output picture"}, {Shading::light_map, 2, "the height map"},
      {Shading::light_map, 3, "the light map"},      {Shading::light_map, 4, nullptr},
      {Shading::computed, 2, "the height map"},      {Shading::computed, 3, nullptr},
  };
  for (const Case& c : cases) {
    State state;
    g_allocations = 0;
    g_failing_allocation = c.failing;
    const StartResult r = prepare(state, {90, c.shading, nullptr, nullptr}, counting_calloc);
    if (c.what) {
      EXPECT_EQ(r.code, kHeapOverflow) << c.failing;
      EXPECT_EQ(std::string(r.what), c.what) << c.failing;
      // After a failure the state is only partly filled, so the checks of its buffers below are
      // passed over.
      continue;
    }
    EXPECT_EQ(r.code, 0) << c.failing;
    EXPECT_EQ(state.output_picture.size(), size_t(kScreenBytes));
    EXPECT_EQ(state.height_map.size(), size_t(kScreenBytes));
    EXPECT_EQ(state.light_map.size(), c.shading == Shading::light_map ? kLightMapBytes : 0u);
    const uint8_t* h = state.height_map.data();
    EXPECT_TRUE(std::all_of(h, h + kScreenBytes, [](uint8_t b) { return b == 0; }));
  }
}

// A State copied at frame N draws on as the run it came from: the path, the
// table, the heights and the light map travel with the copy.
TEST(State, ACopyDrawsOnAsTheRunItWasCopiedFrom) {
  for (Shading shading : {Shading::light_map, Shading::computed}) {
    State state;
    ASSERT_EQ(prepare(state, {shading == Shading::light_map ? 90 : 128, shading, nullptr, nullptr}, zeroed_block).code,
              0);
    // A fixed seed makes a failure repeatable. The heights take the top byte of each value, since
    // the low bits of such a generator repeat after short periods.
    uint32_t seed = 99;
    for (size_t i = 0; i < size_t(kScreenBytes); ++i)
      state.height_map.data()[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    // Byte (u, v) becomes 7 * v + u mod 256, for example 15 at (1, 2), so a shift along either
    // axis changes the picture. Without i >> 8 all rows would be alike. With computed shading the
    // map is empty and the loop does nothing.
    for (size_t i = 0; i < state.light_map.size(); ++i) state.light_map.data()[i] = uint8_t(i * 7 + (i >> 8));
    EXPECT_EQ(testkit::first_frame_a_copy_draws_otherwise(state, 20, 30,
                                                          [](State& s) {
                                                            // A new zeroed picture for each frame, so nothing
                                                            // drawn earlier can hide a difference; the render
                                                            // kernels leave the one-pixel edge unwritten.
                                                            std::vector<uint8_t> picture(kScreenBytes, 0);
                                                            frame(s, {picture.data(), kScreenWidth});
                                                            return picture;
                                                          }),
              0)
        << (shading == Shading::light_map ? "phongbump" : "lightbump");
  }
}

}  // namespace
