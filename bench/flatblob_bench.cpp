// flatblob's frame: field and blocks, smoothing, clears and motion.
#include <benchmark/benchmark.h>

#include "flatblob.h"

static void BM_flatblob_frame(benchmark::State& state) {
  static uint8_t image[64000];
  flatblob::start();
  for (auto _ : state) {
    flatblob::frame(image);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_flatblob_frame)->Unit(benchmark::kMicrosecond);
