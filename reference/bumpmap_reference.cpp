// bumpmap_reference.cpp - one pixel at a time, every sum a signed 16-bit value
// (see bumpmap_reference.h).
#include "bumpmap_reference.h"

#include <cstdlib>

namespace bumpmap_reference {

namespace {
// Both renderers read the four neighbours of each pixel, which is why the one-pixel border of the
// picture is left out. One turns the offset from the light plus the slopes into a lookup in the
// light map; the other computes the brightness directly. Neither keeps anything between pixels.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
}  // namespace

void render_phong(const uint8_t* heights, const uint8_t* light_map, uint8_t* picture, int16_t lx, int16_t ly) {
  for (int y = 1; y <= kHeight - 2; ++y) {
    const int16_t ty = static_cast<int16_t>(y - 1 - ly);
    for (int x = 1; x <= kWidth - 2; ++x) {
      const int16_t tx = static_cast<int16_t>(x - lx);
      const int p = y * kWidth + x;
      const int16_t across = static_cast<int16_t>(heights[p - 1] - heights[p + 1]);
      const int16_t down = static_cast<int16_t>(heights[p - kWidth] - heights[p + kWidth]);
      // A flat spot gives 127, so with tx and ty at 0 the map is read at 127, 127. A difference of
      // -255 halves to -128, and the resulting -1 wraps to 255.
      const uint8_t nx = static_cast<uint8_t>((across >> 1) + 127);
      const uint8_t ny = static_cast<uint8_t>((down >> 1) + 127);
      const int16_t u = static_cast<int16_t>(tx + nx);
      const int16_t v = static_cast<int16_t>(ty + ny);
      if (u < 0 || u > 255 || v < 0 || v > 255) {
        picture[p] = 0;
      } else {
        picture[p] = light_map[u * 256 + v];
      }
    }
  }
}

void render_light(const uint8_t* heights, uint8_t* picture, int16_t lx, int16_t ly) {
  for (int y = 1; y <= kHeight - 2; ++y) {
    const int16_t ty = static_cast<int16_t>(y - 1 - ly);
    for (int x = 1; x <= kWidth - 2; ++x) {
      const int16_t tx = static_cast<int16_t>(x - lx);
      const int p = y * kWidth + x;
      const int16_t dx = static_cast<int16_t>(heights[p + 1] - heights[p - 1]);
      const int16_t dy = static_cast<int16_t>(heights[p + kWidth] - heights[p - kWidth]);
      int16_t a = static_cast<int16_t>(128 - std::abs(static_cast<int16_t>(dx - tx)));
      if (a <= 0) a = 0;
      int16_t b = static_cast<int16_t>(128 - std::abs(static_cast<int16_t>(dy - ty)));
      if (b <= 0) b = 0;
      // Each factor peaks at 128, so the brightest value is 16384 / 192 = 85.
      picture[p] = static_cast<uint8_t>(static_cast<uint16_t>(a * b) / 192);
    }
  }
}

}  // namespace bumpmap_reference
