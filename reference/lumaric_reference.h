// lumaric_reference.h - the first, straightforward triangle fillers of
// lumaric, kept as the reference the program's fillers must match bit for bit.
//
// One walker, written the plain way: every pixel of a span is stepped and
// tested against the screen on its own, every row walked. The four pixel
// rules are chosen per pixel by a switch.
//
//   lumaric_reference::fill(state, lumaric_reference::kShadeBumped, a, b, c);  // the State's maps
//   lumaric_reference::render_frame(state);  // render_frame with these fillers
#pragma once

#include "lumaric_data.h"

namespace lumaric_reference {

enum Filler { kShade, kShadeBumped, kTextureLit, kTextureBumped };

// Draws one triangle into the State's back_buffer, reading its shade_map,
// texture_map, bump_map and colour_table as the program's fillers do.
void fill(lumaric::State& state, Filler filler, const lumaric::ScreenVertex& a, const lumaric::ScreenVertex& b,
          const lumaric::ScreenVertex& c);

// The filler draw_bins uses for the State's look and bump_on.
Filler filler_for_look(const lumaric::State& state);

// The program's frame (restore, transform, bins) drawn with these fillers.
void render_frame(lumaric::State& state);

}  // namespace lumaric_reference
