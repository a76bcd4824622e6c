// volblob_bench.cpp - time per frame of volblob's core: the whole frame and its
// three stages (field, polygonising with filling, clears).
//
// The texture is a fixed pattern (the fill cost does not depend on it); the
// balls keep turning from iteration to iteration, so the timings average over
// the whole ball path rather than one picture.
#include <benchmark/benchmark.h>

#include <memory>

#include "volblob_draw.h"
#include "volblob_scene.h"
#include "volblob_reference.h"

using namespace volblob;

namespace {

std::unique_ptr<State> set_up_volblob() {
  auto state = std::make_unique<State>();
  uint8_t* texture = state->canvas.texture_image;
  for (int a = 0; a < kTextureBytes; ++a) texture[a] = static_cast<uint8_t>(1 + (a * 7 + (a >> 8) * 3) % 255);
  start(*state);
  return state;
}

void turn_balls(State& s) {
  for (int k = 0; k < kBallCount; ++k) rotate_ball(s, k);
}

// Field, polygonising and filling, both clears and the ball turns.
void BM_volblob_frame(benchmark::State& state) {
  auto s = set_up_volblob();
  for (auto _ : state) {
    frame(*s);
    benchmark::DoNotOptimize(s->canvas.screen_buffer[32160]);
    finish_frame(*s);
  }
}
BENCHMARK(BM_volblob_frame)->Unit(benchmark::kMicrosecond);

void BM_volblob_frame_reference(benchmark::State& state) {
  auto s = set_up_volblob();
  for (auto _ : state) {
    volblob_reference::render_frame(*s);
    benchmark::DoNotOptimize(s->canvas.screen_buffer[32160]);
    volblob_reference::finish_frame(*s);
  }
}
BENCHMARK(BM_volblob_frame_reference)->Unit(benchmark::kMicrosecond);

void BM_volblob_field(benchmark::State& state) {
  auto s = set_up_volblob();
  BallCentre centres[kBallCount];
  for (auto _ : state) {
    ball_centres(*s, centres);
    evaluate_field(s->field, centres);
    benchmark::DoNotOptimize(s->field.field_grid[field_index(8, 8, 8)]);
    turn_balls(*s);
  }
}
BENCHMARK(BM_volblob_field)->Unit(benchmark::kMicrosecond);

void BM_volblob_field_reference(benchmark::State& state) {
  auto s = set_up_volblob();
  BallCentre centres[kBallCount];
  for (auto _ : state) {
    ball_centres(*s, centres);
    volblob_reference::evaluate_field(s->field, centres);
    benchmark::DoNotOptimize(s->field.field_grid[field_index(8, 8, 8)]);
    turn_balls(*s);
  }
}
BENCHMARK(BM_volblob_field_reference)->Unit(benchmark::kMicrosecond);

// Polygonising every cell, projecting and filling its triangles; the field
// of the next ball position is prepared outside the timing.
template <void (*Draw)(State&)>
void surface_benchmark(benchmark::State& state) {
  auto s = set_up_volblob();
  BallCentre centres[kBallCount];
  for (auto _ : state) {
    state.PauseTiming();
    clear_screen_buffer(s->canvas);
    clear_depth_buffer(s->canvas);
    turn_balls(*s);
    ball_centres(*s, centres);
    evaluate_field(s->field, centres);
    state.ResumeTiming();
    Draw(*s);
    benchmark::DoNotOptimize(s->canvas.screen_buffer[32160]);
  }
}
void draw_fast(State& s) { draw_surface(s.field, s.surface, s.canvas); }
void draw_reference(State& s) { volblob_reference::draw_surface(s.field, s.canvas); }
void BM_volblob_surface(benchmark::State& state) { surface_benchmark<draw_fast>(state); }
void BM_volblob_surface_reference(benchmark::State& state) { surface_benchmark<draw_reference>(state); }
BENCHMARK(BM_volblob_surface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_volblob_surface_reference)->Unit(benchmark::kMicrosecond);

// The two clears after each present: 64000 bytes and 64000 depths.
void BM_volblob_clears(benchmark::State& state) {
  auto s = set_up_volblob();
  for (auto _ : state) {
    clear_screen_buffer(s->canvas);
    clear_depth_buffer(s->canvas);
    benchmark::DoNotOptimize(s->canvas.depth_buffer[32160]);
    benchmark::DoNotOptimize(s->canvas.screen_buffer[32160]);
  }
}
BENCHMARK(BM_volblob_clears)->Unit(benchmark::kMicrosecond);

}  // namespace
