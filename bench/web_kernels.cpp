// web_kernels.cpp - vgafx-web-kernels, the browser build's kernel timer: one
// frame of phongbump, lightbump and twirlix with the kernels the build has
// (built twice by web_kernels.sh, as the site is: with WebAssembly SIMD and
// plain), run under node, whose engine is the browser's.
//
//   node vgafx-web-kernels.js [--quick]    prints "NAME NANOSECONDS" a line
//
// Each figure is the median of several batches of frames, a batch about
// 40 ms (4 ms with --quick), so a busy machine's stalls fall outside it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bump_inputs.h"
#include "bumpmap.h"
#include "twirlix.h"
#include "twirlix_inputs.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The median time of one call of frame(), in nanoseconds.
template <typename Frame>
double median_frame_ns(Frame frame, double batch_seconds) {
  int per_batch = 1;
  for (;;) {  // as many frames as fill a batch (the first batches also warm up)
    const auto start = Clock::now();
    for (int i = 0; i < per_batch; ++i) frame();
    if (seconds_since(start) >= batch_seconds || per_batch >= (1 << 20)) break;
    per_batch *= 2;
  }
  std::vector<double> batches;
  for (int b = 0; b < 7; ++b) {
    const auto start = Clock::now();
    for (int i = 0; i < per_batch; ++i) frame();
    batches.push_back(seconds_since(start) * 1e9 / per_batch);
  }
  std::sort(batches.begin(), batches.end());
  return batches[batches.size() / 2];
}

double bump_frame_ns(bumpmap::Shading shading, int amplitude, double batch_seconds) {
  bumpmap::State state = inputs::bump_state(shading, amplitude);
  const bumpmap::Target picture{state.output_picture.data(), bumpmap::kScreenWidth};
  return median_frame_ns([&] { bumpmap::frame(state, picture); }, batch_seconds);
}

double twirlix_frame_ns(double batch_seconds) {
  const auto state = inputs::twirlix_state();
  std::vector<uint32_t> pixels(twirlix::kFramePixels);
  int angle = 0;
  return median_frame_ns(
      [&] {
        angle = inputs::next_twirlix_angle(angle);
        twirlix::draw_frame(*state, {pixels.data(), twirlix::kFrameWidth}, angle);
      },
      batch_seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const double batch = quick ? 0.004 : 0.04;
  // The amplitudes the programs run with (phongbump 90, lightbump 128).
  std::printf("phongbump %.0f\n", bump_frame_ns(bumpmap::Shading::light_map, 90, batch));
  std::printf("lightbump %.0f\n", bump_frame_ns(bumpmap::Shading::computed, 128, batch));
  std::printf("twirlix %.0f\n", twirlix_frame_ns(batch));
  return 0;
}
