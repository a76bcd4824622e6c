// twirlix_reference.cpp - the straightforward rotozoomer frame (see the header).
#include "twirlix_reference.h"

#include "twirlix.h"

using namespace twirlix;

namespace twirlix_reference {

uint32_t frame_pixel(const State& state, int angle, int x, int y) {
  const int32_t c = state.cos_table[angle];
  const int32_t s = state.sin_table[angle];
  // First layer: turns with the angle, 4 sin(a) texels per pixel.
  const int32_t p = (c * x - s * y) >> 16;
  const int32_t q = (s * x + c * y) >> 16;
  const int32_t u = ((p * s) >> 14) & 0xFF;
  const int32_t v = ((q * s) >> 14) & 0xFF;
  const uint32_t a = state.texture_a[v * 256 + u];
  // Second layer: turns the other way, -2 sin(a) texels per pixel.
  const int32_t p2 = (c * x + s * y) >> 16;
  const int32_t q2 = (s * x - c * y) >> 16;
  const int32_t u2 = ((p2 * -s) >> 15) & 0xFF;
  const int32_t v2 = ((q2 * -s) >> 15) & 0xFF;
  const uint32_t b = state.texture_b[v2 * 256 + u2];
  return ((a >> 1) & 0x7E7E7E7Eu) + ((b >> 1) & 0x7E7E7E7Eu);
}

void draw_frame(const State& state, uint32_t* pixels, int angle) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) *pixels++ = frame_pixel(state, angle, x, y);
}

}  // namespace twirlix_reference
