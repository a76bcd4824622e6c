// dotblur_bench.cpp - a frame of dotflare and of dotwave (stamps and blur),
// and blur_and_fade alone, each beside its straightforward reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "dotblur.h"
#include "dotblur_reference.h"
#include "dotflare.h"
#include "dotwave.h"

namespace {

using namespace dotblur;

uint8_t g_buffer[kWorkBytes];

// Runs the program for a while so that the buffer holds a full set of trails.
template <typename ProgramState, typename Frame>
std::unique_ptr<ProgramState> warmed_up(Frame frame) {
  auto state = std::make_unique<ProgramState>();
  start(*state);
  for (int f = 0; f < 100; ++f) frame(*state);
  return state;
}

void BM_dotflare_frame(benchmark::State& st) {
  auto state = warmed_up<dotflare::State>(dotflare::frame);
  for (auto _ : st) {
    dotflare::frame(*state);
    benchmark::DoNotOptimize(state->work_buffer);
  }
}
BENCHMARK(BM_dotflare_frame)->Unit(benchmark::kMicrosecond);

void BM_dotflare_frame_reference(benchmark::State& st) {
  auto state = warmed_up<dotflare::State>(dotblur_reference::dotflare_frame);
  for (auto _ : st) {
    dotblur_reference::dotflare_frame(*state);
    benchmark::DoNotOptimize(state->work_buffer);
  }
}
BENCHMARK(BM_dotflare_frame_reference)->Unit(benchmark::kMicrosecond);

void BM_dotwave_frame(benchmark::State& st) {
  auto state = warmed_up<dotwave::State>(dotwave::frame);
  for (auto _ : st) {
    dotwave::frame(*state);
    benchmark::DoNotOptimize(state->work_buffer);
  }
}
BENCHMARK(BM_dotwave_frame)->Unit(benchmark::kMicrosecond);

void BM_dotwave_frame_reference(benchmark::State& st) {
  auto state = warmed_up<dotwave::State>(dotblur_reference::dotwave_frame);
  for (auto _ : st) {
    dotblur_reference::dotwave_frame(*state);
    benchmark::DoNotOptimize(state->work_buffer);
  }
}
BENCHMARK(BM_dotwave_frame_reference)->Unit(benchmark::kMicrosecond);

// blur_and_fade alone, on a dotflare picture restored before every pass (the
// 64000-byte copy is timed too; BM_dotblur_restore_only measures it alone).
uint8_t g_snapshot[kWorkBytes];

void take_snapshot() {
  auto state = warmed_up<dotflare::State>(dotflare::frame);
  std::memcpy(g_snapshot, state->work_buffer, kWorkBytes);
}

void BM_dotblur_blur_and_fade(benchmark::State& st) {
  take_snapshot();
  for (auto _ : st) {
    std::memcpy(g_buffer, g_snapshot, kWorkBytes);
    blur_and_fade(g_buffer);
    benchmark::DoNotOptimize(g_buffer);
  }
}
BENCHMARK(BM_dotblur_blur_and_fade)->Unit(benchmark::kMicrosecond);

void BM_dotblur_blur_and_fade_reference(benchmark::State& st) {
  take_snapshot();
  for (auto _ : st) {
    std::memcpy(g_buffer, g_snapshot, kWorkBytes);
    dotblur_reference::blur_and_fade(g_buffer);
    benchmark::DoNotOptimize(g_buffer);
  }
}
BENCHMARK(BM_dotblur_blur_and_fade_reference)->Unit(benchmark::kMicrosecond);

void BM_dotblur_restore_only(benchmark::State& st) {
  take_snapshot();
  for (auto _ : st) {
    std::memcpy(g_buffer, g_snapshot, kWorkBytes);
    benchmark::DoNotOptimize(g_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_dotblur_restore_only)->Unit(benchmark::kMicrosecond);

}  // namespace
