// lumaric: render_frame of each look, plain and bumped (program fillers and
// the reference ones), and the start-up work: colour samples, median cut,
// highlight and light maps. The model is a ball of 784 vertices and 1564
// facets built in memory, about the size of the mask; the maps are patterns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_reference.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

// Builds a synthetic scene in lumaric's global buffers and times the renderer and its start-up
// steps on it. The scene is made once by prepare, which has to come before any timed work; enter
// then selects a look and resets the screen and angles, and advance turns the model before each
// render. Because the benchmarks share these globals, the frame benchmarks go through enter and do
// not rely on what an earlier one left behind.
void build_ball(int rings, int segments, int radius) {
  int n = 0;
  auto add = [&](double x, double y, double z) {
    // x, y and z lie on the unit sphere, so the radius must stay within 32767 for the 16-bit
    // coordinates; 12000 does. The normal is the same direction scaled to 255.
    mesh_vertices[n] = {static_cast<int16_t>(std::lround(x * radius)), static_cast<int16_t>(std::lround(y * radius)),
                        static_cast<int16_t>(std::lround(z * radius))};
    mesh_normals[n] = {static_cast<int16_t>(std::lround(x * 255)), static_cast<int16_t>(std::lround(y * 255)),
                       static_cast<int16_t>(std::lround(z * 255))};
    // Maps -1..1 onto the texture's 0..255: -1 gives 0 and 1 gives 255.
    screen_vertices[n].tex_row = static_cast<int16_t>(std::lround((y + 1) * 127.5));
    screen_vertices[n].tex_col = static_cast<int16_t>(std::lround((x + 1) * 127.5));
    ++n;
  };
  // This pole is vertex 0 and the other is the last vertex, with the rings between them. For 24
  // rings and 34 segments that is 23 * 34 + 2 = 784 vertices.
  add(0, -1, 0);
  for (int r = 1; r < rings; ++r) {
    double polar = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      double around = 2 * M_PI * s / segments;
      add(std::sin(polar) * std::cos(around), -std::cos(polar), std::sin(polar) * std::sin(around));
    }
  }
  add(0, 1, 0);
  vertex_count = n;
  int f = 0;
  // Ring 1 starts at vertex 1, just after the pole. The remainder closes the ring: with 34
  // segments, ring(1, 34) is the same vertex as ring(1, 0).
  auto ring = [&](int r, int s) { return &screen_vertices[1 + (r - 1) * segments + s % segments]; };
  // Winding of no importance here beyond being consistent: half the ball faces the viewer.
  for (int s = 0; s < segments; ++s) facets[f++] = {&screen_vertices[0], ring(1, s + 1), ring(1, s)};
  // Each quad between neighbouring rings becomes two triangles: 22 bands * 34 * 2 = 1496, and the
  // two caps of 34 bring the total to 1564.
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      facets[f++] = {ring(r, s), ring(r, s + 1), ring(r + 1, s + 1)};
      facets[f++] = {ring(r, s), ring(r + 1, s + 1), ring(r + 1, s)};
    }
  }
  // The ring vertices come in the opposite order to the first cap, which keeps the winding
  // consistent at the other pole.
  for (int s = 0; s < segments; ++s) facets[f++] = {&screen_vertices[n - 1], ring(rings - 1, s), ring(rings - 1, s + 1)};
  facet_count = f;
}

void prepare() {
  // Every benchmark calls prepare, but the blocks are global, so allocation and filling happen
  // just once per process.
  static bool done = false;
  if (done) return;
  done = true;
  allocate_blocks();
  for (int c = 0; c < 32; ++c) {
    // The components stay within the 0..63 range of a VGA palette; the last one runs from 63 down
    // to 1.
    texture_palette[c * 3 + 0] = static_cast<uint8_t>((c * 37) % 64);
    texture_palette[c * 3 + 1] = static_cast<uint8_t>((c * 11 + 20) % 64);
    texture_palette[c * 3 + 2] = static_cast<uint8_t>(63 - 2 * c);
  }
  for (int i = 0; i < 65536; ++i) {
    // The remainder keeps each texel below 32, the number of palette entries filled above. In both
    // maps the high byte of i is the row and the low byte the column.
    texture_map[i] = static_cast<uint8_t>(((i >> 12) * 3 + ((i & 0xFF) >> 5)) % 32);
    bump_map[i] = static_cast<uint8_t>(8 + 6 * std::sin((i >> 8) * M_PI / 8) * std::cos((i & 0xFF) * M_PI / 8));
  }
  // A vertical ramp from 40 in the top row to 189 in the bottom one.
  for (int i = 0; i < 64000; ++i) backdrop[i] = static_cast<uint8_t>(40 + (i / 320) * 150 / 200);
  build_colour_samples();
  median_cut();
  build_asin_table();
  build_ball(24, 34, 12000);
  view_distance = 200;
}

