// dotflare_driver.cpp - the dotflare program: a torus of 100 points leaves
// glowing green trails until a key is pressed; the key stays queued. Its
// palette and frame on the skeleton of dotblur_driver.h.
#include "dotblur_driver.h"
#include "dotflare.h"

namespace dotflare {

namespace {

FlareState state;  // t = 0 at the start

void next_frame() { frame(state); }

}  // namespace

int run_dotflare() { return dotblur::run_dot_program(palette_entry, kPaletteEntries, next_frame); }

}  // namespace dotflare
