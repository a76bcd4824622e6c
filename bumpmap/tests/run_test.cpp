// run_test.cpp - phongbump and lightbump end to end, headless: captured frames
// against the reference renderers along the light path, the palette, the black
// border, determinism, keys, and the run-time error exits.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bumpmap.h"
#include "bumpmap_reference.h"
#include "testkit.h"

using namespace bumpmap;

namespace {

// One program under test and what its expected pictures depend on. The amplitude goes into the
// sine table, and has_light_map chooses the reference renderer, the files to read and the number
// of buffers.
struct Program {
  std::string name;
  int amplitude;
  bool has_light_map;
  std::array<uint8_t, 3> base;  // the colour of entries 63 and 64
};
const Program kPhong{"phongbump", 90, true, {53, 23, 33}};
const Program kLight{"lightbump", 128, false, {24, 53, 44}};

// The data as the program must have read it: the first 64000 bytes of the
// height file, and the first 65536 of the light map with the rest zero.
struct Inputs {
  std::vector<uint8_t> heights, map;
};
// Reads from the folder the program ran in, so a test that spoils a file gets its expected frames
// from the spoilt bytes.
Inputs inputs_in(const std::string& dir, const Program& p) {
  Inputs in;
  in.heights = testkit::read_file(dir + "/TEXTURE.RAW");
  // Cuts an oversized file to the part that counts. The bad-input cases with too few heights
  // expect an error exit and never come this far.
  in.heights.resize(kScreenBytes);
  if (p.has_light_map) {
    in.map = testkit::read_file(dir + "/PHONG.MAP");
    // Cuts or pads with zeros. A map of 40000 bytes keeps them and gets 25536 black texels behind
    // them.
    in.map.resize(65536, 0);
  }
  return in;
}

// Builds one frame from scratch, with no state carried from the frame before. Frames count from 1,
// so frame 1 uses table index 0 on both axes.
std::vector<uint8_t> expected_frame(const Program& p, const Inputs& in, int frame) {
  int16_t sine_table[kSineEntries];
  build_sine_table(sine_table, p.amplitude);
  // The x index moves 3 entries a frame and the y index 2, both mod 256. Frame 100 reads entry 297
  // - 256 = 41 for x and entry 198 for y.
  const int16_t lx = int16_t(sine_table[(3 * (frame - 1)) % 256] + 160);
  const int16_t ly = int16_t(sine_table[(2 * (frame - 1)) % 256] + 100);
  // Zero-filled because the renderers leave the outermost pixels alone, and these must come out
  // black.
  std::vector<uint8_t> picture(kScreenBytes, 0);
  if (p.has_light_map) bumpmap_reference::render_phong(in.heights.data(), in.map.data(), picture.data(), lx, ly);
  else bumpmap_reference::render_light(in.heights.data(), picture.data(), lx, ly);
  return picture;
}

// Tests work on a copy, since some of them delete or rewrite the data files and the captures go
// into the same folder. The shared data set must stay as it is for the other tests.
std::string fresh_data(const Program& p) {
  const std::string dir = testkit::temp_dir(p.name + "-data");
  testkit::copy_folder(testkit::data_set(p.name), dir);
  return dir;
}

// The environment is taken by value, so the headless setting is added without touching the
// caller's list.
testkit::RunResult run(const Program& p, const std::string& dir, testkit::Env env) {
  env.push_back({"VGAFX_HEADLESS", "1"});
  return testkit::run_program(testkit::bin(p.name), dir, env);
}

// Takes components in the adapter's range of 0 to 63 and converts them for comparison with the
// 8-bit palette of a captured PNG.
std::array<uint8_t, 3> dac(int r, int g, int b) {
  return {testkit::dac_to_8bit(r), testkit::dac_to_8bit(g), testkit::dac_to_8bit(b)};
}

// Reads every captured frame and checks what all frames share.
std::vector<testkit::Png> read_frames(const std::string& capture, size_t count) {
  std::vector<testkit::Png> frames;
  const auto files = testkit::frame_files(capture);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. Callers that index the result therefore check its size first.
  EXPECT_EQ(files.size(), count);
  for (const auto& file : files) {
    testkit::Png png;
    EXPECT_TRUE(testkit::read_png(capture + "/" + file, png)) << file;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_TRUE(png.paletted);
    frames.push_back(png);
  }
  return frames;
}

class ProgramRun : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramRun, FramesFollowTheLightPathWithABlackBorder) {
  const Program& p = GetParam();
  const std::string dir = fresh_data(p);
  const std::string capture = dir + "/capture";
  // One frame past the path's period of 256.
  const int frames = 257;
  const auto result = run(p, dir, {{"VGAFX_FRAMES", std::to_string(frames)}, {"VGAFX_CAPTURE", capture}});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // One credit line naming the program.
  EXPECT_NE(result.out.find(p.name), std::string::npos) << result.out;
  // Must stop the test here, as back() on an empty string is undefined.
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n');
  // The first newline is also the last character, so the output is exactly one line.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;

