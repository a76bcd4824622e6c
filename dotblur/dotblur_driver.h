// dotblur_driver.h - what dotflare and dotwave share around the dot-blur unit:
// the start (graphics mode, palette, work buffer, tables) and the end (text
// mode, buffer back), and the two programs.
//
//   dotblur::start_dot_program(dotflare::palette_entry, dotflare::kPaletteEntries);
//   for (;;) { dotflare::frame(state); present_screen(dotblur::work_buffer); if (key_waiting()) break; }
//   dotblur::end_dot_program();
//
//   return dotflare::run_dotflare();    // a whole program, from its main
//
// The arithmetic is the unit's (dotblur.h, dotflare.h, dotwave.h); only these
// files reach the host.
#pragma once

#include "dotblur.h"

namespace dotblur {

// Allocates the 64000 bytes of work_buffer through the host; when that fails
// the program ends with the heap-overflow run-time error (status 203).
void allocate_work_buffer();
void release_work_buffer();

// Loads DAC entries 0 ... count - 1 from a program's palette rule.
void load_palette(DacEntry (*entry)(int i), int count);

// Graphics mode, the palette, then the cleared work buffer and the angle
// tables: a failed allocation ends the program while the display is still in
// graphics mode.
void start_dot_program(DacEntry (*entry)(int i), int count);

// Text mode, then the work buffer released.
void end_dot_program();

}  // namespace dotblur

namespace dotflare {
// The dotflare program: returns its exit status (0). The key stays queued.
int run_dotflare();
}  // namespace dotflare

namespace dotwave {
// The dotwave program: returns its exit status (0). The key stays queued.
int run_dotwave();
}  // namespace dotwave
