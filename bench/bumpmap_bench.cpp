// bumpmap_bench.cpp - one frame of phongbump and of lightbump (the render into
// the output picture, no host), with each kernel and with the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bumpmap.h"
#include "bumpmap_reference.h"
#include "light.h"
#include "phong.h"

using namespace bumpmap;

namespace {

// A relief of soft bumps with some grain, and a round light pool: the kind of
// data the programs run on.
struct BumpData {
  // The vectors own the storage and the program's globals only point into it, so this object has
  // to outlive every render call.
  std::vector<uint8_t> heights = std::vector<uint8_t>(kScreenBytes);
  std::vector<uint8_t> map = std::vector<uint8_t>(kLightMapBytes);
  std::vector<uint8_t> picture = std::vector<uint8_t>(kScreenBytes, 0);
  BumpData() {
    // The fixed seed gives the same relief in every run, so times from different runs compare like
    // with like.
    uint32_t seed = 2024;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const double bumps = 60.0 * std::sin(x * 0.11) * std::cos(y * 0.13);
        // The sum stays between 60 and 187 (120 plus or minus 60, plus grain of 0 to 7 from the
        // top three bits of seed), so the cast to a byte cannot wrap.
        heights[size_t(y * kScreenWidth + x)] = uint8_t(120.0 + bumps + double(seed >> 29));
      }
    for (int u = 0; u < 256; ++u)
      for (int v = 0; v < 256; ++v) {
        // q is 1 at (127, 127), falls to 0 at distance 127 and is negative beyond. With u = 190
        // and v = 127, q is about 0.754 and the stored value is 72.
        const double q = 1.0 - ((u - 127) * (u - 127) + (v - 127) * (v - 127)) / (127.0 * 127.0);
        // The test on q is needed because squaring a negative q would light the corners up again.
        map[size_t(u * 256 + v)] = uint8_t(q > 0 ? 128.0 * q * q : 0.0);
      }
    height_map = heights.data();
    light_map = map.data();
    output_picture = picture.data();
  }
};

// The static is built on the first call and lives until the program exits; later calls reuse the
// same buffers.
BumpData& data() {
  static BumpData d;
  return d;
}

// Frames walk the light path of the program's amplitude.
template <typename Render>
void run_frames(benchmark::State& state, int amplitude, Render render) {
  // Called for its side effect: the first call points the globals at the buffers, which must
  // happen before any render.
  data();
  // The table depends on the amplitude, and phongbump and lightbump use different ones, so it is
  // rebuilt for each benchmark. Resetting the path as well gives each kernel the same sequence of
  // light positions.
  build_sine_table(amplitude);
  path_x = 0;
  path_y = 0;
  for (auto _ : state) {
    const LightPosition light = light_position();
    render(light.x, light.y);
    benchmark::DoNotOptimize(output_picture);
    // Together with the line above, this makes the compiler treat the picture as read, so the
    // pixel writes cannot be dropped.
    benchmark::ClobberMemory();
    advance_light_path();
  }
  // One item is one frame, so the reported items per second are frames per second.
  state.SetItemsProcessed(state.iterations());
}

// Tests for the kernel before selecting it, so an unsupported one is reported as skipped and never
// run. The earlier selection is put back at the end, because the benchmarks that name no kernel
// measure whichever one is selected.
void with_kernel(benchmark::State& state, BumpKernel kernel, int amplitude, void (*render)(int16_t, int16_t)) {
  if (!bump_kernel_available(kernel)) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  const BumpKernel saved = selected_bump_kernel();
  select_bump_kernel(kernel);
  run_frames(state, amplitude, render);
  select_bump_kernel(saved);
}

void BM_phongbump_frame(benchmark::State& state) { run_frames(state, 90, render_phong); }
void BM_phongbump_frame_reference(benchmark::State& state) {
  // The lambda fits the reference's longer parameter list to the render signature. It reads the
  // globals at call time, after run_frames has set them.
  run_frames(state, 90, [](int16_t lx, int16_t ly) {
    bumpmap_reference::render_phong(height_map, light_map, output_picture, lx, ly);
  });
}
void BM_phongbump_frame_scalar(benchmark::State& state) { with_kernel(state, BumpKernel::scalar, 90, render_phong); }
void BM_phongbump_frame_sse2(benchmark::State& state) { with_kernel(state, BumpKernel::sse2, 90, render_phong); }
void BM_phongbump_frame_avx2(benchmark::State& state) { with_kernel(state, BumpKernel::avx2, 90, render_phong); }

void BM_lightbump_frame(benchmark::State& state) { run_frames(state, 128, render_light); }
void BM_lightbump_frame_reference(benchmark::State& state) {
  run_frames(state, 128, [](int16_t lx, int16_t ly) {
    bumpmap_reference::render_light(height_map, output_picture, lx, ly);
  });
}
void BM_lightbump_frame_scalar(benchmark::State& state) { with_kernel(state, BumpKernel::scalar, 128, render_light); }
void BM_lightbump_frame_sse2(benchmark::State& state) { with_kernel(state, BumpKernel::sse2, 128, render_light); }
void BM_lightbump_frame_avx2(benchmark::State& state) { with_kernel(state, BumpKernel::avx2, 128, render_light); }

}  // namespace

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
