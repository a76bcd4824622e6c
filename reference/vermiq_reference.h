// vermiq_reference.h - the saver's curves drawn in memory, for its tests and
// its benchmark: a LinePen that draws solid one-pixel lines, both ends
// included, on a 640 x 480 screen of colour indices, by the line rule the
// line-graphics library follows (points off the screen are dropped).
//
//   vermiq_reference::MemoryPen pen;      // all colour 0, colour 15, position (0, 0)
//   vermiq::frame(state, pen);
//   pen.screen[y * 640 + x]               // the colour there
//
// line_points is the rule itself: the tests' model of the saver draws with
// it too, and the end-to-end test holds the library's lines to the model.
#pragma once

#include <cstdint>
#include <vector>

#include "vermiq_saver.h"

namespace vermiq_reference {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Calls plot(x, y) for every point of the line from (x0, y0) to (x1, y1),
// from the first end to the second, both included: Bresenham's rule with the
// error term of both axes.
template <class Plot>
void line_points(int x0, int y0, int x1, int y1, Plot plot) {
  const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int dy = y1 > y0 ? y0 - y1 : y1 - y0;
  const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

class MemoryPen final : public vermiq::LinePen {
 public:
  std::vector<uint8_t> screen = std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0);

  void set_colour(int colour) override { colour_ = colour; }
  void move_to(int x, int y) override;
  void line_to(int x, int y) override;
  // The whole screen to colour 0, the position to (0, 0).
  void clear();

 private:
  int colour_ = 15;
  int x_ = 0, y_ = 0;
};

}  // namespace vermiq_reference