  const Inputs in = inputs_in(dir, p);
  const auto shots = read_frames(capture, frames);
  ASSERT_EQ(shots.size(), size_t(frames));
  for (int f = 1; f <= frames; ++f) {
    const testkit::Png& png = shots[size_t(f - 1)];
    // The border is checked ahead of the full comparison so that a failure there names the edge
    // concerned.
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(png.pixels[size_t(x)], 0) << "frame " << f << " top row";
      ASSERT_EQ(png.pixels[size_t(199 * 320 + x)], 0) << "frame " << f << " bottom row";
    }
    for (int y = 0; y < 200; ++y) {
      ASSERT_EQ(png.pixels[size_t(y * 320)], 0) << "frame " << f << " left column";
      ASSERT_EQ(png.pixels[size_t(y * 320 + 319)], 0) << "frame " << f << " right column";
    }
    // Frame f is stored at index f - 1, and the expected picture is rebuilt for its number.
    ASSERT_EQ(png.pixels, expected_frame(p, in, f)) << "frame " << f;
  }
  // Frame 257 has indices 3 * 256 and 2 * 256, both 0 mod 256, the same as frame 1.
  EXPECT_EQ(shots[256].pixels, shots[0].pixels) << "the path repeats after 256 frames";
  // Frame 65 uses entry 192 for x and 128 for y, while frame 1 uses entry 0 for both. This guards
  // against a light that stands still, which the repeat check alone would accept.
  EXPECT_NE(shots[64].pixels, shots[0].pixels) << "the light has moved to (70, 100) by frame 65";
}

TEST_P(ProgramRun, PaletteIsTheTwoRampsOverTheDefault) {
  const Program& p = GetParam();
  const std::string dir = fresh_data(p);
  const auto result = run(p, dir, {{"VGAFX_FRAMES", "1"}, {"VGAFX_CAPTURE", dir + "/capture"}});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto shots = read_frames(dir + "/capture", 1);
  ASSERT_EQ(shots.size(), 1u);
  const auto& palette = shots[0].palette;
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], dac(0, 0, 0));
  EXPECT_EQ(palette[63], dac(p.base[0], p.base[1], p.base[2]));
  // Entries 63 and 64 hold the same colour: the ramp up from black ends on the first and the ramp
  // up to white starts on the second.
  EXPECT_EQ(palette[64], dac(p.base[0], p.base[1], p.base[2]));
  EXPECT_EQ(palette[128], dac(63, 63, 63));
  if (p.has_light_map) {
    EXPECT_EQ(palette[31], dac(26, 11, 16));
    // Entry 96 lies halfway between 64 and 128: red from 53 to 63 gives 58, green from 23 to 63
    // gives 43, blue from 33 to 63 gives 48.
    EXPECT_EQ(palette[96], dac(58, 43, 48));
    EXPECT_EQ(palette[127], dac(63, 62, 63));
  } else {
    EXPECT_EQ(palette[31], dac(12, 26, 21));
    // Here the halfway value can fall between two steps: red from 24 to 63 gives 43.5, and 43 is
    // expected.
    EXPECT_EQ(palette[96], dac(43, 58, 53));
  }
  // Entries past 128 keep the adapter's default colours.
  EXPECT_EQ(palette[129], dac(17, 14, 28));
  EXPECT_EQ(palette[200], dac(8, 8, 16));
  EXPECT_EQ(palette[247], dac(11, 12, 16));
}

