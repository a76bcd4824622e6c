// dotwave_driver.cpp - the dotwave program: a ball of 340 points swings along
// an ellipse, leaving a fiery trail, until a key is pressed; the key stays
// queued.
#include "dotblur_driver.h"
#include "dotwave.h"
#include "mode13h.h"

namespace dotwave {

int run_dotwave() {
  dotblur::start_dot_program(palette_entry, kPaletteEntries);
  WaveState state;
  for (;;) {
    frame(state);
    present_screen(dotblur::work_buffer);
    if (key_waiting()) break;
  }
  dotblur::end_dot_program();
  return 0;
}

}  // namespace dotwave
