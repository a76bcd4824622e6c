// twirlix_core_test.cpp - the rotozoomer core without the host: the sine and
// cosine tables, the blend, texture loading and frames at chosen angles
// against texels worked out by hand.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "resume.h"
#include "testkit.h"
#include "twirlix.h"

using namespace twirlix;

namespace {

// Sine and cosine are fixed point with 16 fraction bits: 65536 stands for 1.0, so the sine of 30
// degrees, 0.5, is 32768.
struct TrigSample {
  int angle;
  int32_t sine, cosine;
};

// The samples pin the rounding as well as the shape. 65536 * sin(1) is about 1143.8 and the table
// holds 1143; at 359 it holds -1143, so fractions are cut toward zero in both signs. The cosine at
// 60 is 32767 while the sine at 30 is 32768, so neither table may be derived from the other by
// symmetry.
TEST(TwirlixTables, SamplesOfTheSixteenSixteenTables) {
  // State holds both textures, 65536 texels of four bytes each, so it lives on the heap rather
  // than the stack.
  auto state = std::make_unique<State>();
  build_trig_tables(*state);
  const int32_t* sin_table = state->sin_table;
  const int32_t* cos_table = state->cos_table;
  const TrigSample samples[] = {
      {0, 0, 65536},  {1, 1143, 65526}, {30, 32768, 56755}, {45, 46340, 46340},  {60, 56755, 32767},
      {90, 65536, 0}, {180, 0, -65536}, {270, -65536, 0},   {359, -1143, 65526},
  };
  for (const TrigSample& t : samples) {
    SCOPED_TRACE(t.angle);
    EXPECT_EQ(sin_table[t.angle], t.sine);
    EXPECT_EQ(cos_table[t.angle], t.cosine);
  }
}

struct BlendCase {
  uint32_t a, b, pixel;
};

// Each channel is cleared of its low two bits, halved, then added to the other layer's. In the
// last case red goes 0x12 to 0x10 to 0x08 and 0xAB to 0xA8 to 0x54, giving 0x5C. Two full channels
// give 0x7E + 0x7E = 0xFC, which cannot spill into the next channel.
TEST(TwirlixBlend, EveryChannelLosesTwoBitsAndIsHalvedWithoutCarry) {
  const BlendCase cases[] = {
      {0x00FFFFFF, 0x00FFFFFF, 0x00FCFCFC},  // the brightest pixel: no carry
      {0x00000000, 0x00000000, 0x00000000}, {0x00FF0000, 0x00000000, 0x007E0000},
      {0x00000000, 0x000000FF, 0x0000007E}, {0x00808080, 0x007F7F7F, 0x007E7E7E},  // 0x40 + 0x3E
      {0x00030303, 0x00030303, 0x00000000},                                        // the low two bits vanish
      {0x00040404, 0x00040404, 0x00040404}, {0x00123456, 0x00ABCDEF, 0x005C80A0},  // 0x08+0x54, 0x1A+0x66, 0x2A+0x76
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " + " << c.b);
    EXPECT_EQ(blend_texels(c.a, c.b), c.pixel);
    // The blend has to be symmetric, so each pair is also tried the other way round.
    EXPECT_EQ(blend_texels(c.b, c.a), c.pixel);
  }
}

// Every texel distinct, every channel a multiple of 4 so that the blend keeps
// it exactly (halved): a pixel names the two texels it came from.
uint32_t marked_texel(int index, int salt) {
  // The salt rotates the numbering, and the mask keeps it a permutation of the 65536 indices. With
  // different salts, the same index carries different marks in the two layers, so swapped layers
  // show up.
  const int i = (index + salt) & 0xFFFF;
  // The 16 index bits are split 6, 6 and 4 over blue, green and red, each starting at bit 2 of its
  // channel. Index 257 with salt 0 has low bits 1 and middle bits 4, which gives 0x00001004.
  return static_cast<uint32_t>(((i & 63) << 2) | (((i >> 6) & 63) << 10) | (((i >> 12) & 15) << 18));
}