// Sets up one look as the look setups do (maps, backdrop on the back buffer).
void enter(int which, int bump) {
  prepare();
  // All three looks keep their map in shade_map, so it has to be refilled whenever the look
  // changes.
  if (which == 0) compute_highlight_map();
  if (which == 1) {
    for (int i = 0; i < 65535; ++i) shade_map[i] = static_cast<uint8_t>((i >> 8) ^ (i & 0xFF));
  }
  if (which == 2) compute_light_map();
  look = which;
  bump_on = bump;
  copy_screen(backdrop, back_buffer);
  // Marking the whole screen as drawn makes the first frame restore all of the backdrop, not just
  // a part left over from another look.
  current_rect = previous_rect = kWholeScreen;
  angle_a = 127;
  angle_b = 20;
}

// The angles wrap at 512. Steps of 2 and 5 bring angle_a back after 256 frames and angle_b after
// 512, so the pair repeats every 512 frames.
void advance() {
  angle_a = static_cast<int16_t>((angle_a + 2) % 512);
  angle_b = static_cast<int16_t>((angle_b + 5) % 512);
}

void BM_lumaric_frame_look(benchmark::State& state) {
  enter(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    advance();
    render_frame();
    benchmark::DoNotOptimize(back_buffer);
  }
}
// Three looks with bump off and on give six separate runs.
BENCHMARK(BM_lumaric_frame_look)->ArgNames({"look", "bump"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_lumaric_frame_look_reference(benchmark::State& state) {
  enter(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    advance();
    lumaric_reference::render_frame();
    benchmark::DoNotOptimize(back_buffer);
  }
}
BENCHMARK(BM_lumaric_frame_look_reference)
    ->ArgNames({"look", "bump"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// One frame of the show on average: the six stages take turns every 256
// frames, as in the show (a look change, maps included, is part of the cost).
template <void (*Render)()>
void frame_of_the_show(benchmark::State& state) {
  prepare();
  int frame = 0;
  for (auto _ : state) {
    // Frame 0 enters look 0 plain, frame 256 look 0 bumped, frame 512 look 1 plain, and frame 1536
    // starts over with look 0.
    if (frame % 256 == 0) enter((frame / 512) % 3, (frame / 256) % 2);
    ++frame;
    advance();
    Render();
    benchmark::DoNotOptimize(back_buffer);
  }
}
void BM_lumaric_frame(benchmark::State& state) { frame_of_the_show<render_frame>(state); }
BENCHMARK(BM_lumaric_frame)->Unit(benchmark::kMicrosecond);
void BM_lumaric_frame_reference(benchmark::State& state) { frame_of_the_show<lumaric_reference::render_frame>(state); }
BENCHMARK(BM_lumaric_frame_reference)->Unit(benchmark::kMicrosecond);

void BM_lumaric_colour_samples(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    build_colour_samples();
    benchmark::DoNotOptimize(colour_samples);
  }
}
BENCHMARK(BM_lumaric_colour_samples)->Unit(benchmark::kMicrosecond);

void BM_lumaric_median_cut(benchmark::State& state) {
  prepare();
  build_colour_samples();
  for (auto _ : state) {
    median_cut();
    benchmark::DoNotOptimize(colour_table);
  }
}
BENCHMARK(BM_lumaric_median_cut)->Unit(benchmark::kMicrosecond);

void BM_lumaric_highlight_map(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    compute_highlight_map();
    benchmark::DoNotOptimize(shade_map);
  }
}
BENCHMARK(BM_lumaric_highlight_map)->Unit(benchmark::kMicrosecond);

void BM_lumaric_light_map(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    compute_light_map();
    benchmark::DoNotOptimize(shade_map);
  }
}
BENCHMARK(BM_lumaric_light_map)->Unit(benchmark::kMicrosecond);

}  // namespace
