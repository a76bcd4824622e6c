// bumpmap_views.h - three views of a bump program's working, drawn from a
// State between frames (view.h); phongbump and lightbump share them:
//
//   heights  the height picture in grey; reads the height and its slopes
//   slopes   the slopes as a normal map, the slope across in red and the
//            slope down in green, flat ground mid-grey-yellow; reads both
//   light    where the light of the frame shown stood: the light as it
//            would fall on flat ground (the light map or the computed
//            pyramid, by the program's shading), crossed at its centre;
//            reads the light's place
//
// A slope is the height of the next pixel less that of the previous one,
// across (x) or down (y); the one-pixel frame has none.
#pragma once

#include "bumpmap.h"
#include "view.h"

namespace bumpmap {

extern const vgafx::View<State> kViews[3];

// The light of the frame just drawn: frame() steps the path after rendering.
LightPosition drawn_light_position(const State& state);

}  // namespace bumpmap
