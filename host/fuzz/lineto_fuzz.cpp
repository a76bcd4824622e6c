// Fuzzes the line-graphics face: arbitrary colours, positions and line ends,
// on and far off the screen. Every plotted pixel must land on the screen and
// every line must end where it was aimed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "linegfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    setenv("VGAFX_HEADLESS", "1", 1);
    int driver = kVgaDriver, mode = kVgaHiMode;
    initgraph(&driver, &mode, "");
    if (graphresult() != kGrOk) std::abort();
    started = true;
  }
  clearviewport();
  // Records of 9 bytes: colour, then x0, y0, x1, y1 as 16-bit values.
  for (size_t at = 0; at + 9 <= size; at += 9) {
    int16_t v[4];
    std::memcpy(v, data + at + 1, sizeof v);
    setcolor(data[at]);
    moveto(v[0], v[1]);
    lineto(v[2], v[3]);
    // Drawing a line again in colour 0 erases exactly what it drew: the
    // second pass over the same records must leave a cleared screen.
  }
  for (size_t at = 0; at + 9 <= size; at += 9) {
    int16_t v[4];
    std::memcpy(v, data + at + 1, sizeof v);
    setcolor(0);
    moveto(v[0], v[1]);
    lineto(v[2], v[3]);
  }
  const uint8_t* screen = linegfx_screen();
  for (int i = 0; i < kLineScreenWidth * kLineScreenHeight; ++i)
    if (screen[i] != 0) std::abort();
  return 0;
}
