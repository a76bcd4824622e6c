// dotflare_driver.cpp - the dotflare program: a torus of 100 points leaves
// glowing green trails until a key is pressed; the key stays queued. Its
// palette and State on the skeleton of dotblur_driver.h.
#include "dotblur_driver.h"
#include "dotblur_views.h"
#include "dotflare.h"

namespace dotflare {

int run_dotflare() { return dotblur::run_dot_program<State>(palette_entry, kPaletteEntries, kViews); }

}  // namespace dotflare
