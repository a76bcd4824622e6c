// twirlix_views.h - the two layers of the frame shown, each alone at full
// brightness, drawn from a State between frames (view.h):
//
//   layer1  the first texture, turned one way and zooming with the angle
//   layer2  the second texture, turned the other way at half the zoom
//
// Each reads the texel under a pixel: its column u, row v and 0xRRGGBB value.
#pragma once

#include "twirlix.h"
#include "view.h"

namespace twirlix {

extern const vgafx::View<State> kViews[2];

}  // namespace twirlix
