// dotblur_driver.cpp - the skeleton dotflare and dotwave share (see
// dotblur_driver.h).
#include "dotblur_driver.h"

#include "host.h"

namespace dotblur {

void enter_graphics(DacEntry (*palette)(int i), int palette_entries) {
  set_video_mode(0x13);
  for (int i = 0; i < palette_entries; ++i) {
    const DacEntry e = palette(i);
    set_dac_entry(i, e.red, e.green, e.blue);
  }
}

void* allocate_state(std::size_t bytes) {
  // The State's block holds work_buffer: running out of memory is the heap
  // error for it, while the display is still in graphics mode.
  void* block = host_allocate(bytes);
  if (block == nullptr) runtime_error_exit(203, "heap overflow: no room for work_buffer");
  return block;
}

void leave_graphics(void* block) {
  set_video_mode(0x03);
  host_release(block);
}

}  // namespace dotblur
