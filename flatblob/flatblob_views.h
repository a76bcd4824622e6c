// flatblob_views.h - two views of the metaballs' working, drawn from a State
// between frames (view.h):
//
//   field   the field summed at each lattice point (every second pixel both
//           ways) as a heat map, black where it was not summed because no
//           ball could lift it to 1; reads the sum
//   blocks  the 2 x 2 blocks before smoothing, in the effect's palette;
//           reads the block's palette index
#pragma once

#include "flatblob.h"
#include "view.h"

namespace flatblob {

extern const vgafx::View<State> kViews[2];

// The field sum that scales the heat map to white: the sum that paints 255.
constexpr double kFieldForWhite = 255.0 / 20;

}  // namespace flatblob
