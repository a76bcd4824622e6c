// lumaric_frame.h - the computed shading maps and the composition of a frame.
//
// The shaded look reads a highlight map (ramp palette indices 1..254), the
// texture look a light map (colour_table light levels 0..127); both are
// 256 x 256 images indexed by the shade coordinates and mirror-symmetric.
// A frame restores the backdrop over the area the model covered last frame,
// draws the model and leaves in previous_rect the union of old and new areas,
// which the driver presents.
//
//   compute_highlight_map();  // or compute_light_map(), at a look set-up
//   render_frame();           // then present previous_rect
#pragma once

#include <cstdint>

#include "lumaric_data.h"

namespace lumaric {

// Before a frame: the area of the previous frame; after it: the union.
extern UpdateRect previous_rect;

void compute_highlight_map();
void compute_light_map();

// Copies rows min_y..max_y, columns widened to whole groups of four; an
// empty rectangle copies nothing, the part outside the screen is left out.
void copy_rect(const uint8_t* source, uint8_t* target, const UpdateRect& rect);
void copy_screen(const uint8_t* source, uint8_t* target);

void render_frame();

// The rectangle clipped to the screen, for copying and presenting: the
// columns widened to groups of four, x1 exclusive. False when empty.
struct ScreenSpan {
  int x0, y0, x1, y1;  // columns x0..x1-1, rows y0..y1
};
bool clip_rect(const UpdateRect& rect, ScreenSpan& span);

}  // namespace lumaric
