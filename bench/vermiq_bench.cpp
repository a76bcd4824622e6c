// vermiq_bench.cpp - one frame of the screen saver, without its 80 ms pause:
// a new colour maybe, seven points moved, the oldest curve erased and the new
// one drawn (294 curve points, 280 lines) on the headless line-graphics screen.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "linegfx.h"
#include "vermiq_saver.h"

using namespace vermiq;

static void BM_vermiq_frame(benchmark::State& state) {
  setenv("VGAFX_HEADLESS", "1", 1);
  int driver = kVgaDriver, mode = kVgaHiMode;
  initgraph(&driver, &mode, "");
  if (graphresult() != kGrOk) {
    state.SkipWithError("line graphics did not start");
    return;
  }
  pen = {setcolor, moveto, lineto};
  start_saver(30602);
  for (auto _ : state) {
    advance_saver();
    benchmark::DoNotOptimize(linegfx_screen()[0]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_vermiq_frame);
