// dotblur_views.h - two views each of dotflare's and dotwave's working, drawn
// from a program's State between frames (view.h):
//
//   dots    the dots the frame just shown stamped, alone on black, in the
//           program's palette; reads the stamped level
//   levels  the work buffer's brightness levels as a heat map: what the
//           blur and fade have left, and what the next frame blurs again;
//           reads the level
#pragma once

#include "dotflare.h"
#include "dotwave.h"
#include "view.h"

namespace dotflare {
extern const vgafx::View<State> kViews[2];
}  // namespace dotflare

namespace dotwave {
extern const vgafx::View<State> kViews[2];
}  // namespace dotwave
