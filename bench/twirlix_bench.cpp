// twirlix_bench.cpp - one frame of the twin rotozoomer: the fast kernel, its
// scalar fallback and the straightforward reference, over a sweep of angles
// on patterned textures (no host, no capture).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "twirlix.h"
#include "twirlix_reference.h"

using namespace twirlix;

namespace {

void prepare_twirlix() {
  build_trig_tables();
  uint32_t state = 0x12345678u;
  for (int i = 0; i < kTextureTexels; ++i) {
    state = state * 1664525u + 1013904223u;
    texture_a[i] = state >> 8;
    texture_b[i] = (state >> 4) & 0x00FFFFFFu;
  }
}

template <void (*Draw)(uint32_t*, int)>
void run_frames(benchmark::State& state) {
  prepare_twirlix();
  std::vector<uint32_t> frame(kFramePixels);
  int angle = 0;
  for (auto _ : state) {
    angle = angle % 359 + 1;  // 1..359, as the program runs; skips the flat frames at 0 and 180
    if (angle == 180) angle = 181;
    Draw(frame.data(), angle);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_twirlix_frame(benchmark::State& state) { run_frames<draw_frame>(state); }
void BM_twirlix_frame_scalar(benchmark::State& state) { run_frames<draw_frame_scalar>(state); }
void BM_twirlix_frame_reference(benchmark::State& state) {
  run_frames<twirlix_reference::draw_frame>(state);
}

}  // namespace

BENCHMARK(BM_twirlix_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_twirlix_frame_scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_twirlix_frame_reference)->Unit(benchmark::kMicrosecond);
