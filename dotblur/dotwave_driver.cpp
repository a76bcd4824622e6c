// dotwave_driver.cpp - the dotwave program: a ball of 340 points swings along
// an ellipse, leaving a fiery trail, until a key is pressed; the key stays
// queued. Its palette and frame on the skeleton of dotblur_driver.h.
#include "dotblur_driver.h"
#include "dotwave.h"

namespace dotwave {

namespace {

WaveState state;  // t = u = 0 at the start

void next_frame() { frame(state); }

}  // namespace

int run_dotwave() { return dotblur::run_dot_program(palette_entry, kPaletteEntries, next_frame); }

}  // namespace dotwave
