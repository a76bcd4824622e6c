// twirlix_bench.cpp - one frame of the twin rotozoomer: the fast kernel, its
// scalar fallback and the straightforward reference, over a sweep of angles
// on patterned textures (no host, no capture).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "twirlix.h"
#include "twirlix_inputs.h"
#include "twirlix_reference.h"

using namespace twirlix;

namespace {

void fast(const State& s, uint32_t* pixels, int angle) { draw_frame(s, {pixels, kFrameWidth}, angle); }
void scalar(const State& s, uint32_t* pixels, int angle) { draw_frame_scalar(s, {pixels, kFrameWidth}, angle); }

template <void (*Draw)(const State&, uint32_t*, int)>
void run_frames(benchmark::State& bench) {
  const auto state = inputs::twirlix_state();
  std::vector<uint32_t> frame(kFramePixels);
  int angle = 0;
  for (auto _ : bench) {
    angle = inputs::next_twirlix_angle(angle);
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
