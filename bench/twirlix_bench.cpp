// twirlix_bench.cpp - one frame of the twin rotozoomer: the fast kernel, its
// scalar fallback and the straightforward reference, over a sweep of angles
// on patterned textures (no host, no capture).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "twirlix.h"
#include "twirlix_reference.h"

using namespace twirlix;

namespace {

std::unique_ptr<State> prepared_state() {
  auto state = std::make_unique<State>();
  build_trig_tables(*state);
  uint32_t seed = 0x12345678u;
  for (int i = 0; i < kTextureTexels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    state->texture_a[i] = seed >> 8;
    state->texture_b[i] = (seed >> 4) & 0x00FFFFFFu;
  }
  return state;
}

void fast(const State& s, uint32_t* pixels, int angle) { draw_frame(s, {pixels, kFrameWidth}, angle); }
void scalar(const State& s, uint32_t* pixels, int angle) { draw_frame_scalar(s, {pixels, kFrameWidth}, angle); }

template <void (*Draw)(const State&, uint32_t*, int)>
void run_frames(benchmark::State& bench) {
  const auto state = prepared_state();
  std::vector<uint32_t> frame(kFramePixels);
  int angle = 0;
  for (auto _ : bench) {
    angle = angle % 359 + 1;  // 1..359, as the program runs; skips the flat frames at 0 and 180
    if (angle == 180) angle = 181;
    Draw(*state, frame.data(), angle);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(bench.iterations());
}

void BM_twirlix_frame(benchmark::State& bench) { run_frames<fast>(bench); }
void BM_twirlix_frame_scalar(benchmark::State& bench) { run_frames<scalar>(bench); }
void BM_twirlix_frame_reference(benchmark::State& bench) { run_frames<twirlix_reference::draw_frame>(bench); }

}  // namespace

BENCHMARK(BM_twirlix_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_twirlix_frame_scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_twirlix_frame_reference)->Unit(benchmark::kMicrosecond);