// Each test gets a fresh fixture, so a test may overwrite the textures or the angle freely.
// Members are initialised in the order declared: state must precede the two texture pointers taken
// from it, and frame must precede target. The frame vector must not be resized, because target
// keeps a pointer to its storage.
class TwirlixFrame : public testing::Test {
 protected:
  void SetUp() override {
    // The tests here draw without calling start, so the tables have to be built by hand.
    build_trig_tables(*state);
    for (int i = 0; i < kTextureTexels; ++i) {
      texture_a[i] = marked_texel(i, 0);
      texture_b[i] = marked_texel(i, 12345);
    }
  }
  std::unique_ptr<State> state = std::make_unique<State>();
  uint32_t* texture_a = state->texture_a;
  uint32_t* texture_b = state->texture_b;
  std::vector<uint32_t> frame = std::vector<uint32_t>(kFramePixels);
  const Target target{frame.data(), kFrameWidth};
  // The loop's frame into `frame`, as bytes.
  std::function<std::vector<uint8_t>(State&)> frame_of = [this](State& s) {
    // The qualification is needed because the member named frame hides the function. The call also
    // advances the angle of the State passed in.
    twirlix::frame(s, target);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    // Returned as a copy, since every call draws into the same buffer and would overwrite the
    // previous result.
    return std::vector<uint8_t>(bytes, bytes + 4 * kFramePixels);
  };
};

// Both kernels take the State as const and the angle as an argument, so a draw neither reads its
// angle from the State nor moves it on.
struct Kernel {
  const char* name;
  void (*draw)(const State&, Target, int);
};
const Kernel kKernels[] = {{"draw_frame", draw_frame}, {"draw_frame_scalar", draw_frame_scalar}};

struct TexelCase {
  int angle, x, y;
  // u is the column and v the row, so the texel sits at v * 256 + u in the texture.
  int ua, va;  // texel of the first layer
  int ub, vb;  // texel of the second layer
};

// Worked out by hand from the tables: at 90 C = 0, S = 65536, so the first
// layer reads (u, v) = (-4y, 4x) and the second (-2y, -2x), each mod 256.
// Angles 1, 30, 200 and 359 exercise the shifts rounding toward minus infinity.
const TexelCase kTexelCases[] = {
    {90, 0, 0, 0, 0, 0, 0},
    {90, 1, 0, 0, 4, 0, 254},
    {90, 0, 1, 252, 0, 254, 0},
    {90, 100, 50, 56, 144, 156, 56},
    {90, 319, 199, 228, 252, 114, 130},
    {30, 1, 0, 0, 0, 0, 0},
    {30, 319, 199, 96, 150, 137, 13},
    {1, 319, 199, 21, 14, 244, 6},
    {359, 0, 199, 255, 242, 255, 249},
    {200, 319, 0, 154, 150, 50, 180},  // C and S both negative
    {200, 0, 199, 162, 255, 208, 127},
};

// For 90 degrees at (100, 50) the first layer reads u = -200 mod 256 = 56 and v = 400 mod 256 =
// 144. The second reads u = -100 mod 256 = 156 and v = -200 mod 256 = 56.
TEST_F(TwirlixFrame, PixelsShowTheHandComputedTexels) {
  for (const Kernel& k : kKernels) {
    for (const TexelCase& t : kTexelCases) {
      SCOPED_TRACE(testing::Message() << k.name << " angle " << t.angle << " at (" << t.x << ", " << t.y << ")");
      k.draw(*state, target, t.angle);
      const uint32_t expected = blend_texels(texture_a[t.va * 256 + t.ua], texture_b[t.vb * 256 + t.ub]);
      EXPECT_EQ(frame[t.y * kFrameWidth + t.x], expected);
    }
  }
}

