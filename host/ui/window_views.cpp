// window_views.cpp - the view and the picture composed for the window (see
// window_views.h).
#include "window_views.h"

#include <algorithm>

namespace host {

namespace {

// The panel's height in square pixels: 240 for a 320 x 200 panel shown 4:3.
int shown_height(int w, int h, bool four_three) { return four_three && w == 320 && h == 200 ? 240 : h; }

// Row y of a panel shown h_shown rows tall comes from row y * h / h_shown of
// it: at 4:3 every sixth row repeats one, as the window's own scaling does.
template <class Pixel>
void place(uint32_t* out, int out_w, const Panel& p, Pixel pixel) {
  for (int y = 0; y < p.h; ++y) {
    const int from = y * p.pic_h / p.h;
    uint32_t* row = out + static_cast<long>(p.top + y) * out_w + p.left;
    for (int x = 0; x < p.w; ++x) row[x] = pixel(x, from);
  }
}

}  // namespace

ViewPanels compose_view_picture(const ShownView& view, const uint32_t* picture_argb, int pic_w, int pic_h,
                                bool four_three, uint32_t* out) {
  ViewPanels p{};
  const int view_h = shown_height(view.width, view.height, four_three);
  p.view = {0, 0, view.width, view_h, view.width, view.height};
  p.width = view.width;
  p.height = view_h;
  if (view.layout == ViewLayout::Beside) {
    const int picture_h = shown_height(pic_w, pic_h, four_three);
    p.picture = {view.width + kViewGap, 0, pic_w, picture_h, pic_w, pic_h};
    p.width = view.width + kViewGap + pic_w;
    p.height = std::max(view_h, picture_h);
    // Centred one above the other's middle.
    p.view.top = (p.height - view_h) / 2;
    p.picture.top = (p.height - picture_h) / 2;
  }
  std::fill(out, out + static_cast<long>(p.width) * p.height, 0xFF000000u);
  const uint8_t* rgb = view.rgb;
  const int vw = view.width;
  place(out, p.width, p.view, [&](int x, int y) {
    const uint8_t* c = rgb + (static_cast<long>(y) * vw + x) * 3;
    return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
  });
  if (p.picture.w) place(out, p.width, p.picture, [&](int x, int y) { return picture_argb[y * pic_w + x]; });
  return p;
}

bool panel_point(const ViewPanels& panels, int x, int y, int* which, int* px, int* py) {
  const Panel* both[2] = {&panels.view, &panels.picture};
  for (int i = 0; i < 2; ++i) {
    const Panel& p = *both[i];
    if (p.w < 1 || x < p.left || y < p.top || x >= p.left + p.w || y >= p.top + p.h) continue;
    *which = i;
    *px = (x - p.left) * p.pic_w / p.w;
    *py = (y - p.top) * p.pic_h / p.h;
    return true;
  }
  return false;
}

}  // namespace host
