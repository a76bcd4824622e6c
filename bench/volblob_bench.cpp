// volblob_bench.cpp - time per frame of volblob's core: the whole frame and its
// three stages (field, polygonising with filling, clears).
//
// The texture is a fixed pattern (the fill cost does not depend on it); the
// balls keep turning from iteration to iteration, so the timings average over
// the whole ball path rather than one picture.
#include <benchmark/benchmark.h>

#include "volblob_draw.h"
#include "volblob_scene.h"
#include "volblob_reference.h"

using namespace volblob;

namespace {

void set_up_volblob() {
  for (int a = 0; a < kTextureBytes; ++a) texture_image[a] = static_cast<uint8_t>(1 + (a * 7 + (a >> 8) * 3) % 255);
  build_falloff_table();
  clear_field_grid();
  init_balls();
  build_angle_tables();
  clear_screen_buffer();
  clear_depth_buffer();
}

void turn_balls() {
  for (int k = 0; k < kBallCount; ++k) rotate_ball(k);
}

// Field, polygonising and filling, both clears and the ball turns.
void BM_volblob_frame(benchmark::State& state) {
  set_up_volblob();
  for (auto _ : state) {
    render_frame();
    benchmark::DoNotOptimize(screen_buffer[32160]);
    finish_frame();
  }
}
BENCHMARK(BM_volblob_frame)->Unit(benchmark::kMicrosecond);

void BM_volblob_frame_reference(benchmark::State& state) {
  set_up_volblob();
  for (auto _ : state) {
    volblob_reference::render_frame();
    benchmark::DoNotOptimize(screen_buffer[32160]);
    volblob_reference::finish_frame();
  }
}
BENCHMARK(BM_volblob_frame_reference)->Unit(benchmark::kMicrosecond);

void BM_volblob_field(benchmark::State& state) {
  set_up_volblob();
  BallCentre centres[kBallCount];
  for (auto _ : state) {
    ball_centres(centres);
    evaluate_field(centres);
    benchmark::DoNotOptimize(field_grid[field_index(8, 8, 8)]);
    turn_balls();
  }
}
BENCHMARK(BM_volblob_field)->Unit(benchmark::kMicrosecond);

void BM_volblob_field_reference(benchmark::State& state) {
  set_up_volblob();
  BallCentre centres[kBallCount];
  for (auto _ : state) {
    ball_centres(centres);
    volblob_reference::evaluate_field(centres);
    benchmark::DoNotOptimize(field_grid[field_index(8, 8, 8)]);
    turn_balls();
  }
}
BENCHMARK(BM_volblob_field_reference)->Unit(benchmark::kMicrosecond);

// Polygonising every cell, projecting and filling its triangles; the field
// of the next ball position is prepared outside the timing.
template <void (*Draw)()>
void surface_benchmark(benchmark::State& state) {
  set_up_volblob();
  BallCentre centres[kBallCount];
  for (auto _ : state) {
    state.PauseTiming();
    clear_screen_buffer();
    clear_depth_buffer();
    turn_balls();
    ball_centres(centres);
    evaluate_field(centres);
    state.ResumeTiming();
    Draw();
    benchmark::DoNotOptimize(screen_buffer[32160]);
  }
}
void BM_volblob_surface(benchmark::State& state) { surface_benchmark<draw_surface>(state); }
void BM_volblob_surface_reference(benchmark::State& state) {
  surface_benchmark<volblob_reference::draw_surface>(state);
}
BENCHMARK(BM_volblob_surface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_volblob_surface_reference)->Unit(benchmark::kMicrosecond);

// The two clears after each present: 64000 bytes and 64000 depths.
void BM_volblob_clears(benchmark::State& state) {
  set_up_volblob();
  for (auto _ : state) {
    clear_screen_buffer();
    clear_depth_buffer();
    benchmark::DoNotOptimize(depth_buffer[32160]);
    benchmark::DoNotOptimize(screen_buffer[32160]);
  }
}
BENCHMARK(BM_volblob_clears)->Unit(benchmark::kMicrosecond);

}  // namespace
