// view_window.cpp - the program's views in its window (view_window.h): which
// view is asked for, its drawing at the frame boundary and the inspector's
// reading of it.
#include "view_window.h"

#include <cstdio>

#include "display.h"
#include "frame.h"
#include "run.h"
#include "views.h"

namespace host {

namespace {

ShownView g_view{};                  // what the window shows; the picture alone at first
int g_wanted = -1;                   // the view asked for; -1: the picture alone
bool g_beside = false;               // the view beside the picture
int g_probe_x = -1, g_probe_y = -1;  // where the inspector wants a reading

int view_count() {
  const vgafx::ViewSource* views = host_views();
  return views ? views->count() : 0;
}

void show_picture_alone() {
  if (g_view.layout == ViewLayout::Picture) return;
  g_view.layout = ViewLayout::Picture;
  ++g_view.serial;
}

void read_probe(const vgafx::ViewSource& views) {
  g_view.probe_x = -1;
  g_view.reading_count = 0;
  if (g_probe_x < 0 || g_probe_y < 0 || g_probe_x >= g_view.width || g_probe_y >= g_view.height) return;
  vgafx::Reading r = views.probe(g_wanted, g_probe_x, g_probe_y);
  g_view.probe_x = g_probe_x;
  g_view.probe_y = g_probe_y;
  g_view.reading_count = r.count < 0 ? 0 : r.count > 3 ? 3 : r.count;
  for (int i = 0; i < 3; ++i) g_view.reading[i] = r.value[i];
}

// After a key: the picture at once, a view at the frame boundary (now, when
// the program stands at one).
void asked() {
  if (g_wanted < 0) show_picture_alone();
  else if (at_frame_boundary()) view_draw_now();
}

}  // namespace

const ShownView& shown_view() { return g_view; }

bool view_draw_now() {
  const vgafx::ViewSource* views = host_views();
  if (g_wanted < 0) return false;
  if (!views || g_wanted >= views->count() || g_display.kind == DisplayKind::Text) {
    show_picture_alone();
    return false;
  }
  const int w = views->width(g_wanted), h = views->height(g_wanted);
  if (w < 1 || h < 1 || w > kLargestViewWidth || h > kLargestViewHeight) {
    show_picture_alone();
    return false;
  }
  g_view.view = g_wanted;
  g_view.count = views->count();
  std::snprintf(g_view.name, sizeof g_view.name, "%s", views->name(g_wanted));
  std::snprintf(g_view.reads, sizeof g_view.reads, "%s", views->reads(g_wanted));
  g_view.width = w;
  g_view.height = h;
  static_assert(sizeof(vgafx::Rgb) == 3, "a view's pixels are packed RGB");
  views->draw(g_wanted, {reinterpret_cast<vgafx::Rgb*>(g_view.rgb), w, h});
  read_probe(*views);
  g_view.layout = g_beside ? ViewLayout::Beside : ViewLayout::Alone;
  ++g_view.serial;
  return true;
}

void view_next() {
  const int n = view_count();
  if (n == 0) {
    std::fprintf(stderr, "vgafx: %s has no views\n", program_name());
    return;
  }
  g_wanted = g_wanted + 1 < n ? g_wanted + 1 : -1;
  asked();
}

void view_beside() {
  const int n = view_count();
  if (n == 0) {
    std::fprintf(stderr, "vgafx: %s has no views\n", program_name());
    return;
  }
  // From the picture alone it shows the first view beside it.
  g_beside = g_wanted < 0 || !g_beside;
  if (g_wanted < 0) g_wanted = 0;
  asked();
}

void view_probe(int x, int y) {
  if (x == g_probe_x && y == g_probe_y) return;
  g_probe_x = x;
  g_probe_y = y;
  const vgafx::ViewSource* views = host_views();
  if (!views || g_view.layout == ViewLayout::Picture || !at_frame_boundary()) return;
  read_probe(*views);
  ++g_view.serial;
}

}  // namespace host
