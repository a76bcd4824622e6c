// dotwave_main.cpp - the dotwave program: a ball of 340 points swings along an ellipse, leaving a fiery trail.
// Runs until a key is pressed; the key stays queued.
#include "dotblur.h"
#include "dotwave.h"
#include "mode13h.h"

using namespace dotblur;

int main() {
  set_video_mode(0x13);
  dotwave::load_palette();
  // Allocated after the mode switch: running out of memory ends the program
  // with run-time error 203 while the display is still in graphics mode.
  allocate_work_buffer();
  clear_buffer(work_buffer);
  build_trig_tables();

  dotwave::WaveState state;
  for (;;) {
    dotwave::frame(state);
    present_screen(work_buffer);
    if (key_waiting()) break;
  }

  set_video_mode(0x03);
  release_work_buffer();
  return 0;
}