// Only Esc ends the program; other keys neither stop nor change anything.
TEST_P(ProgramRun, OtherKeysDoNothing) {
  const Program& p = GetParam();
  const std::string dir = fresh_data(p);
  const auto plain = run(p, dir, {{"VGAFX_FRAMES", "9"}, {"VGAFX_CAPTURE", dir + "/plain"}});
  // The last key comes at 8 of 9 frames, which leaves a frame after it to show a late effect. The
  // two runs capture into separate folders so their frames cannot mix.
  const auto keyed = run(p, dir,
                         {{"VGAFX_KEYS", "1:space,2:a,3:enter,3:q,4:f1,5:up,6:tab,7:backspace,8:comma"},
                          {"VGAFX_FRAMES", "9"},
                          {"VGAFX_CAPTURE", dir + "/keyed"}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  EXPECT_EQ(keyed.out, plain.out);
  const auto a = read_frames(dir + "/plain", 9);
  const auto b = read_frames(dir + "/keyed", 9);
  // Needed before the loop, which indexes both lists by the size of the first.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].pixels, b[i].pixels) << "frame " << i + 1;
}

TEST_P(ProgramRun, EscOnTheFirstPollStillShowsOneFrame) {
  const Program& p = GetParam();
  const std::string dir = fresh_data(p);
  // No frame limit is set, so it is the Esc key that has to end this run.
  const auto result = run(p, dir, {{"VGAFX_KEYS", "1:esc"}, {"VGAFX_CAPTURE", dir + "/capture"}});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto shots = read_frames(dir + "/capture", 1);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].pixels, expected_frame(p, inputs_in(dir, p), 1));
}

TEST_P(ProgramRun, EveryBufferThatCannotBeAllocatedStopsWith203) {
  const Program& p = GetParam();
  const std::string dir = fresh_data(p);
  // phongbump needs one buffer more than lightbump, for its light map.
  const int buffers = p.has_light_map ? 3 : 2;
  // The last round asks for a failure one allocation past the expected count. For phongbump, 1 to
  // 3 must exit with 203 and 4 must run normally, which shows there is no further allocation.
  for (int k = 1; k <= buffers + 1; ++k) {
    const auto result = run(p, dir,
                            {{"VGAFX_FAIL_ALLOC", std::to_string(k)},
                             {"VGAFX_FRAMES", "2"},
                             {"VGAFX_CAPTURE", dir + "/c" + std::to_string(k)}});
    if (k <= buffers) {
      EXPECT_EQ(result.status, 203) << "allocation " << k;
      EXPECT_NE(result.err.find("203"), std::string::npos) << result.err;
      EXPECT_EQ(result.out, "") << "no credit line after a run-time error";
      // Each round has its own capture folder, so frames from another round cannot be found here.
      EXPECT_TRUE(testkit::frame_files(dir + "/c" + std::to_string(k)).empty());
    } else {
      EXPECT_EQ(result.status, 0) << "the program allocates only its " << buffers << " buffers: " << result.err;
    }
  }
}

// The program's name becomes the test's suffix, so gtest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramRun, ::testing::Values(kPhong, kLight),
                         [](const auto& info) { return info.param.name; });

// What can be wrong with a data file, and what the program must do.
struct BadInput {
  // Points at kPhong or kLight, which live as long as the test program, so the cases can be copied
  // freely.
  const Program* program;
  std::string file;
  std::string what;
  std::function<void(const std::string& path)> spoil;
  int status;  // 0: runs, and its frames follow the data as read
};

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of a linear congruential generator repeat after a
    // short cycle. A fixed seed gives the same bytes on every run.
    b = uint8_t(seed >> 24);
  }
  return bytes;
}

// A failed ASSERT leaves just this function; the calling test carries on with the failure
// recorded.
void remove_file(const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0) << path; }
void make_folder_instead(const std::string& path) {
  // The file has to go first, since mkdir fails on a name that exists.
  remove_file(path);
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}
// Callers pass a size below the file's own. A larger one would pad with zeros instead, so growing
// a file is left to append_noise.
void truncate_to(const std::string& path, size_t n) {
  auto bytes = testkit::read_file(path);
  bytes.resize(n);
  testkit::write_file(path, bytes);
}
// The original bytes stay in front, so a program that reads no more than it needs must draw the
// same frames as with the untouched file.
void append_noise(const std::string& path, size_t n) {
  auto bytes = testkit::read_file(path);
  const auto extra = noise(n, 77);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  testkit::write_file(path, bytes);
}

