// dotblur_driver.cpp - the start and end dotflare and dotwave share (see
// dotblur_driver.h).
#include "dotblur_driver.h"

#include "host.h"
#include "mode13h.h"

namespace dotblur {

void allocate_work_buffer() {
  work_buffer = static_cast<uint8_t*>(host_allocate(kWorkBytes));
  if (work_buffer == nullptr) runtime_error_exit(203, "heap overflow: no room for work_buffer");
}

void release_work_buffer() {
  host_release(work_buffer);
  work_buffer = nullptr;
}

void load_palette(DacEntry (*entry)(int i), int count) {
  for (int i = 0; i < count; ++i) {
    const DacEntry e = entry(i);
    set_dac_entry(i, e.red, e.green, e.blue);
  }
}

void start_dot_program(DacEntry (*entry)(int i), int count) {
  set_video_mode(0x13);
  load_palette(entry, count);
  // Allocated after the mode switch: running out of memory ends the program
  // with run-time error 203 while the display is still in graphics mode.
  allocate_work_buffer();
  clear_buffer(work_buffer);
  build_trig_tables();
}

void end_dot_program() {
  set_video_mode(0x03);
  release_work_buffer();
}

}  // namespace dotblur
