// dotflare_driver.cpp - the dotflare program: a torus of 100 points leaves
// glowing green trails until a key is pressed; the key stays queued.
#include "dotblur_driver.h"
#include "dotflare.h"
#include "mode13h.h"

namespace dotflare {

int run_dotflare() {
  dotblur::start_dot_program(palette_entry, kPaletteEntries);
  FlareState state;
  for (;;) {
    frame(state);
    present_screen(dotblur::work_buffer);
    if (key_waiting()) break;
  }
  dotblur::end_dot_program();
  return 0;
}

}  // namespace dotflare
