// render_test.cpp - the two render rules, run with every kernel this machine has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bumpmap.h"
#include "light.h"
#include "phong.h"

using namespace bumpmap;

namespace {

constexpr int kW = kScreenWidth;

// The program's buffers, owned by the test and handed to the render rules
// with the kernel under test.
class RenderRule : public ::testing::TestWithParam<BumpKernel> {
 protected:
  std::vector<uint8_t> heights = std::vector<uint8_t>(kScreenBytes, 0);
  std::vector<uint8_t> picture = std::vector<uint8_t>(kScreenBytes, 0);
  std::vector<uint8_t> map = std::vector<uint8_t>(kLightMapBytes, 0);

  void SetUp() override {
    if (!bump_kernel_available(GetParam())) GTEST_SKIP() << "kernel not available here";
  }
  void render_phong(int16_t lx, int16_t ly) {
    bumpmap::render_phong(heights.data(), map.data(), {picture.data(), kW}, lx, ly, GetParam());
  }
  void render_light(int16_t lx, int16_t ly) {
    bumpmap::render_light(heights.data(), {picture.data(), kW}, lx, ly, GetParam());
  }
  uint8_t& h(int x, int y) { return heights[size_t(y * kW + x)]; }
  uint8_t pixel(int x, int y) const { return picture[size_t(y * kW + x)]; }
  uint8_t& texel(int u, int v) { return map[size_t(u * 256 + v)]; }
};

bool inner(int x, int y) { return x >= 1 && x <= 318 && y >= 1 && y <= 198; }

using PhongRule = RenderRule;
using LightRule = RenderRule;

TEST_P(PhongRule, FlatPictureShowsTheLightMapItself) {
  // Every texel lit, the centre and the two far corners marked.
  for (auto& t : map) t = 1;
  texel(127, 127) = 200;
  texel(0, 0) = 201;
  texel(255, 255) = 202;
  struct Light {
    int16_t lx, ly;
  };
  for (const Light light : {Light{160, 100}, Light{70, 10}, Light{250, 190}, Light{130, 60}, Light{-100, 300}}) {
    for (auto& hv : heights) hv = 93;
    render_phong(light.lx, light.ly);
    // The map's (127, 127) sits at (lx, ly + 1); the lit rectangle runs from
    // 127 left of it to 128 right of it, and likewise vertically.
    for (int y = 1; y <= 198; ++y) {
      for (int x = 1; x <= 318; ++x) {
        const int u = x - light.lx + 127, v = y - 1 - light.ly + 127;
        const bool lit = u >= 0 && u <= 255 && v >= 0 && v <= 255;
        int expected = lit ? 1 : 0;
        if (u == 127 && v == 127) expected = 200;
        if (u == 0 && v == 0) expected = 201;
        if (u == 255 && v == 255) expected = 202;
        ASSERT_EQ(pixel(x, y), expected) << "light " << light.lx << "," << light.ly << " at " << x << "," << y;
      }
    }
  }
}

TEST_P(PhongRule, FirstFrameCentreFallsOnPixel160x101) {
  texel(127, 127) = 77;
  for (auto& hv : heights) hv = 0;
  render_phong(160, 100);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(pixel(x, y), (x == 160 && y == 101) ? 77 : 0) << x << "," << y;
}

// nx and ny from one neighbour pair: floor of half the difference plus 127,
// mod 256. The light map is coded with u (or v) so the pixel shows nx (or ny).
TEST_P(PhongRule, SlopeTermsHalveDownwardAndWrap) {
  struct Slope {
    int first, second, term;  // left/right or above/below
  };
  const Slope slopes[] = {
      {0, 255, 255},  // -255 halves to -128: the mod-256 wrap of -1
      {255, 0, 254}, {0, 1, 126}, {1, 0, 127}, {3, 10, 123}, {10, 3, 130}, {40, 40, 127}, {0, 254, 0},
  };
  const int x = 100, y = 100;
  for (const Slope& s : slopes) {
    for (bool across : {true, false}) {
      for (auto& hv : heights) hv = 50;
      if (across) {
        h(x - 1, y) = uint8_t(s.first);
        h(x + 1, y) = uint8_t(s.second);
      } else {
        h(x, y - 1) = uint8_t(s.first);
        h(x, y + 1) = uint8_t(s.second);
      }
      for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) texel(u, v) = uint8_t(across ? u : v);
      // tx = 0 and ty = 0 at the pixel, so u = nx and v = ny.
      render_phong(int16_t(x), int16_t(y - 1));
      EXPECT_EQ(pixel(x, y), s.term) << (across ? "nx" : "ny") << " of " << s.first << "," << s.second;
    }
  }
}

TEST_P(PhongRule, OffsetsOutsideTheMapAreBlack) {
  for (auto& t : map) t = 9;
  // A wall one pixel wide: the slopes on both sides of it push u past 255
  // where a flat picture would still be lit.
  for (auto& hv : heights) hv = 0;
  for (int yy = 1; yy <= 198; ++yy) h(200, yy) = 255;  // column 199 sees left - right = -255
  render_phong(70, 100);
  // Pixel 199: tx = 129, nx = 255 (wrap): u = 384, black. Pixel 198: flat, u = 255, lit.
  EXPECT_EQ(pixel(198, 100), 9);
  EXPECT_EQ(pixel(199, 100), 0);
  // Pixel 201: left - right = 255, nx = 254, tx = 131: u = 385, black.
  EXPECT_EQ(pixel(201, 100), 0);
  // Far left on the flat part: u = 1 - 70 + 127 = 58, lit.
  EXPECT_EQ(pixel(1, 100), 9);
}

