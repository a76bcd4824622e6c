// window_views.h - the picture the window shows while a view is asked for
// (view_window.h): the view alone, or the view on the left and the display's
// picture on the right, both in square pixels on a black ground.
//
//   ViewPanels p = compose_view_picture(shown_view(), argb, 320, 200, true, composed);
//   // composed: p.width x p.height ARGB pixels, shown in square pixels
//   int which, x, y;
//   if (panel_point(p, cx, cy, &which, &x, &y)) ...  // which: kViewPanel or kPicturePanel
//
// A 320 x 200 picture is shown at 4:3 (its rows repeated in the window's
// fixed pattern to 240), and so is a view of the same size (it is drawn in
// screen positions); other views keep their own shape.
#pragma once

#include <cstdint>

#include "view_window.h"

namespace host {

struct Panel {
  int left, top, w, h;  // in the composed picture; w 0: not shown
  int pic_w, pic_h;     // its own pixels
};
struct ViewPanels {
  int width, height;  // the composed picture
  Panel view, picture;
};

constexpr int kViewGap = 8;  // between the view and the picture
constexpr int kLargestComposed = (640 + kViewGap + 640) * 480;
constexpr int kViewPanel = 0, kPicturePanel = 1;

// Composes the view (and, beside it, the pic_w x pic_h ARGB picture) into
// out, room for kLargestComposed pixels. four_three: 320 x 200 panels shown 4:3.
ViewPanels compose_view_picture(const ShownView& view, const uint32_t* picture_argb, int pic_w, int pic_h,
                                bool four_three, uint32_t* out);

// The panel and its own pixel under point (x, y) of the composed picture;
// false over neither.
bool panel_point(const ViewPanels& panels, int x, int y, int* which, int* px, int* py);

// Where the window placed the view and the picture last; nullptr while it
// shows the picture alone (window_sdl.cpp).
const ViewPanels* sdl_window_view_panels();

}  // namespace host