TEST_F(TwirlixFrame, AtNinetyDegreesTheLayersStepFourAndMinusTwoTexels) {
  // The whole frame at 90, row by row, from the stepping alone.
  for (const Kernel& k : kKernels) {
    SCOPED_TRACE(k.name);
    k.draw(*state, target, 90);
    // Mismatches are counted and checked once per kernel, so a broken kernel yields one failure
    // instead of one for each pixel.
    int wrong = 0;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        // Masking a negative int with 255 wraps it into 0 to 255, just as the texture repeats: y =
        // 1 gives -4 & 255 = 252.
        const int ua = (-4 * y) & 255, va = (4 * x) & 255;
        const int ub = (-2 * y) & 255, vb = (-2 * x) & 255;
        const uint32_t expected = blend_texels(texture_a[va * 256 + ua], texture_b[vb * 256 + ub]);
        if (frame[y * kFrameWidth + x] != expected) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The sine is 0 at both angles while the cosine changes sign, so a kernel that let the cosine
// alone move the texel position would fail.
TEST_F(TwirlixFrame, WithoutSineEveryPixelBlendsTexelZeroOfBothLayers) {
  for (const Kernel& k : kKernels) {
    for (int angle : {0, 180}) {
      SCOPED_TRACE(testing::Message() << k.name << " angle " << angle);
      // The marker makes a pixel the kernel skipped count as wrong, and clears what the previous
      // kernel drew.
      std::fill(frame.begin(), frame.end(), 0xDEADBEEFu);
      k.draw(*state, target, angle);
      const uint32_t expected = blend_texels(texture_a[0], texture_b[0]);
      // Texel zero is 0 in the first layer and 0x000C00E4 in the second, so the blend is
      // 0x00060072. Were it 0, a frame merely cleared to black would pass.
      EXPECT_NE(expected, 0u);
      EXPECT_EQ(std::count(frame.begin(), frame.end(), expected), kFramePixels);
    }
  }
}

// With every texel white the position read no longer matters, so this isolates the blend inside
// each kernel. One expected value covers both claims: the top byte is 0 and no channel exceeds
// 0xFC.
TEST_F(TwirlixFrame, AlphaStaysZeroAndChannelsStayWithinFC) {
  for (int i = 0; i < kTextureTexels; ++i) {
    texture_a[i] = 0x00FFFFFF;
    texture_b[i] = 0x00FFFFFF;
  }
  for (const Kernel& k : kKernels) {
    for (int angle : {1, 45, 90, 200, 359}) {
      SCOPED_TRACE(testing::Message() << k.name << " angle " << angle);
      k.draw(*state, target, angle);
      EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x00FCFCFCu), kFramePixels);
    }
  }
}

// --- texture files --------------------------------------------------------

std::vector<uint8_t> picture_bytes(long size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The bytes depend only on their index, so a test can call this again to learn what a file
  // holds. The cast keeps the low byte: i = 300 gives 2100 + 100 = 2200, stored as 152.
  for (long i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + i / 3);
  return bytes;
}

TEST(TwirlixTexture, BytesBecomeRedGreenBlueTexelsInRowOrder) {
  const std::string dir = testkit::temp_dir("twirlix-tex");
  const std::string path = dir + "/texture.raw";
  std::vector<uint8_t> bytes = picture_bytes(kTextureFileBytes);
  bytes[0] = 0x12, bytes[1] = 0x34, bytes[2] = 0x56;
  // 257 is one row of 256 plus one column, which tells row order from column order.
  bytes[3 * 257] = 0xFF, bytes[3 * 257 + 1] = 0x00, bytes[3 * 257 + 2] = 0x80;  // texel (1, 1)
  testkit::write_file(path, bytes);
  // Static, because 65536 texels take 256 KB of stack otherwise.
  static uint32_t texture[kTextureTexels];
  long read = -1;
  ASSERT_EQ(load_texture(path.c_str(), texture, &read), TextureLoad::Ok);
  EXPECT_EQ(read, kTextureFileBytes);
  EXPECT_EQ(texture[0], 0x00123456u);
  EXPECT_EQ(texture[257], 0x00FF0080u);
  // The last texel shows that the conversion runs to the very end of the file.
  const size_t last = 3 * (kTextureTexels - 1);
  EXPECT_EQ(texture[kTextureTexels - 1],
            (uint32_t{bytes[last]} << 16) | (uint32_t{bytes[last + 1]} << 8) | bytes[last + 2]);
}

struct FileCase {
  const char* name;
  long size;  // -1: no file; -2: a folder of that name
  TextureLoad result;
  long bytes_read;
};

