// bumpmap_bench.cpp - one frame of phongbump and of lightbump (the render into
// the output picture, no host), with each kernel and with the reference.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bump_inputs.h"
#include "bumpmap.h"
#include "bumpmap_reference.h"
#include "light.h"
#include "phong.h"

using namespace bumpmap;
using inputs::bump_state;

namespace {

// Frames walk the light path of the program's amplitude, with the given
// kernel (the best one unless a benchmark names another).
void run_frames(benchmark::State& bench, Shading shading, int amplitude, BumpKernel kernel = best_bump_kernel()) {
  // The kernel is checked before any State is built, because a benchmark may name one the
  // processor lacks. After SkipWithError the function must return without entering the timing
  // loop.
  if (!bump_kernel_available(kernel)) {
    bench.SkipWithError("kernel not available on this processor");
    return;
  }
  State state = bump_state(shading, amplitude);
  // Set after bump_state returns, since that helper is never told which kernel is wanted, and
  // before the first frame, so every timed frame runs with it.
  state.kernel = kernel;
  // The target points into the State's own picture, so state has to stay alive and in place while
  // picture is used.
  const Target picture{state.output_picture.data(), kScreenWidth};
  for (auto _ : bench) {
    frame(state, picture);
    benchmark::DoNotOptimize(picture.pixels);
    // With the pixel pointer made visible on the line above, this makes the compiler treat the
    // frame's writes as observed, so it cannot drop them.
    benchmark::ClobberMemory();
  }
  // One iteration is one frame, so the reported items per second are frames per second.
  bench.SetItemsProcessed(bench.iterations());
}

// The reference renderers along the same path.
void run_reference_frames(benchmark::State& bench, Shading shading, int amplitude) {
  State state = bump_state(shading, amplitude);
  for (auto _ : bench) {
    // The renderers receive only buffers and a position, so the loop steps the path itself: read
    // the position, draw, then advance. Advancing first would skip the starting position.
    const LightPosition l = light_position(state);
    // Only light_map shading has a filled light map from bump_state; the computed renderer takes
    // the heights alone.
    if (shading == Shading::light_map)
      bumpmap_reference::render_phong(state.height_map.data(), state.light_map.data(), state.output_picture.data(), l.x,
                                      l.y);
    else bumpmap_reference::render_light(state.height_map.data(), state.output_picture.data(), l.x, l.y);
    benchmark::DoNotOptimize(state.output_picture.data());
    benchmark::ClobberMemory();
    advance_light_path(state);
  }
  bench.SetItemsProcessed(bench.iterations());
}

constexpr Shading kPhong = Shading::light_map;
constexpr Shading kLight = Shading::computed;

void BM_phongbump_frame(benchmark::State& s) { run_frames(s, kPhong, 90); }
void BM_phongbump_frame_reference(benchmark::State& s) { run_reference_frames(s, kPhong, 90); }
void BM_phongbump_frame_scalar(benchmark::State& s) { run_frames(s, kPhong, 90, BumpKernel::scalar); }
void BM_phongbump_frame_sse2(benchmark::State& s) { run_frames(s, kPhong, 90, BumpKernel::sse2); }
// Without AVX2 this run ends as an error, and the collector in main.cpp leaves such runs out of
// its times.
void BM_phongbump_frame_avx2(benchmark::State& s) { run_frames(s, kPhong, 90, BumpKernel::avx2); }

void BM_lightbump_frame(benchmark::State& s) { run_frames(s, kLight, 128); }
void BM_lightbump_frame_reference(benchmark::State& s) { run_reference_frames(s, kLight, 128); }
void BM_lightbump_frame_scalar(benchmark::State& s) { run_frames(s, kLight, 128, BumpKernel::scalar); }
void BM_lightbump_frame_sse2(benchmark::State& s) { run_frames(s, kLight, 128, BumpKernel::sse2); }
void BM_lightbump_frame_avx2(benchmark::State& s) { run_frames(s, kLight, 128, BumpKernel::avx2); }

}  // namespace

// The table in main.cpp finds a program's frame time by the name BM_, program, _frame, and pairs
// it with the same name ending in _reference, so renaming either breaks that match.
BENCHMARK(BM_phongbump_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_phongbump_frame_reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_phongbump_frame_scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_phongbump_frame_sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_phongbump_frame_avx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lightbump_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lightbump_frame_reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lightbump_frame_scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lightbump_frame_sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lightbump_frame_avx2)->Unit(benchmark::kMicrosecond);
