// flatblob_views.cpp - the field and block views (see flatblob_views.h).
#include "flatblob_views.h"

namespace flatblob {

namespace {

// The lattice point a pixel belongs to: the top-left of its 2 x 2 block.
float field_at(const State& state, int x, int y) { return state.field_grid[(x & ~1) * kHeight + (y & ~1)]; }

void draw_field(const State& state, vgafx::Picture picture) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.at(x, y) = vgafx::heat(field_at(state, x, y) / kFieldForWhite);
}

vgafx::Reading probe_field(const State& state, int x, int y) { return {{field_at(state, x, y)}, 1}; }

void draw_blocks(const State& state, vgafx::Picture picture) {
  vgafx::Rgb palette[256];
  for (int i = 0; i < 256; ++i) {
    int r, g, b;
    palette_entry(i, &r, &g, &b);
    // Widens 6-bit DAC levels to 8 bits, so 63 becomes 255 and 24 becomes 97. Multiplying before
    // dividing matters, since r / 63 in integers would be 0 for every level below 63.
    palette[i] = {static_cast<uint8_t>(r * 255 / 63), static_cast<uint8_t>(g * 255 / 63),
                  static_cast<uint8_t>(b * 255 / 63)};
  }
  // draw_buffer is row-major like the picture, so one running index serves both; field_grid is
  // column-major and needs field_at.
  for (int i = 0; i < kWidth * kHeight; ++i) picture.pixels[i] = palette[state.draw_buffer[i]];
}

vgafx::Reading probe_blocks(const State& state, int x, int y) {
  return {{static_cast<double>(state.draw_buffer[y * kWidth + x])}, 1};
}

}  // namespace

// The order counts: the tests take entry 0 as the field and entry 1 as the blocks.
const vgafx::View<State> kViews[2] = {
    {"field", "field", kWidth, kHeight, draw_field, probe_field},
    {"blocks", "index", kWidth, kHeight, draw_blocks, probe_blocks},
};

}  // namespace flatblob