std::vector<BadInput> bad_inputs() {
  std::vector<BadInput> cases;
  for (const Program* p : {&kPhong, &kLight}) {
    cases.push_back({p, "TEXTURE.RAW", "missing", remove_file, 2});
    cases.push_back({p, "TEXTURE.RAW", "a folder", make_folder_instead, 5});
    cases.push_back({p, "TEXTURE.RAW", "empty", [](const std::string& f) { truncate_to(f, 0); }, 100});
    // One below the 64000 bytes needed, so this fixes the exact limit: heights must be complete,
    // unlike the light map, which may be short.
    cases.push_back({p, "TEXTURE.RAW", "one byte short", [](const std::string& f) { truncate_to(f, 63999); }, 100});
    cases.push_back({p, "TEXTURE.RAW", "oversized", [](const std::string& f) { append_noise(f, 9000); }, 0});
    cases.push_back(
        {p, "TEXTURE.RAW", "garbage", [](const std::string& f) { testkit::write_file(f, noise(64000, 5)); }, 0});
  }
  cases.push_back({&kPhong, "PHONG.MAP", "missing", remove_file, 2});
  cases.push_back({&kPhong, "PHONG.MAP", "a folder", make_folder_instead, 5});
  // An empty light map is no error: it counts as 65536 zero texels, and the frames come out black.
  cases.push_back({&kPhong, "PHONG.MAP", "empty", [](const std::string& f) { truncate_to(f, 0); }, 0});
  // 40000 = 156 * 256 + 64, so the map breaks off inside row 156 and the zero padding starts in
  // the middle of a row.
  cases.push_back({&kPhong, "PHONG.MAP", "short", [](const std::string& f) { truncate_to(f, 40000); }, 0});
  cases.push_back({&kPhong, "PHONG.MAP", "oversized", [](const std::string& f) { append_noise(f, 5000); }, 0});
  cases.push_back(
      {&kPhong, "PHONG.MAP", "garbage", [](const std::string& f) { testkit::write_file(f, noise(65536, 9)); }, 0});
  return cases;
}

TEST(BadInput, EachDataFileCase) {
  for (const BadInput& c : bad_inputs()) {
    const Program& p = *c.program;
    SCOPED_TRACE(p.name + ": " + c.file + " " + c.what);
    const std::string dir = fresh_data(p);
    // The file is spoilt before the run and stays that way, so inputs_in further down sees what
    // the program saw.
    c.spoil(dir + "/" + c.file);
    const std::string capture = dir + "/capture";
    const auto result = run(p, dir, {{"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", capture}});
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status != 0) {
      // One line naming the error number and the file; no frame, no credit line.
      EXPECT_NE(result.err.find(std::to_string(c.status)), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(c.file), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_TRUE(testkit::frame_files(capture).empty());
      // A run that stopped with an error has no frames to compare.
      continue;
    }
    const Inputs in = inputs_in(dir, p);
    const auto shots = read_frames(capture, 3);
    // Bounded by the frames actually captured. A wrong count has already been reported by
    // read_frames and must not lead to reading past the end.
    for (size_t f = 0; f < shots.size(); ++f)
      EXPECT_EQ(shots[f].pixels, expected_frame(p, in, int(f) + 1)) << "frame " << f + 1;
    // Just the empty light map gets here, as empty heights expect status 100 and have left the
    // loop body above.
    if (c.what == "empty") {
      for (const auto& shot : shots) EXPECT_EQ(shot.pixels, std::vector<uint8_t>(kScreenBytes, 0)) << "all black";
    }
  }
}

