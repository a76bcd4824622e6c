// twirlix_views.cpp - the layer views (see twirlix_views.h).
#include "twirlix_views.h"

namespace twirlix {

namespace {

// Both coordinates are masked to 0..255, so negative products land on a texel too: -1 wraps to
// 255.
struct Texel {
  int32_t u, v;
  uint32_t value;
};

// The texel each layer puts at (x, y) in the frame at the state's angle: the
// frame's rule (twirlix.h) for one pixel.
Texel first_layer(const State& state, int32_t x, int32_t y) {
  const int32_t c = state.cos_table[state.angle], s = state.sin_table[state.angle];
  // The sine also scales the step between pixels: where it is 0, the whole layer reads texel (0,
  // 0).
  const int32_t u = (((c * x - s * y) >> 16) * s >> 14) & 0xFF;
  const int32_t v = (((s * x + c * y) >> 16) * s >> 14) & 0xFF;
  return {u, v, state.texture_a[(v << 8) | u]};
}

Texel second_layer(const State& state, int32_t x, int32_t y) {
  const int32_t c = state.cos_table[state.angle], s = state.sin_table[state.angle];
  // The sine's sign is flipped, which reverses the turn, and shifting by 15 instead of 14 halves
  // the step.
  const int32_t u = (((c * x + s * y) >> 16) * -s >> 15) & 0xFF;
  const int32_t v = (((s * x - c * y) >> 16) * -s >> 15) & 0xFF;
  return {u, v, state.texture_b[(v << 8) | u]};
}

// The layer is a template argument so that drawing and probing run one rule and a probe agrees
// with the picture.
template <Texel (*layer)(const State&, int32_t, int32_t)>
void draw_layer(const State& state, vgafx::Picture picture) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint32_t t = layer(state, x, y).value;
      picture.at(x, y) = {static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)};
    }
}

template <Texel (*layer)(const State&, int32_t, int32_t)>
vgafx::Reading probe_layer(const State& state, int x, int y) {
  const Texel t = layer(state, x, y);
  return {{static_cast<double>(t.u), static_cast<double>(t.v), static_cast<double>(t.value)}, 3};
}

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// name would stay local to this file.
const vgafx::View<State> kViews[2] = {
    {"layer1", "u, v, texel", kFrameWidth, kFrameHeight, draw_layer<first_layer>, probe_layer<first_layer>},
    {"layer2", "u, v, texel", kFrameWidth, kFrameHeight, draw_layer<second_layer>, probe_layer<second_layer>},
};

}  // namespace twirlix
