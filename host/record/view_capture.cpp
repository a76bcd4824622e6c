// view_capture.cpp - the views a program offers, and their capture as PNGs
// (VGAFX_CAPTURE_VIEW=NAME:DIR, see views.h and capture.h).
//
// The view's picture and its PNG rows are allocated once, at the first frame
// captured; afterwards a frame costs the drawing and the file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run.h"
#include "capture.h"
#include "views.h"

namespace {

const vgafx::ViewSource* g_views = nullptr;

struct ViewCapture {
  int view = -1;  // -1: not looked up yet
  std::vector<vgafx::Rgb> picture;
  std::vector<const uint8_t*> rows;
};
ViewCapture g_capture;

// The view asked for, or the line that says why there is none (status 2).
int wanted_view(const std::string& name) {
  int view = g_views ? g_views->find(name.c_str()) : -1;
  if (view >= 0) return view;
  std::string have;
  for (int v = 0; g_views && v < g_views->count(); ++v)
    have += std::string(have.empty() ? "" : ", ") + g_views->name(v);
  std::fflush(stdout);
  std::fprintf(stderr, "vgafx: VGAFX_CAPTURE_VIEW=\"%s\": %s has no view of that name (%s%s)\n",
               host::escaped(name).c_str(), host::program_name(),
               have.empty() ? "it has no views" : "its views: ", have.c_str());
  std::exit(2);
}

}  // namespace

void host_offer_views(const vgafx::ViewSource* views) {
  g_views = views;
  g_capture.view = -1;
}

const vgafx::ViewSource* host_views() { return g_views; }

namespace host {

void capture_view_frame(long poll, const std::string& view_name, const std::string& folder) {
  if (g_capture.view < 0) {
    g_capture.view = wanted_view(view_name);
    const int w = g_views->width(g_capture.view), h = g_views->height(g_capture.view);
    g_capture.picture.resize(static_cast<size_t>(w) * h);
    g_capture.rows.resize(h);
  }
  const int view = g_capture.view, w = g_views->width(view), h = g_views->height(view);
  g_views->draw(view, {g_capture.picture.data(), w, h});
  char name[32];
  std::snprintf(name, sizeof name, "-%06ld.png", poll);
  std::string path = folder + "/" + view_name + name, why;
  static_assert(sizeof(vgafx::Rgb) == 3, "a view's pixels are packed RGB");
  if (!write_rgb_png(path, reinterpret_cast<const uint8_t*>(g_capture.picture.data()), w, h, g_capture.rows.data(),
                     &why)) {
    std::fflush(stdout);
    std::fprintf(stderr, "vgafx: cannot write %s: %s\n", escaped(path).c_str(), why.c_str());
    std::exit(1);
  }
}

}  // namespace host
