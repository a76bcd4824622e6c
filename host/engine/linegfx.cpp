// linegfx.cpp - the 640 x 480 x 16 line-graphics face of the host.
//
// Lines are the all-octant Bresenham walk from the current position to the
// target, both ends plotted; pixels off the screen are skipped one by one, so
// that a line drawn again in colour 0 removes exactly the pixels it drew,
// wherever it lies. Coordinates are 16-bit, as the library's were.
#include "linegfx.h"

#include <cstdint>
#include <cstring>

#include "display.h"

using host::g_display;

namespace {

int g_result = kGrOk;
int g_colour = 15;
int g_x = 0, g_y = 0;

inline void plot(int x, int y) {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(kLineScreenWidth) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(kLineScreenHeight))
    g_display.line_screen[y * kLineScreenWidth + x] = static_cast<uint8_t>(g_colour);
}

}  // namespace

void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
  int driver = graphdriver ? *graphdriver : kVgaDriver;
  int mode = graphmode ? *graphmode : kVgaHiMode;
  if (driver == 0) {  // detect: the VGA in its 640 x 480 mode
    driver = kVgaDriver;
    mode = kVgaHiMode;
  }
  if (driver != kVgaDriver) {
    g_result = kGrNotDetected;
    return;
  }
  if (mode != kVgaHiMode) {
    g_result = kGrInvalidMode;
    return;
  }
  if (!host::enter_graphics(host::DisplayKind::LineGraphics)) {
    g_result = kGrNotDetected;
    return;
  }
  if (graphdriver) *graphdriver = driver;
  if (graphmode) *graphmode = mode;
  std::memset(g_display.line_screen, 0, sizeof g_display.line_screen);
  g_colour = 15;
  g_x = g_y = 0;
  g_result = kGrOk;
  host::display_changed();
}

int graphresult() {
  int r = g_result;
  g_result = kGrOk;
  return r;
}

const char* grapherrormsg(int errorcode) {
  switch (errorcode) {
    case 0: return "No error";
    case -1: return "(graphics) not installed: use initgraph";
    case -2: return "Graphics hardware not detected";
    case -3: return "Device driver file not found (EGAVGA.BGI)";
    case -4: return "Invalid device driver file (EGAVGA.BGI)";
    case -5: return "Not enough memory to load driver";
    case -10: return "Invalid graphics mode for selected driver";
    case -11: return "Graphics error";
    default: return "Graphics error";
  }
}

void setcolor(int colour) { g_colour = colour & 15; }

void moveto(int x, int y) {
  g_x = static_cast<int16_t>(x);
  g_y = static_cast<int16_t>(y);
}

void lineto(int x, int y) {
  int x0 = g_x, y0 = g_y;
  int x1 = static_cast<int16_t>(x), y1 = static_cast<int16_t>(y);
  int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  int dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  int sx = x0 < x1 ? 1 : -1;
  int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  g_x = x1;
  g_y = y1;
}

void clearviewport() {
  std::memset(g_display.line_screen, 0, sizeof g_display.line_screen);
  g_x = g_y = 0;
}

void closegraph() { host::enter_text_mode(); }

const uint8_t* linegfx_screen() { return g_display.line_screen; }
