// The bump-mapped fillers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "lumaric_bump.h"
#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_walker.h"

using namespace lumaric;

namespace {

ScreenVertex vertex(int x, int y, int env_row, int env_col, int tex_row, int tex_col) {
  return {static_cast<int16_t>(x),       static_cast<int16_t>(y),       0,
          static_cast<int16_t>(tex_row), static_cast<int16_t>(tex_col), static_cast<int16_t>(env_row),
          static_cast<int16_t>(env_col)};
}

class Bumped : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  static uint8_t plain[64000];
  void SetUp() override {
    auto pal = lumtest::texture_palette_file();
    std::memcpy(state.texture_palette, pal.data(), sizeof state.texture_palette);
    build_colour_samples(state);
    median_cut(state);
    auto tex = lumtest::texture_picture();
    std::memcpy(state.texture_map, tex.data(), kBlockBytes);
    std::memset(state.back_buffer, 0, kBlockBytes);
  }
  // A random triangle on the screen with attributes in their ranges.
  static void random_triangle(std::mt19937& rng, ScreenVertex v[3]) {
    std::uniform_int_distribution<int> x(0, 319), y(0, 199), env(0, 244), tex(0, 255), span(-40, 40);
    int cx = x(rng), cy = y(rng);
    for (int k = 0; k < 3; ++k) {
      v[k] = vertex(std::clamp(cx + span(rng), 0, 319), std::clamp(cy + span(rng), 0, 199), env(rng), env(rng),
                    tex(rng), tex(rng));
    }
  }
};
uint8_t Bumped::plain[64000];

TEST_F(Bumped, EqualHeightsDrawWhatThePlainFillersDraw) {
  std::memset(state.bump_map, 77, kBlockBytes);
  std::mt19937 rng(3);
  int compared = 0;
  for (int look = 0; look < 2; ++look) {
    if (look == 0) compute_highlight_map(state);
    else compute_light_map(state);
    for (int n = 0; n < 400; ++n) {
      ScreenVertex v[3];
      random_triangle(rng, v);
      DownGradients down;
      if (!setup_down_gradients(v[0], v[1], v[2], down)) continue;  // Hy = 0 draws nothing
      std::memset(state.back_buffer, 0, 64000);
      if (look == 0) fill_shade(v[0], v[1], v[2], state.shade_map, state.back_buffer);
      else
        fill_texture_lit(v[0], v[1], v[2], state.shade_map, state.texture_map, state.colour_table, state.back_buffer);
      std::memcpy(plain, state.back_buffer, 64000);
      std::memset(state.back_buffer, 0, 64000);
      if (look == 0) fill_shade_bumped(v[0], v[1], v[2], state.shade_map, state.bump_map, state.back_buffer);
      else
        fill_texture_bumped(v[0], v[1], v[2], state.shade_map, state.texture_map, state.bump_map, state.colour_table,
                            state.back_buffer);
      ASSERT_EQ(std::memcmp(plain, state.back_buffer, 64000), 0) << "look " << look << " triangle " << n;
      ++compared;
    }
  }
  EXPECT_GT(compared, 600);
}

TEST_F(Bumped, SliverWithZeroHyDrawsNothingWhereThePlainFillerDraws) {
  // Search small triangles for one whose W is not 0 but whose Hy truncates to 0.
  std::memset(state.bump_map, 0, kBlockBytes);
  std::memset(state.shade_map, 9, kBlockBytes);
  bool found = false;
  for (int bx = 1; bx < 30 && !found; ++bx) {
    for (int by = 1; by < 30 && !found; ++by) {
      for (int cx = bx + 1; cx < 40 && !found; ++cx) {
        for (int cy = by + 1; cy < 40 && !found; ++cy) {
          ScreenVertex a = vertex(10, 10, 0, 0, 0, 0), b = vertex(10 + bx, 10 + by, 0, 0, 0, 0),
                       c = vertex(10 + cx, 10 + cy, 0, 0, 0, 0);
          DownGradients down;
          if (setup_down_gradients(a, b, c, down)) continue;
          std::memset(state.back_buffer, 0, 64000);
          fill_shade(a, b, c, state.shade_map, state.back_buffer);
          bool plain_drew = std::memchr(state.back_buffer, 9, 64000) != nullptr;
          if (!plain_drew) continue;
          found = true;
          std::memset(state.back_buffer, 0, 64000);
          fill_shade_bumped(a, b, c, state.shade_map, state.bump_map, state.back_buffer);
          EXPECT_EQ(std::memchr(state.back_buffer, 9, 64000), nullptr);
        }
      }
    }
  }
  EXPECT_TRUE(found);
}