TEST_P(LightRule, FlatPictureIsAPyramidUnderTheLight) {
  struct Sample {
    int tx, ty, value;
  };
  const Sample samples[] = {
      {0, 0, 85},   {1, 0, 84},    {0, -1, 84},   {64, 0, 42},    {10, 20, 66},   {-10, -20, 66},
      {127, 0, 0},  {0, 127, 0},   {126, 0, 1},   {-126, -30, 1}, {-126, -40, 0}, {128, 5, 0},
      {-128, 0, 0}, {150, -60, 0}, {100, 100, 4}, {-120, 0, 5},
  };
  for (auto& hv : heights) hv = 200;
  const int16_t lx = 160, ly = 60;
  render_light(lx, ly);
  for (const Sample& s : samples) {
    const int x = lx + s.tx, y = ly + 1 + s.ty;
    ASSERT_TRUE(inner(x, y));
    EXPECT_EQ(pixel(x, y), s.value) << "tx " << s.tx << " ty " << s.ty;
  }
}

TEST_P(LightRule, FlatPictureLitAreaIsTheSquareAroundTheLight) {
  for (auto& hv : heights) hv = 17;
  struct Light {
    int16_t lx, ly;
  };
  for (const Light light : {Light{160, 100}, Light{32, -28}, Light{288, 228}, Light{100, 50}}) {
    render_light(light.lx, light.ly);
    int max_value = 0;
    for (int y = 1; y <= 198; ++y) {
      for (int x = 1; x <= 318; ++x) {
        const int tx = x - light.lx, ty = y - 1 - light.ly;
        const int expected = (std::max(0, 128 - std::abs(tx)) * std::max(0, 128 - std::abs(ty))) / 192;
        ASSERT_EQ(pixel(x, y), expected) << light.lx << "," << light.ly << " at " << x << "," << y;
        max_value = std::max<int>(max_value, pixel(x, y));
      }
    }
    EXPECT_LE(max_value, 85);
  }
}

TEST_P(LightRule, SlopesEqualToTheOffsetsGiveTheMaximum) {
  struct Case {
    int x, y;
    int16_t lx, ly;
  };
  // tx and ty reach far beyond the lit square; the slopes bring the light back.
  const Case cases[] = {
      {50, 60, 100, 100}, {300, 20, 60, 150}, {10, 190, 255, -40}, {160, 101, 160, 100}, {200, 150, 0, 0},
  };
  for (const Case& c : cases) {
    const int tx = c.x - c.lx, ty = c.y - 1 - c.ly;
    ASSERT_LE(std::abs(tx), 255);
    ASSERT_LE(std::abs(ty), 255);
    for (auto& hv : heights) hv = 0;
    // dx = right - left = tx, dy = below - above = ty.
    h(c.x + 1, c.y) = uint8_t(std::max(tx, 0));
    h(c.x - 1, c.y) = uint8_t(std::max(-tx, 0));
    h(c.x, c.y + 1) = uint8_t(std::max(ty, 0));
    h(c.x, c.y - 1) = uint8_t(std::max(-ty, 0));
    render_light(c.lx, c.ly);
    EXPECT_EQ(pixel(c.x, c.y), 85) << c.x << "," << c.y;
  }
}

TEST_P(LightRule, SlopeSignsAreRightMinusLeftAndBelowMinusAbove) {
  // With the light 40 to the left of the pixel (tx = 40), a rise to the right
  // (dx = 40) cancels it and a rise to the left doubles it.
  for (auto& hv : heights) hv = 0;
  h(121, 100) = 40;
  render_light(80, 99);
  EXPECT_EQ(pixel(120, 100), 85);
  for (auto& hv : heights) hv = 0;
  h(119, 100) = 40;
  render_light(80, 99);
  EXPECT_EQ(pixel(120, 100), (128 - 80) * 128 / 192);
  for (auto& hv : heights) hv = 0;
  h(120, 101) = 40;
  render_light(120, 59);
  EXPECT_EQ(pixel(120, 100), 85);
  for (auto& hv : heights) hv = 0;
  h(120, 99) = 40;
  render_light(120, 59);
  EXPECT_EQ(pixel(120, 100), (128 - 80) * 128 / 192);
}

// Both renderers write every inner pixel and leave the one-pixel frame alone.
TEST_P(RenderRule, WritesTheInnerPixelsOnly) {
  uint32_t seed = 12345;
  for (auto& hv : heights) hv = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  for (auto& t : map) t = uint8_t(1 + ((seed = seed * 1103515245u + 12345u) >> 24) % 200);
  for (int which = 0; which < 2; ++which) {
    for (auto& p : picture) p = 0xEE;
    if (which == 0) render_phong(160, 100);
    else render_light(160, 100);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (inner(x, y)) ASSERT_NE(pixel(x, y), 0xEE) << which << ": " << x << "," << y << " not written";
        else ASSERT_EQ(pixel(x, y), 0xEE) << which << ": " << x << "," << y << " written";
      }
    }
  }
}

const auto kKernels = ::testing::Values(BumpKernel::scalar, BumpKernel::sse2, BumpKernel::avx2);
std::string kernel_name(const ::testing::TestParamInfo<BumpKernel>& info) {
  switch (info.param) {
    case BumpKernel::scalar: return "scalar";
    case BumpKernel::sse2: return "sse2";
    default: return "avx2";
  }
}
INSTANTIATE_TEST_SUITE_P(Kernels, PhongRule, kKernels, kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, LightRule, kKernels, kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, RenderRule, kKernels, kernel_name);

}  // namespace
