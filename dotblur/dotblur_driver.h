// dotblur_driver.h - the skeleton dotflare and dotwave both follow, where the
// dot-blur unit meets the host, and the two programs.
//
//   return dotblur::run_dot_program<dotflare::State>(dotflare::palette_entry,
//                                                    dotflare::kPaletteEntries, dotflare::kViews);
//   return dotflare::run_dotflare();    // a whole program, from its main
//
// The arithmetic is the unit's (dotblur.h, dotflare.h, dotwave.h); only the
// driver files reach the host.
#pragma once

#include <cstddef>
#include <new>
#include <span>

#include "dotblur.h"
#include "mode13h.h"
#include "views.h"

namespace dotblur {

// Graphics mode, DAC entries 0 ... palette_entries - 1 from the palette rule.
void enter_graphics(DacEntry (*palette)(int i), int palette_entries);

// The block of a program's State from the host, made after the mode switch:
// out of memory ends the program with run-time error 203 in graphics mode.
void* allocate_state(std::size_t bytes);

// Text mode, and the State's block released.
void leave_graphics(void* block);

// The skeleton: graphics and palette, the program's State from the host,
// started (the buffer cleared, the angle tables, the counters at 0); then
// frames until a key waits: the program's frame into work_buffer,
// present_screen, the key poll. The key stays queued. Then text mode and the
// block released; returns the exit status (0). The program's views (views.h)
// are offered to the host while the State lives.
template <class ProgramState>
int run_dot_program(DacEntry (*palette)(int i), int palette_entries, std::span<const vgafx::View<ProgramState>> views) {
  enter_graphics(palette, palette_entries);
  ProgramState* state = new (allocate_state(sizeof(ProgramState))) ProgramState;
  start(*state);
  const vgafx::StateViews<ProgramState> offered(*state, views);
  host_offer_views(&offered);
  for (;;) {
    frame(*state);
    present_screen(state->work_buffer);
    if (key_waiting()) break;
  }
  host_offer_views(nullptr);
  leave_graphics(state);
  return 0;
}

}  // namespace dotblur

namespace dotflare {
// The dotflare program: returns its exit status.
int run_dotflare();
}  // namespace dotflare

namespace dotwave {
// The dotwave program: returns its exit status.
int run_dotwave();
}  // namespace dotwave