// A triangle whose tex_col grows 1.0 per pixel to the right from 120 and
// whose tex_row grows 1.0 per row; shade coordinates 100 everywhere.
struct ReliefCase {
  ScreenVertex a, b, c;
};
ReliefCase relief_triangle(int tex_col) {
  return {vertex(10, 10, 100, 100, 0, tex_col), vertex(30, 10, 100, 100, 0, tex_col + 20),
          vertex(10, 30, 100, 100, 20, tex_col)};
}

TEST_F(Bumped, SteepStepGivesIndexZeroWhereThePushLeavesTheMap) {
  // Height 255 from texture column 128 on: at tex_col 127 and 128 the right
  // height minus the left one is 255, and 255 + 100 is past the map.
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) state.bump_map[r * 256 + c] = c >= 128 ? 255 : 0;
  }
  std::memset(state.shade_map, 200, kBlockBytes);
  ReliefCase t = relief_triangle(120);
  fill_shade_bumped(t.a, t.b, t.c, state.shade_map, state.bump_map, state.back_buffer);
  for (int x = 10; x < 20; ++x) EXPECT_EQ(state.back_buffer[10 * 320 + x], (x == 17 || x == 18) ? 0 : 200) << x;
  // The texture look gets cut_palette entry 0 there, the lit texel elsewhere.
  compute_light_map(state);
  std::memset(state.back_buffer, 0, 64000);
  fill_texture_bumped(t.a, t.b, t.c, state.shade_map, state.texture_map, state.bump_map, state.colour_table,
                      state.back_buffer);
  for (int x = 10; x < 20; ++x) {
    int texel = state.texture_map[0 * 256 + 120 + (x - 10)];
    int expected = (x == 17 || x == 18) ? 0 : state.colour_table[texel * 128 + state.shade_map[100 * 256 + 100]];
    EXPECT_EQ(state.back_buffer[10 * 320 + x], expected) << x;
  }
}

TEST_F(Bumped, HeightSamplesWrapAtTextureColumn255) {
  // Only column 0 is high: tex_col 255 sees it on its right (256 wraps to 0),
  // tex_col 1 on its left.
  std::memset(state.bump_map, 0, kBlockBytes);
  for (int r = 0; r < 256; ++r) state.bump_map[r * 256] = 255;
  std::memset(state.shade_map, 200, kBlockBytes);
  ReliefCase t = relief_triangle(250);
  fill_shade_bumped(t.a, t.b, t.c, state.shade_map, state.bump_map, state.back_buffer);
  for (int x = 10; x < 20; ++x) {
    int tex_col = (250 + (x - 10)) % 256;
    EXPECT_EQ(state.back_buffer[10 * 320 + x], (tex_col == 255 || tex_col == 1) ? 0 : 200) << x;
  }
}

TEST_F(Bumped, DownGradientsFollowTheTextureRows) {
  ReliefCase t = relief_triangle(120);
  DownGradients down;
  ASSERT_TRUE(setup_down_gradients(t.a, t.b, t.c, down));
  EXPECT_EQ(down.tex_row, 256);  // 1.0 texture row per pixel down
  EXPECT_EQ(down.tex_col, 0);
  // A relief that rises along texture rows pushes the column coordinate.
  for (int r = 0; r < 256; ++r) std::memset(state.bump_map + r * 256, r < 5 ? 0 : 40, 256);
  for (int i = 0; i < 65536; ++i) state.shade_map[i] = static_cast<uint8_t>(i & 0xFF);  // = column
  fill_shade_bumped(t.a, t.b, t.c, state.shade_map, state.bump_map, state.back_buffer);
  // Row y reads texture row y - 10: rows 4 and 5 straddle the rise, and row 0
  // looks above into row 255 (high), which pushes the other way.
  for (int y = 10; y < 20; ++y) {
    int tex_row = y - 10;
    int expected = 100 + ((tex_row == 4 || tex_row == 5) ? 40 : 0) - (tex_row == 0 ? 40 : 0);
    EXPECT_EQ(state.back_buffer[y * 320 + 10], expected) << y;
  }
}

}  // namespace
