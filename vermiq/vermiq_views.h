// vermiq_views.h - two views of the saver's working on its 640 x 480 screen,
// drawn from a State between frames (view.h):
//
//   points    the seven control points, numbered by colour, each with the
//             step it takes next frame, and the polygon joining them in
//             order; reads the nearest point's number (1-7) and place
//   segments  the curve of the frame shown, each of its seven B-spline
//             segments (one per run of four control points) in a colour of
//             its own; reads the number (1-7) of a segment through the
//             pixel, 0 where none is
#pragma once

#include "view.h"
#include "vermiq_saver.h"

namespace vermiq {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

extern const vgafx::View<State> kViews[2];

}  // namespace vermiq
