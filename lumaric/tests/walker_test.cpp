// The triangle edge walker and the plain fillers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_palette.h"
#include "lumaric_walker.h"

using namespace lumaric;

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (x, y)

ScreenVertex vertex(int x, int y, int env_row = 0, int env_col = 0, int tex_row = 0, int tex_col = 0) {
  return {static_cast<int16_t>(x),       static_cast<int16_t>(y),       0,
          static_cast<int16_t>(tex_row), static_cast<int16_t>(tex_col), static_cast<int16_t>(env_row),
          static_cast<int16_t>(env_col)};
}

class Walker : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  void SetUp() override {
    std::memset(state.back_buffer, 0, kBlockBytes);
    std::memset(state.shade_map, 9, kBlockBytes);
  }
  Pixels coverage() {
    Pixels pixels;
    for (int i = 0; i < 64000; ++i) {
      if (state.back_buffer[i] != 0) pixels.insert({i % 320, i / 320});
    }
    return pixels;
  }
  Pixels shade_coverage(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    std::memset(state.back_buffer, 0, 64000);
    fill_shade(a, b, c, state.shade_map, state.back_buffer);
    return coverage();
  }
  // Rows y0..y1, each from x0(y) to x1(y) exclusive.
  template <typename F0, typename F1>
  static Pixels rows(int y0, int y1, F0 x0, F1 x1) {
    Pixels pixels;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0(y); x < x1(y); ++x) pixels.insert({x, y});
    }
    return pixels;
  }
};

TEST_F(Walker, RightAngledTriangleCoverageIsHalfOpen) {
  // (10,10) (20,10) (10,20): rows 10 to 19, row y from column 10 to 29 - y.
  Pixels expected = rows(
      10, 19, [](int) { return 10; }, [](int y) { return 30 - y; });
  EXPECT_EQ(expected.size(), 55u);
  // The vertex order does not matter.
  const ScreenVertex p = vertex(10, 10), q = vertex(20, 10), r = vertex(10, 20);
  const ScreenVertex orders[][3] = {{p, q, r}, {q, r, p}, {r, p, q}, {p, r, q}, {r, q, p}, {q, p, r}};
  for (const auto& o : orders) EXPECT_EQ(shade_coverage(o[0], o[1], o[2]), expected);
}

TEST_F(Walker, DegenerateTrianglesDrawNothing) {
  struct Case {
    const char* what;
    ScreenVertex a, b, c;
  } cases[] = {
      {"one row (H = 0)", vertex(10, 50), vertex(200, 50), vertex(100, 50)},
      {"middle on the long edge (W = 0)", vertex(10, 10), vertex(15, 15), vertex(20, 20)},
      {"one column", vertex(30, 10), vertex(30, 40), vertex(30, 90)},
  };
  for (const auto& c : cases) EXPECT_TRUE(shade_coverage(c.a, c.b, c.c).empty()) << c.what;
}

TEST_F(Walker, FlatTopAndFlatBottom) {
  // Flat top: the two-edge side skips its flat first edge.
  Pixels top = shade_coverage(vertex(10, 10), vertex(20, 10), vertex(15, 20));
  // Left edge 10 -> 15 (x step 32/64), right 20 -> 15 (x step -32/64).
  Pixels expected_top = rows(
      10, 19, [](int y) { return (640 + (y - 10) * 32) >> 6; }, [](int y) { return (1280 - (y - 10) * 32) >> 6; });
  EXPECT_EQ(top, expected_top);
  // Flat bottom: ends when the one-edge side runs out, the bottom row undrawn.
  Pixels bottom = shade_coverage(vertex(15, 10), vertex(5, 20), vertex(25, 20));
  Pixels expected_bottom = rows(
      10, 19, [](int y) { return (960 - (y - 10) * 64) >> 6; }, [](int y) { return (960 + (y - 10) * 64) >> 6; });
  EXPECT_EQ(bottom, expected_bottom);
}

TEST_F(Walker, SpanWidthIsLimitedToOnePixel) {
  struct Case {
    ScreenVertex middle;
    int w;
  } cases[] = {
      {vertex(15, 16), 64},   // W = -320 + 10 * 38 = 60
      {vertex(16, 16), -64},  // W = -384 + 380 = -4
      {vertex(15, 14), -70},  // W = -320 + 250, outside the limit
  };
  for (const auto& c : cases) {
    TriangleSetup tri;
    ScreenVertex top = vertex(10, 10, 0, 0), bottom = vertex(20, 20, 0, 0);
    ScreenVertex middle = c.middle;
    middle.env_col = 100;
    EdgeWalker walker;
    ASSERT_TRUE(setup_triangle(top, middle, bottom, tri, walker));
    EXPECT_EQ(tri.w, c.w);
    // The gradient is taken over the limited width: (0 - 100) * 2^14 / W.
    EXPECT_EQ(tri.across[kEnvCol], static_cast<int16_t>(-100 * 16384 / c.w));
  }
}