// A short file is still converted as far as its whole pixels go. One byte short means 196607
// bytes, or 65535 pixels and two stray bytes, so only the last texel keeps its old value. Bytes
// beyond the full size are neither stored nor counted.
TEST(TwirlixTexture, MissingShortAndOversizedFiles) {
  const FileCase cases[] = {
      {"missing", -1, TextureLoad::Missing, 0},
      {"a folder", -2, TextureLoad::Unreadable, 0},
      {"empty", 0, TextureLoad::Short, 0},
      {"one byte", 1, TextureLoad::Short, 1},
      {"one byte short", kTextureFileBytes - 1, TextureLoad::Short, kTextureFileBytes - 1},
      {"exact", kTextureFileBytes, TextureLoad::Ok, kTextureFileBytes},
      {"oversized", kTextureFileBytes + 1000, TextureLoad::Ok, kTextureFileBytes},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testkit::temp_dir("twirlix-tex");
    const std::string path = dir + "/texture1.raw";
    if (c.size >= 0) testkit::write_file(path, picture_bytes(c.size));
    if (c.size == -2) std::filesystem::create_directory(path);
    static uint32_t texture[kTextureTexels];
    // The static array survives from case to case, so it is refilled to tell untouched texels from
    // loaded ones.
    std::fill(std::begin(texture), std::end(texture), 0xABCDEFu);
    // Starts at a value no case expects, so the loader has to set it even when the file is
    // missing.
    long read = -1;
    EXPECT_EQ(load_texture(path.c_str(), texture, &read), c.result);
    EXPECT_EQ(read, c.bytes_read);
    // Whole pixels read are kept; the rest is untouched.
    const std::vector<uint8_t> bytes = picture_bytes(c.size < 0 ? 0 : c.size);
    const long whole = c.bytes_read / 3;
    // Checks both sides of the boundary between loaded and untouched, plus the two ends. An empty
    // file makes whole - 1 equal -1, and a full one makes whole equal 65536; the range check below
    // skips both.
    for (long i : {0L, whole - 1, whole, long{kTextureTexels} - 1}) {
      if (i < 0 || i >= kTextureTexels) continue;
      const uint32_t expected =
          i < whole ? (uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2]) : 0xABCDEFu;
      EXPECT_EQ(texture[i], expected) << "texel " << i;
    }
  }
}

TEST(TwirlixTexture, WhiteTexturesFromFilesGiveTheBrightestBlend) {
  const std::string dir = testkit::temp_dir("twirlix-tex");
  const std::vector<uint8_t> white(kTextureFileBytes, 0xFF);
  testkit::write_file(dir + "/texture.raw", white);
  testkit::write_file(dir + "/texture1.raw", white);
  auto state = std::make_unique<State>();
  // start also builds the trig tables, so the draw that follows needs no further preparation.
  ASSERT_EQ(start(*state, dir).load, TextureLoad::Ok);
  std::vector<uint32_t> frame(kFramePixels);
  draw_frame(*state, {frame.data(), kFrameWidth}, 77);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x00FCFCFCu), kFramePixels);
}

