// views.h - how a program hands the host the views of its working.
//
// A driver offers its core's views once its State is started; the host draws
// one only when asked (VGAFX_CAPTURE_VIEW, the window), at a frame boundary,
// so a view not shown costs nothing:
//
//   static flatblob::State state;
//   flatblob::start(state);
//   static const vgafx::StateViews<flatblob::State> views(state, flatblob::kViews);
//   host_offer_views(&views);
//
// The source must stay alive until the program ends (or offers nullptr).
#pragma once

#include "view.h"

void host_offer_views(const vgafx::ViewSource* views);

// The views offered, or nullptr.
const vgafx::ViewSource* host_views();