// A FIFO or a device in place of a data file is refused at once, as a file
// that cannot be opened (error 5), with a report that says what it is.
TEST(BadInput, AFileThatIsNotRegularIsRefusedAtOnce) {
  struct Case {
    const Program* program;
    std::string file;
    std::string what;  // "fifo", or the device a symlink points at
  };
  const Case cases[] = {
      {&kPhong, "TEXTURE.RAW", "fifo"},      {&kLight, "TEXTURE.RAW", "fifo"},    {&kPhong, "PHONG.MAP", "fifo"},
      {&kLight, "TEXTURE.RAW", "/dev/zero"}, {&kPhong, "PHONG.MAP", "/dev/zero"},
  };
  for (const Case& c : cases) {
    const Program& p = *c.program;
    SCOPED_TRACE(p.name + ": " + c.file + " " + c.what);
    const std::string dir = fresh_data(p);
    const std::string path = dir + "/" + c.file;
    // mkfifo and symlink both fail if the name is still taken.
    remove_file(path);
    if (c.what == "fifo") {
      // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
      // program that simply opened the file would hang.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      // The link leads to a device that supplies zeros without end. The program has to judge what
      // the link points at, and a read up to the end of the file would never finish.
      ASSERT_EQ(::symlink(c.what.c_str(), path.c_str()), 0);
    }
    const std::string capture = dir + "/capture";
    const auto result =
        testkit::run_program(testkit::bin(p.name), dir,
                             {{"VGAFX_HEADLESS", "1"}, {"VGAFX_FRAMES", "3"}, {"VGAFX_CAPTURE", capture}}, {}, "", 20);
    EXPECT_EQ(result.status, kDosAccessDenied) << result.err;
    // The full text is compared here, where EachDataFileCase looks just for the number and the
    // file name.
    EXPECT_EQ(result.err, "Runtime error 5: " + c.file + ": not a regular file\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(testkit::frame_files(capture).empty());
  }
}

// The data set itself: the sizes the programs read, and a light map that is
// brightest at (127, 127), stays within the palette entries set (0..128) and
// falls off smoothly.
TEST(DataSet, FilesHaveTheirSizesAndTheLightMapItsShape) {
  EXPECT_EQ(testkit::read_file(testkit::data_set("phongbump") + "/TEXTURE.RAW").size(), 64000u);
  EXPECT_EQ(testkit::read_file(testkit::data_set("lightbump") + "/TEXTURE.RAW").size(), 64000u);
  const auto map = testkit::read_file(testkit::data_set("phongbump") + "/PHONG.MAP");
  // Stops the test on a wrong size, because the loops below index the full 256 by 256 map.
  ASSERT_EQ(map.size(), 65536u);
  // The map is stored as u * 256 + v, so the centre is byte 32639.
  const int centre = map[127 * 256 + 127];
  EXPECT_EQ(centre, 128);
  for (int u = 0; u < 256; ++u)
    for (int v = 0; v < 256; ++v) {
      const int value = map[size_t(u * 256 + v)];
      ASSERT_LE(value, centre) << u << "," << v;
      // Neighbours differ by little, and brightness never rises away from the centre.
      if (u > 0) {
        ASSERT_LE(std::abs(value - map[size_t((u - 1) * 256 + v)]), 6) << u << "," << v;
      }
      if (v > 0) {
        ASSERT_LE(std::abs(value - map[size_t(u * 256 + v - 1)]), 6) << u << "," << v;
      }
      // From row 128 on, a texel may not be brighter than the one in the row before it, and left
      // of column 127 it may not be brighter than the next one in its row.
      if (u > 127) {
        ASSERT_LE(value, map[size_t((u - 1) * 256 + v)]) << u << "," << v;
      }
      if (v < 127) {
        ASSERT_LE(value, map[size_t(u * 256 + v + 1)]) << u << "," << v;
      }
    }
  // Two generated sets are byte for byte the same.
  const std::string again = testkit::temp_dir("phongbump-again");
  // The generator writes a second set into a new folder. A byte that depended on time or on
  // uninitialised memory would be likely to differ between the two.
  const auto result = testkit::run_program(testkit::bin("datagen-phongbump"), again, {}, {again + "/set"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(testkit::read_file(again + "/set/PHONG.MAP"), map);
  EXPECT_EQ(testkit::read_file(again + "/set/TEXTURE.RAW"),
            testkit::read_file(testkit::data_set("phongbump") + "/TEXTURE.RAW"));
}

}  // namespace
