// vermiq_reference.cpp - the pen in memory (see vermiq_reference.h).
#include "vermiq_reference.h"

#include <algorithm>

namespace vermiq_reference {

// Each line starts at the stored position and leaves it at the line's end, even when that end lies
// off the screen, so successive line_to calls draw one connected path.
void MemoryPen::move_to(int x, int y) {
  x_ = x;
  y_ = y;
}

void MemoryPen::line_to(int x, int y) {
  line_points(x_, y_, x, y, [this](int px, int py) {
    if (px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight)
      screen[static_cast<size_t>(py * kScreenWidth + px)] = static_cast<uint8_t>(colour_);
  });
  move_to(x, y);
}

void MemoryPen::clear() {
  std::fill(screen.begin(), screen.end(), 0);
  move_to(0, 0);
}

}  // namespace vermiq_reference
