// lumaric_views.h - two views of the mesh demo's working, drawn from a State
// between frames (view.h):
//
//   mesh  the model as a wireframe at its screen positions this frame: the
//         facets that face the viewer in white, those turned away (never
//         drawn) in dark grey; reads how many facets face the viewer
//   bins  the 80 depth bins as bars, nearest on the left, each as tall as
//         the facets it held this frame (up to 128); reads the bin under the
//         point and its count
#pragma once

#include "lumaric_data.h"
#include "view.h"

namespace lumaric {

extern const vgafx::View<State> kViews[2];

// How many facets each depth bin held this frame: the sorting of the frame
// done again from its screen vertices (the frame empties the bins as it
// draws them).
void count_bins(const State& state, uint16_t (&counts)[kBinCount]);

}  // namespace lumaric