// The start reads texture.raw, then texture1.raw, and stops at the first
// that does not load, naming it.
TEST(TwirlixStart, StopsAtTheFirstTextureThatDoesNotLoad) {
  struct Case {
    const char* name;
    long size_a, size_b;  // -1: no file
    TextureLoad load;
    const char* file;
    long bytes_read;
  };
  // The byte count belongs to the last file tried, not to the sum: two whole files report 196608,
  // and a short second file reports only its own 10 bytes.
  const Case cases[] = {
      {"both whole", kTextureFileBytes, kTextureFileBytes, TextureLoad::Ok, "", kTextureFileBytes},
      {"first missing", -1, kTextureFileBytes, TextureLoad::Missing, kTextureAFile, 0},
      {"first short", 3000, kTextureFileBytes, TextureLoad::Short, kTextureAFile, 3000},
      {"second short", kTextureFileBytes, 10, TextureLoad::Short, kTextureBFile, 10},
      {"second missing", kTextureFileBytes, -1, TextureLoad::Missing, kTextureBFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testkit::temp_dir("twirlix-start");
    if (c.size_a >= 0) testkit::write_file(dir + "/texture.raw", picture_bytes(c.size_a));
    if (c.size_b >= 0) testkit::write_file(dir + "/texture1.raw", picture_bytes(c.size_b));
    auto state = std::make_unique<State>();
    // A leftover angle, so that the check for 0 below proves start resets it, even when a texture
    // fails to load.
    state->angle = 99;
    const StartResult r = start(*state, dir);
    EXPECT_EQ(r.load, c.load);
    EXPECT_EQ(std::string(r.file), c.file);
    EXPECT_EQ(r.bytes_read, c.bytes_read);
    if (c.load == TextureLoad::Missing) {
      EXPECT_EQ(r.error, ENOENT);
    }
    EXPECT_EQ(state->angle, 0);
    EXPECT_EQ(state->sin_table[90], 65536) << "the tables come first";
  }
}

// A target wider than the frame takes each row at its pitch and nothing
// beyond column 319.
TEST_F(TwirlixFrame, RowsGoToTheTargetAtItsPitch) {
  // The pitch counts pixels, not bytes. Each row has eight spare pixels, so a kernel storing eight
  // pixels too many at the end of a row would hit the marker.
  constexpr int kPitch = 328;
  for (const Kernel& k : kKernels) {
    for (int angle : {0, 77}) {
      SCOPED_TRACE(testing::Message() << k.name << " angle " << angle);
      // The tightly packed frame serves as the expected picture for the wide one.
      k.draw(*state, target, angle);
      std::vector<uint32_t> wide(kPitch * kFrameHeight, 0xDEADBEEFu);
      k.draw(*state, {wide.data(), kPitch}, angle);
      int wrong = 0;
      for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kPitch; ++x)
          wrong += wide[y * kPitch + x] != (x < kFrameWidth ? frame[y * kFrameWidth + x] : 0xDEADBEEFu);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The loop's frame turns by one degree before it draws; a State copied at
// frame N draws on as the run it came from.
TEST_F(TwirlixFrame, ACopyOfTheStateDrawsOnAsTheRunItCameFrom) {
  // The State starts at angle 0, so this call moves it to 1 and leaves that picture in frame for
  // the comparison.
  frame_of(*state);
  EXPECT_EQ(state->angle, 1) << "the first frame is drawn at 1";
  std::vector<uint32_t> at_one(kFramePixels);
  draw_frame(*state, {at_one.data(), kFrameWidth}, 1);
  EXPECT_TRUE(at_one == frame);
  // The call above moved the angle on, so it is put back before the longer run.
  state->angle = 0;
  EXPECT_EQ(testkit::first_frame_a_copy_draws_otherwise(*state, 355, 10, frame_of), 0) << "through 359 and round to 0";
}

// --- statistics -----------------------------------------------------------

struct StatsCase {
  int32_t frames;
  uint32_t elapsed;  // hundredths of a second
  const char* text;
};

// The rate is frames * 100 / elapsed, printed with six significant digits: 7 frames in 300
// hundredths give 2.33333. A zero elapsed time prints inf. The largest elapsed value would turn
// into -1 if read as signed, and the rate would come out as -100.
TEST(TwirlixStatistics, FrameCountAndRateInDefaultNotation) {
  const StatsCase cases[] = {
      {1, 0, "frames : 1\nfps    :inf\n"},  // the clock never moved
      {250, 0, "frames : 250\nfps    :inf\n"},
      {700, 1000, "frames : 700\nfps    :70\n"},
      {7, 300, "frames : 7\nfps    :2.33333\n"},
      {1000, 3, "frames : 1000\nfps    :33333.3\n"},
      {1234567, 100, "frames : 1234567\nfps    :1.23457e+06\n"},
      {2000000, 1, "frames : 2000000\nfps    :2e+08\n"},
      {1, 4294967295u, "frames : 1\nfps    :2.32831e-08\n"},  // elapsed is unsigned
      {3, 55, "frames : 3\nfps    :5.45455\n"},
  };
  for (const StatsCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::ostringstream out;
    print_statistics(out, c.frames, c.elapsed);
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
