// vermiq_bench.cpp - one frame of the screen saver, without its 80 ms pause:
// a new colour maybe, seven points moved, the oldest curve erased and the new
// one drawn (294 curve points, 280 lines) through a pen in memory.
#include <benchmark/benchmark.h>

#include "vermiq_reference.h"
#include "vermiq_saver.h"

static void BM_vermiq_frame(benchmark::State& bench) {
  vermiq_reference::MemoryPen pen;
  vermiq::State state;
  vermiq::start(state, 30602);
  for (auto _ : bench) {
    vermiq::frame(state, pen);
    benchmark::DoNotOptimize(pen.screen.data());
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_vermiq_frame);
