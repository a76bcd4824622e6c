// view_window.h - the program's views in the window: Ctrl+X shows its views
// (views.h) one after another in place of the picture, Ctrl+Shift+X the view
// beside the picture, and the inspector (Ctrl+I) reads the value under the
// mouse through the view's probe.
//
// In a program (view_window.cpp) the view asked for is drawn from the State
// at a frame boundary, or at once while the program stands at one (paused),
// and only while one is asked for: the picture alone costs nothing. Under
// the viewer the engine draws it the same way and hands it over with the
// frame (engine_link.h); the viewer keeps the copy it was handed. The window
// (window_sdl.cpp) shows whatever shown_view() holds:
//
//   view_next();                        // the keys
//   const ShownView& v = shown_view();  // v.layout, v.rgb (v.width x v.height)
//   view_probe(x, y);                   // later: v.reading of (v.probe_x, v.probe_y)
#pragma once

#include <cstdint>

namespace host {

enum class ViewLayout : uint32_t { Picture = 0, Alone = 1, Beside = 2 };
constexpr int kLargestViewWidth = 640, kLargestViewHeight = 480;
constexpr int kLargestViewPixels = kLargestViewWidth * kLargestViewHeight;

// A plain record (it also travels in the engine's shared block).
struct ShownView {
  ViewLayout layout;  // Picture: no view is shown, and the rest is not used
  int32_t view;       // its number among the program's views
  int32_t count;      // how many views the program has
  char name[32];
  char reads[64];  // what the reading's values are, comma-separated
  int32_t width, height;
  int64_t serial;  // grows with every drawing and every change of layout
  // The inspector's reading: the view's values at point (probe_x, probe_y)
  // of it, as the view's probe gives them; probe_x -1: none.
  int32_t probe_x, probe_y;
  int32_t reading_count;
  double reading[3];
  uint8_t rgb[kLargestViewPixels * 3];  // width x height RGB, rows top first
};

// What the window shows of the views now.
const ShownView& shown_view();
void view_next();               // Ctrl+X: picture, view 1, view 2 ... picture
void view_beside();             // Ctrl+Shift+X: the view beside the picture, or alone again
void view_probe(int x, int y);  // the inspector wants the reading at (x, y) of the view; -1: none

// In a program: draws the view asked for, if any (at a frame boundary, or
// while the program stands at one); true when it drew one.
bool view_draw_now();

}  // namespace host