TEST_F(Walker, AttributesStepAlongTheLeftEdgeAndAcrossTheSpan) {
  // Across: env_col 0 at the left edge to 100 at (20,10): 10.0 per pixel.
  // Down the left edge: env_row 0 to 200 over 10 rows: 20.0 per row.
  ScreenVertex a = vertex(10, 10, 0, 0), b = vertex(20, 10, 0, 100), c = vertex(10, 20, 200, 0);
  for (int i = 0; i < 65536; ++i) state.shade_map[i] = static_cast<uint8_t>(i & 0xFF);  // = column
  fill_shade(a, b, c, state.shade_map, state.back_buffer);
  for (int y = 10; y < 20; ++y) {
    for (int x = 10; x < 30 - y; ++x) ASSERT_EQ(state.back_buffer[y * 320 + x], (x - 10) * 10) << x << "," << y;
  }
  std::memset(state.back_buffer, 0, 64000);
  for (int i = 0; i < 65536; ++i) state.shade_map[i] = static_cast<uint8_t>(i >> 8);  // = row
  fill_shade(a, b, c, state.shade_map, state.back_buffer);
  for (int y = 10; y < 20; ++y) {
    for (int x = 10; x < 30 - y; ++x) ASSERT_EQ(state.back_buffer[y * 320 + x], (y - 10) * 20) << x << "," << y;
  }
}

TEST_F(Walker, TextureCoordinatesWrapAndLightSelectsTheTableRow) {
  // tex_col 250 at the left edge, 2.0 per pixel: 250, 252, 254, 0, 2, ...
  for (int r = 0; r < 256; ++r) {
    for (int col = 0; col < 256; ++col) state.texture_map[r * 256 + col] = static_cast<uint8_t>(col % 32);
  }
  std::memset(state.shade_map, 5, kBlockBytes);  // light level 5 everywhere
  uint8_t saved[kColourSamples];
  std::memcpy(saved, state.colour_table, kColourSamples);
  for (int i = 0; i < kColourSamples; ++i)
    state.colour_table[i] = static_cast<uint8_t>((i % 128 == 5) ? 100 + i / 128 : 0);
  ScreenVertex a = vertex(10, 10, 0, 0, 0, 250), b = vertex(20, 10, 0, 0, 0, 270), c = vertex(10, 20, 0, 0, 0, 250);
  fill_texture_lit(a, b, c, state.shade_map, state.texture_map, state.colour_table, state.back_buffer);
  for (int x = 10; x < 20; ++x)
    EXPECT_EQ(state.back_buffer[10 * 320 + x], 100 + ((250 + 2 * (x - 10)) % 256) % 32) << x;
  std::memcpy(state.colour_table, saved, kColourSamples);
}

TEST_F(Walker, OffScreenGeometryIsClippedToTheScreen) {
  std::memset(state.back_buffer + 64000, 0xAB, kBlockBytes - 64000);
  struct Case {
    ScreenVertex a, b, c;
  } cases[] = {
      {vertex(-150, -100), vertex(-150, 300), vertex(340, 100)},     // covers both left corners
      {vertex(300, 190), vertex(300, 260), vertex(360, 190)},        // bottom-right corner
      {vertex(-40, 10), vertex(-40, 50), vertex(15, 10)},            // left edge
      {vertex(-32768, -32768), vertex(32767, 0), vertex(0, 32767)},  // wraps everywhere
  };
  for (const auto& c : cases) {
    std::memset(state.back_buffer, 0, 64000);
    fill_shade(c.a, c.b, c.c, state.shade_map, state.back_buffer);
    for (std::size_t i = 64000; i < kBlockBytes; ++i) ASSERT_EQ(state.back_buffer[i], 0xAB);
  }
  // The big triangle reaches both left corners.
  std::memset(state.back_buffer, 0, 64000);
  fill_shade(cases[0].a, cases[0].b, cases[0].c, state.shade_map, state.back_buffer);
  EXPECT_EQ(state.back_buffer[0], 9);
  EXPECT_EQ(state.back_buffer[199 * 320], 9);
  // The left-edge triangle: a clipped span draws exactly its on-screen part.
  std::memset(state.back_buffer, 0, 64000);
  fill_shade(cases[2].a, cases[2].b, cases[2].c, state.shade_map, state.back_buffer);
  Pixels expected = rows(
      10, 49, [](int) { return 0; }, [](int y) { return (960 - (y - 10) * 88) >> 6; });
  EXPECT_EQ(coverage(), expected);
}

TEST_F(Walker, ClippedSpanKeepsTheAttributesOfTheUnclippedOne) {
  // The same triangle shifted 18 pixels off the left edge draws, on screen, the
  // columns the unshifted one draws 18 pixels further right.
  for (int i = 0; i < 65536; ++i) state.shade_map[i] = static_cast<uint8_t>(i & 0xFF);
  ScreenVertex a = vertex(10, 10, 0, 0), b = vertex(40, 10, 0, 150), c = vertex(10, 30, 0, 0);
  fill_shade(a, b, c, state.shade_map, state.back_buffer);
  static uint8_t unshifted[64000];
  std::memcpy(unshifted, state.back_buffer, 64000);
  std::memset(state.back_buffer, 0, 64000);
  a.x = static_cast<int16_t>(a.x - 18);
  b.x = static_cast<int16_t>(b.x - 18);
  c.x = static_cast<int16_t>(c.x - 18);
  fill_shade(a, b, c, state.shade_map, state.back_buffer);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x)
      ASSERT_EQ(state.back_buffer[y * 320 + x], unshifted[y * 320 + x + 18]) << x << "," << y;
  }
}

}  // namespace
