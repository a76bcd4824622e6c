// dotblur_driver.cpp - the skeleton dotflare and dotwave share (see
// dotblur_driver.h).
#include "dotblur_driver.h"

#include "host.h"
#include "mode13h.h"

namespace dotblur {

namespace {

void allocate_work_buffer() {
  work_buffer = static_cast<uint8_t*>(host_allocate(kWorkBytes));
  if (work_buffer == nullptr) runtime_error_exit(203, "heap overflow: no room for work_buffer");
}

void release_work_buffer() {
  host_release(work_buffer);
  work_buffer = nullptr;
}

void load_palette(DacEntry (*palette)(int i), int entries) {
  for (int i = 0; i < entries; ++i) {
    const DacEntry e = palette(i);
    set_dac_entry(i, e.red, e.green, e.blue);
  }
}

}  // namespace

int run_dot_program(DacEntry (*palette)(int i), int palette_entries, void (*frame)()) {
  set_video_mode(0x13);
  load_palette(palette, palette_entries);
  // Allocated after the mode switch: running out of memory ends the program
  // with run-time error 203 while the display is still in graphics mode.
  allocate_work_buffer();
  clear_buffer(work_buffer);
  build_trig_tables();

  for (;;) {
    frame();
    present_screen(work_buffer);
    if (key_waiting()) break;
  }

  set_video_mode(0x03);
  release_work_buffer();
  return 0;
}

}  // namespace dotblur
