// flatblob's frame: field and blocks, smoothing, clears and motion.
#include <benchmark/benchmark.h>

#include <memory>

#include "flatblob.h"
#include "flatblob_reference.h"

namespace {

// Called ahead of each timing loop, so allocation and start-up are not part of the measured time.
std::unique_ptr<flatblob::State> started() {
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  return state;
}

}  // namespace

static void BM_flatblob_frame(benchmark::State& bench) {
  static uint8_t image[64000];
  auto state = started();
  for (auto _ : bench) {
    flatblob::frame(*state, {image, flatblob::kWidth});
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_flatblob_frame)->Unit(benchmark::kMicrosecond);

static void BM_flatblob_field(benchmark::State& bench) {
  auto state = started();
  for (auto _ : bench) {
    // Repeated on one State with none of the frame's other steps in between, so the time is that
    // of the field and blocks alone.
    flatblob::evaluate_field_and_blocks(*state);
    benchmark::DoNotOptimize(state->draw_buffer);
  }
}
BENCHMARK(BM_flatblob_field)->Unit(benchmark::kMicrosecond);

// The _reference ending lets main.cpp print this beside BM_flatblob_field, with the ratio of
// reference to fast time.
static void BM_flatblob_field_reference(benchmark::State& bench) {
  auto state = started();
  for (auto _ : bench) {
    flatblob_reference::evaluate_field_and_blocks(*state);
    benchmark::DoNotOptimize(state->draw_buffer);
  }
}
BENCHMARK(BM_flatblob_field_reference)->Unit(benchmark::kMicrosecond);
