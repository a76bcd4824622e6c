// The program's fillers against the straightforward reference fillers: the
// same buffers, bit for bit, over whole shows' worth of frames on several
// models and over random triangles on and off the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "lumaric_bump.h"
#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_reference.h"
#include "lumaric_transform.h"
#include "lumaric_walker.h"
#include "testkit.h"

using namespace lumaric;

namespace {

uint8_t program_frame[64000];

// Renders frames of all six looks both ways and compares them.
void compare_frames(State& state, int frames, int step_a, int step_b) {
  for (int which = 0; which < 3; ++which) {
    enter_look(state, static_cast<Look>(which));
    for (int bump = 0; bump < 2; ++bump) {
      state.bump_on = bump;
      for (int n = 0; n < frames; ++n) {
        state.angle_a = static_cast<int16_t>((127 + step_a * n) % 512);
        state.angle_b = static_cast<int16_t>((20 + step_b * n) % 512);
        copy_screen(state.backdrop, state.back_buffer);
        state.current_rect = kWholeScreen;
        render_frame(state);
        std::memcpy(program_frame, state.back_buffer, 64000);
        UpdateRect program_rect = state.previous_rect;
        copy_screen(state.backdrop, state.back_buffer);
        state.current_rect = kWholeScreen;
        lumaric_reference::render_frame(state);
        ASSERT_EQ(std::memcmp(program_frame, state.back_buffer, 64000), 0)
            << "look " << which << " bump " << bump << " frame " << n;
        ASSERT_EQ(std::memcmp(&program_rect, &state.previous_rect, sizeof program_rect), 0);
      }
    }
  }
}

int bin_reports = 0;

class ReferenceFrames : public ::testing::Test {
 protected:
  std::unique_ptr<State> state;
  // A State started from the folder, its facets outside the bins counted.
  void start_from(const std::string& dir) {
    state = lumtest::started_state(dir);
    bin_reports = 0;
    state->bin_range_hook = [](int, int) { ++bin_reports; };
  }
};

TEST_F(ReferenceFrames, SmallBall) {
  start_from(lumtest::write_small_data_set(lumtest::ball_mesh(16, 24)));
  compare_frames(*state, 256, 2, 5);
}

TEST_F(ReferenceFrames, LargeBallPartlyOffTheScreen) {
  // Radius 30000 reaches past the screen on every side and past the bins.
  lumtest::MeshFiles mesh = lumtest::ball_mesh(10, 16, 30000);
  for (auto& f : mesh.facets) std::swap(f[1], f[2]);  // inside out: the far side is drawn too
  start_from(lumtest::write_small_data_set(mesh));
  compare_frames(*state, 64, 37, 91);
  EXPECT_GT(bin_reports, 0);
}

TEST_F(ReferenceFrames, GeneratedMask) {
  start_from(testkit::data_set("lumaric"));
  compare_frames(*state, 512, 2, 5);
}

TEST(ReferenceTriangles, RandomVerticesOnAndOffTheScreen) {
  auto owned = lumtest::started_state(lumtest::write_small_data_set(lumtest::ball_mesh(6, 8)));
  State& highlit = *owned;
  for (int i = 0; i < 65535; ++i) highlit.bump_map[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  static uint8_t program[kBlockBytes];
  compute_highlight_map(highlit);
  // The texture fillers read a light map, the shade fillers a highlight map.
  auto lit = std::make_unique<State>(highlit);
  compute_light_map(*lit);
  std::mt19937 rng(17);
  // Triangles over the whole 16-bit range walk tens of thousands of rows in
  // the reference: a few of those.
  struct Range {
    int coordinate, attribute, triangles;
  } ranges[] = {{320, 256, 3000}, {700, 256, 1000}, {32768, 32768, 30}};
  const lumaric_reference::Filler fillers[] = {lumaric_reference::kShade, lumaric_reference::kShadeBumped,
                                               lumaric_reference::kTextureLit, lumaric_reference::kTextureBumped};
  int drawn = 0;
  for (const auto& range : ranges) {
    std::uniform_int_distribution<int> coordinate(-range.coordinate, range.coordinate - 1);
    std::uniform_int_distribution<int> attribute(range.attribute == 256 ? 0 : -range.attribute, range.attribute - 1);
    for (int n = 0; n < range.triangles; ++n) {
      ScreenVertex v[3];
      for (auto& s : v) {
        s = {static_cast<int16_t>(coordinate(rng) / 2 + 160),
             static_cast<int16_t>(coordinate(rng) / 2 + 100),
             0,
             static_cast<int16_t>(attribute(rng)),
             static_cast<int16_t>(attribute(rng)),
             static_cast<int16_t>(attribute(rng)),
             static_cast<int16_t>(attribute(rng))};
      }
      for (auto filler : fillers) {
        bool texture = filler == lumaric_reference::kTextureLit || filler == lumaric_reference::kTextureBumped;
        State& state = texture ? *lit : highlit;
        std::memset(state.back_buffer, 0, kBlockBytes);
        switch (filler) {
          case lumaric_reference::kShade: fill_shade(v[0], v[1], v[2], state.shade_map, state.back_buffer); break;
          case lumaric_reference::kShadeBumped:
            fill_shade_bumped(v[0], v[1], v[2], state.shade_map, state.bump_map, state.back_buffer);
            break;
          case lumaric_reference::kTextureLit:
            fill_texture_lit(v[0], v[1], v[2], state.shade_map, state.texture_map, state.colour_table,
                             state.back_buffer);
            break;
          case lumaric_reference::kTextureBumped:
            fill_texture_bumped(v[0], v[1], v[2], state.shade_map, state.texture_map, state.bump_map,
                                state.colour_table, state.back_buffer);
            break;
        }
        std::memcpy(program, state.back_buffer, kBlockBytes);
        drawn += std::count(program, program + 64000, 0) < 64000;
        std::memset(state.back_buffer, 0, kBlockBytes);
        lumaric_reference::fill(state, filler, v[0], v[1], v[2]);
        ASSERT_EQ(std::memcmp(program, state.back_buffer, kBlockBytes), 0) << "filler " << filler << " triangle " << n;
      }
    }
  }
  EXPECT_GT(drawn, 1000);
}

// The bumped fillers keep the left and right heights of a span in a sliding
// window and the walker steps only the attributes a rule reads: spans of one
// and two pixels, spans clipped at either side, and wrapping gradients are
// the edge cases of those. Narrow triangles on and across the screen edges.
TEST(ReferenceTriangles, NarrowAndClippedSpans) {
  auto owned = lumtest::started_state(lumtest::write_small_data_set(lumtest::ball_mesh(6, 8)));
  State& state = *owned;
  for (int i = 0; i < 65536; ++i) state.bump_map[i] = static_cast<uint8_t>((i * 2246822519u) >> 24);
  static uint8_t program[kBlockBytes];
  compute_light_map(state);
  std::mt19937 rng(23);
  const int columns[] = {0, 1, 2, 159, 318, 319, 320, -1, -2};
  std::uniform_int_distribution<int> pick(0, 8), width(0, 3), spread(-3, 3), row(-20, 219), attribute(-32768, 32767);
  const lumaric_reference::Filler fillers[] = {lumaric_reference::kShade, lumaric_reference::kShadeBumped,
                                               lumaric_reference::kTextureLit, lumaric_reference::kTextureBumped};
  int single = 0, pairs = 0;
  for (int n = 0; n < 6000; ++n) {
    int x = columns[pick(rng)] + spread(rng);
    int y0 = row(rng), y1 = y0 + 1 + width(rng) * 7;
    ScreenVertex v[3] = {
        {static_cast<int16_t>(x), static_cast<int16_t>(y0), 0, 0, 0, 0, 0},
        {static_cast<int16_t>(x + width(rng)), static_cast<int16_t>(y1), 0, 0, 0, 0, 0},
        {static_cast<int16_t>(x + width(rng) - 1), static_cast<int16_t>(y1 + width(rng)), 0, 0, 0, 0, 0}};
    for (auto& s : v) {
      // Small attributes most of the time (in-range look-ups), any 16-bit value otherwise.
      bool wide = n % 4 == 0;
      s.tex_row = static_cast<int16_t>(wide ? attribute(rng) : attribute(rng) & 255);
      s.tex_col = static_cast<int16_t>(wide ? attribute(rng) : attribute(rng) & 255);
      s.env_row = static_cast<int16_t>(wide ? attribute(rng) : attribute(rng) & 255);
      s.env_col = static_cast<int16_t>(wide ? attribute(rng) : attribute(rng) & 255);
    }
    for (auto filler : fillers) {
      std::memset(state.back_buffer, 0, kBlockBytes);
      switch (filler) {
        case lumaric_reference::kShade: fill_shade(v[0], v[1], v[2], state.shade_map, state.back_buffer); break;
        case lumaric_reference::kShadeBumped:
          fill_shade_bumped(v[0], v[1], v[2], state.shade_map, state.bump_map, state.back_buffer);
          break;
        case lumaric_reference::kTextureLit:
          fill_texture_lit(v[0], v[1], v[2], state.shade_map, state.texture_map, state.colour_table, state.back_buffer);
          break;
        case lumaric_reference::kTextureBumped:
          fill_texture_bumped(v[0], v[1], v[2], state.shade_map, state.texture_map, state.bump_map, state.colour_table,
                              state.back_buffer);
          break;
      }
      std::memcpy(program, state.back_buffer, kBlockBytes);
      std::memset(state.back_buffer, 0, kBlockBytes);
      lumaric_reference::fill(state, filler, v[0], v[1], v[2]);
      ASSERT_EQ(std::memcmp(program, state.back_buffer, kBlockBytes), 0) << "filler " << filler << " triangle " << n;
      if (filler != lumaric_reference::kShadeBumped) continue;
      // Spans of the reference drawing of this triangle one and two pixels long
      // (palette index 0 is a drawn value too, so count by set-up rows instead:
      // non-zero runs are a lower bound that still shows the cases occur).
      for (int r = 0; r < 200; ++r) {
        int run = 0;
        for (int c = 0; c < 320; ++c) run += state.back_buffer[r * 320 + c] != 0;
        single += run == 1;
        pairs += run == 2;
      }
    }
  }
  EXPECT_GT(single, 100);
  EXPECT_GT(pairs, 100);
}

}  // namespace
