// twirlix_inputs.h - the tables, textures and angles the twirlix timings run
// on, shared by the native benchmarks (twirlix_bench.cpp) and the browser
// build's timer (web_kernels.cpp):
//
//   auto state = inputs::twirlix_state();
//   angle = inputs::next_twirlix_angle(angle);
#pragma once

#include <cstdint>
#include <memory>

#include "twirlix.h"

namespace inputs {

// twirlix's tables and two textures of pseudo-random texels.
inline std::unique_ptr<twirlix::State> twirlix_state() {
  auto state = std::make_unique<twirlix::State>();
  twirlix::build_trig_tables(*state);
  uint32_t seed = 0x12345678u;
  for (int i = 0; i < twirlix::kTextureTexels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    state->texture_a[i] = seed >> 8;
    state->texture_b[i] = (seed >> 4) & 0x00FFFFFFu;
  }
  return state;
}

// 1..359, as the program runs; skips the flat frames at 0 and 180.
inline int next_twirlix_angle(int angle) {
  angle = angle % 359 + 1;
  return angle == 180 ? 181 : angle;
}

}  // namespace inputs
