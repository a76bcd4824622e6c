// volblob_views.h - three views of the marching cubes' working, drawn from a
// State between frames (view.h):
//
//   slice      the middle layer of the sampled field (z index 8), each of its
//              16 x 16 samples a 16-pixel square of a heat map, white at twice
//              the iso level, the squares above the level outlined; reads the
//              sample's value
//   wireframe  the triangles marching cubes cut from the field this frame,
//              projected as the filler projects them, drawn as their edges;
//              reads the frame's triangle count
//   depth      the depth buffer the frame was drawn against, as a heat map
//              from the grid's far face (dark) to its near face (white),
//              black where no triangle lies; reads the depth there (world
//              z - 820, larger is nearer; -80000 where empty)
#pragma once

#include "view.h"
#include "volblob_scene.h"

namespace volblob {

constexpr int kSliceLayer = 8;
constexpr int kSliceSquare = 16;  // pixels a sample

extern const vgafx::View<State> kViews[3];

// The depth view's colour of a depth; the grid's far and near faces.
constexpr int32_t kDepthFar = -820, kDepthNear = -500;
vgafx::Rgb depth_colour(int32_t depth);

}  // namespace volblob
