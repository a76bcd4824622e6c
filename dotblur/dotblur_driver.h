// dotblur_driver.h - the skeleton dotflare and dotwave both follow, where the
// dot-blur unit meets the host, and the two programs.
//
//   return dotblur::run_dot_program(dotflare::palette_entry, dotflare::kPaletteEntries, next_frame);
//   return dotflare::run_dotflare();    // a whole program, from its main
//
// The arithmetic is the unit's (dotblur.h, dotflare.h, dotwave.h); only the
// driver files reach the host.
#pragma once

#include "dotblur.h"

namespace dotblur {

// Graphics mode, DAC entries 0 ... palette_entries - 1 from the palette rule,
// the work buffer from the host (after the mode switch: out of memory ends
// the program with run-time error 203 in graphics mode), cleared, the angle
// tables; then frames until a key waits: the program's frame into
// work_buffer, present_screen, the key poll. The key stays queued. Then text
// mode and the buffer released; returns the exit status (0).
int run_dot_program(DacEntry (*palette)(int i), int palette_entries, void (*frame)());

}  // namespace dotblur

namespace dotflare {
// The dotflare program: returns its exit status.
int run_dotflare();
}  // namespace dotflare

namespace dotwave {
// The dotwave program: returns its exit status.
int run_dotwave();
}  // namespace dotwave
