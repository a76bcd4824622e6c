// The floor every full-screen frame stands on: one 64000-byte copy and one
// 64000-byte clear. The table of ./vgafx bench gives each frame as a ratio to it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

static void BM_floor_copy_and_clear(benchmark::State& state) {
  static uint8_t source[64000], target[64000];
  for (auto _ : state) {
    std::memcpy(target, source, sizeof target);
    benchmark::DoNotOptimize(target);
    std::memset(source, 0, sizeof source);
    benchmark::DoNotOptimize(source);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_floor_copy_and_clear)->Unit(benchmark::kMicrosecond);
