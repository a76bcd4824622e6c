// flatblob's frame: field and blocks, smoothing, clears and motion.
#include <benchmark/benchmark.h>

#include "flatblob.h"

// Times flatblob's whole frame, then its field-and-blocks step alone with the fast kernel and with
// the reference, each benchmark calling start() before its timed loop.
static void BM_flatblob_frame(benchmark::State& state) {
  static uint8_t image[64000];
  flatblob::start();
  for (auto _ : state) {
    flatblob::frame(image);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_flatblob_frame)->Unit(benchmark::kMicrosecond);

#include "flatblob_reference.h"

static void BM_flatblob_field(benchmark::State& state) {
  flatblob::start();
  for (auto _ : state) {
    // Calls the kernel directly, so the smoothing, clears and motion of a full frame stay out of
    // this figure.
    flatblob::evaluate_field_and_blocks();
    benchmark::DoNotOptimize(flatblob::draw_buffer);
  }
}
BENCHMARK(BM_flatblob_field)->Unit(benchmark::kMicrosecond);

static void BM_flatblob_field_reference(benchmark::State& state) {
  flatblob::start();
  for (auto _ : state) {
    // The reference writes to the same flatblob::draw_buffer as the fast kernel, so both loops
    // keep the same output alive.
    flatblob_reference::evaluate_field_and_blocks();
    benchmark::DoNotOptimize(flatblob::draw_buffer);
  }
}
BENCHMARK(BM_flatblob_field_reference)->Unit(benchmark::kMicrosecond);
