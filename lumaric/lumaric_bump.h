// lumaric_bump.h - the bump-mapped fillers.
//
// bump_map is laid over the model with the texture coordinates; per pixel the
// height differences one screen pixel right/left and below/above (measured in
// texture space through the across and down gradients) push the shade map
// look-up sideways, so the highlight, the reflection or the light follows the
// relief. A look-up pushed outside 0..255 gives palette index 0.
//
//   fill_shade_bumped(a, b, c, shade_map, bump_map, back_buffer);
//   fill_texture_bumped(a, b, c, shade_map, texture_map, bump_map, colour_table, back_buffer);
//
// Both use the walker of lumaric_walker.h unchanged.
#pragma once

#include <cstdint>

#include "lumaric_data.h"

namespace lumaric {

void fill_shade_bumped(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* shade,
                       const uint8_t* bump, uint8_t* target);
void fill_texture_bumped(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* light,
                         const uint8_t* texture, const uint8_t* bump, const uint8_t* colour_table, uint8_t* target);

// The down gradients (change per pixel downwards) of tex_row and tex_col.
struct DownGradients {
  int16_t tex_row, tex_col;
};
// Set-up steps 3 to 7 of a bumped fill: false when the triangle draws nothing.
bool setup_down_gradients(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, DownGradients& down);

}  // namespace lumaric
