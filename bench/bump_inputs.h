// bump_inputs.h - the relief and light pool the bump-mapping timings run on,
// shared by the native benchmarks (bumpmap_bench.cpp) and the browser build's
// timer (web_kernels.cpp), so both time the same work:
//
//   bumpmap::State s = inputs::bump_state(bumpmap::Shading::light_map, 90);
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "bumpmap.h"

namespace inputs {

// A relief of soft bumps with some grain, and a round light pool: the kind of
// data the programs run on, in a State of each shading.
inline bumpmap::State bump_state(bumpmap::Shading shading, int amplitude) {
  bumpmap::State state;
  if (bumpmap::prepare(state, {amplitude, shading, nullptr, nullptr}, bumpmap::zeroed_block).code != 0) std::abort();
  uint8_t* heights = state.height_map.data();
  uint32_t seed = 2024;
  for (int y = 0; y < bumpmap::kScreenHeight; ++y)
    for (int x = 0; x < bumpmap::kScreenWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double bumps = 60.0 * std::sin(x * 0.11) * std::cos(y * 0.13);
      heights[size_t(y * bumpmap::kScreenWidth + x)] = uint8_t(120.0 + bumps + double(seed >> 29));
    }
  if (shading == bumpmap::Shading::light_map) {
    uint8_t* map = state.light_map.data();
    for (int u = 0; u < 256; ++u)
      for (int v = 0; v < 256; ++v) {
        const double q = 1.0 - ((u - 127) * (u - 127) + (v - 127) * (v - 127)) / (127.0 * 127.0);
        map[size_t(u * 256 + v)] = uint8_t(q > 0 ? 128.0 * q * q : 0.0);
      }
  }
  return state;
}

}  // namespace inputs
