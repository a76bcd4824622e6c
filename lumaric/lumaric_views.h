// lumaric_views.h - three views of the mesh demo's working, drawn from a State
// between frames (view.h):
//
//   mesh  the model as a wireframe at its screen positions this frame: the
//         facets that face the viewer in white, those turned away (never
//         drawn) in dark grey; reads how many facets face the viewer
//   bins  the 80 depth bins as bars, nearest on the left, each as tall as
//         the facets it held this frame (up to 128); reads the bin under the
//         point and its count
//   shading  the shading index of the normals at every pixel the frame drew
//            the model on: the shade map row (red) and column (green) the
//            fillers walk across each facet from its corners' rotated
//            normals, the last facet drawn at a pixel giving it; black off the
//            model. The plain fillers read the map there; with the bump map on
//            each is moved by the bump's slopes first. Reads the row and
//            column (-1, -1 off the model)
#pragma once

#include "lumaric_data.h"
#include "view.h"

namespace lumaric {

extern const vgafx::View<State> kViews[3];

// The shading view's colour of a shade map row and column (each 0..255).
constexpr uint8_t kShadingBlue = 96;
vgafx::Rgb shading_colour(int row, int col);

// How many facets each depth bin held this frame: the sorting of the frame
// done again from its screen vertices (the frame empties the bins as it
// draws them).
void count_bins(const State& state, uint16_t (&counts)[kBinCount]);

}  // namespace lumaric
