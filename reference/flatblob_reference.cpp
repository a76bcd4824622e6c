// flatblob_reference.cpp - every lattice point summed at extended precision.
#include "flatblob_reference.h"

#include "flatblob.h"

namespace flatblob_reference {

using namespace flatblob;

// Sums each blob's strength over squared distance at every second pixel and paints a 2 x 2 block
// where the sum exceeds 1. The sum starts from what field_grid already holds.
void evaluate_field_and_blocks(State& state) {
  for (int x = 0; x < kWidth; x += 2) {
    for (int y = 0; y < kHeight; y += 2) {
      float& field = state.field_grid[x * kHeight + y];
      for (const Blob& b : state.blobs) {
        long double dy = static_cast<long double>(y) - b.y;
        long double dx = static_cast<long double>(x) - b.x;
        long double value = b.strength / (dy * dy + dx * dx);
        // Narrowing to float after each blob makes the result depend on the blobs' order.
        field = static_cast<float>(field + value);
      }
      long double v = static_cast<long double>(field) * 20;
      // Brightness reaches 255 at a field of 12.75.
      int intensity = v >= 255 ? 255 : static_cast<int>(static_cast<float>(v));
      if (field > 1.0f) {
        uint8_t* p = state.draw_buffer + y * kWidth + x;
        p[0] = p[1] = p[kWidth] = p[kWidth + 1] = static_cast<uint8_t>(intensity);
      }
    }
  }
}

}  // namespace flatblob_reference
