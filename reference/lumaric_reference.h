// lumaric_reference.h - the first, straightforward triangle fillers of
// lumaric, kept as the reference the program's fillers must match bit for bit.
//
// One walker, written the plain way: every pixel of a span is stepped and
// tested against the screen on its own, every row walked. The four pixel
// rules are chosen per pixel by a switch.
//
//   lumaric_reference::fill(lumaric_reference::kShadeBumped, a, b, c);  // reads the core's maps
//   lumaric_reference::render_frame();  // render_frame with these fillers
#pragma once

#include "lumaric_data.h"

namespace lumaric_reference {

enum Filler { kShade, kShadeBumped, kTextureLit, kTextureBumped };

// Draws one triangle into back_buffer, reading shade_map, texture_map,
// bump_map and colour_table as the program's fillers do.
void fill(Filler filler, const lumaric::ScreenVertex& a, const lumaric::ScreenVertex& b, const lumaric::ScreenVertex& c);

// The filler draw_bins uses for the current look and bump_on.
Filler filler_for_look();

// The program's frame (restore, transform, bins) drawn with these fillers.
void render_frame();

}  // namespace lumaric_reference
