// dotwave_driver.cpp - the dotwave program: a ball of 340 points swings along
// an ellipse, leaving a fiery trail, until a key is pressed; the key stays
// queued. Its palette and State on the skeleton of dotblur_driver.h.
#include "dotblur_driver.h"
#include "dotblur_views.h"
#include "dotwave.h"

namespace dotwave {

int run_dotwave() { return dotblur::run_dot_program<State>(palette_entry, kPaletteEntries, kViews); }

}  // namespace dotwave
