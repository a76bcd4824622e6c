// twirlix_reference.h - the first, straightforward frame of the twin
// rotozoomer: every pixel computed on its own with all eight products, exactly
// as the frame rule reads. Kept to check and measure the fast kernel against.
//
//   twirlix_reference::draw_frame(state, pixels, angle);   // the state's tables and textures
#pragma once

#include <cstdint>

#include "twirlix.h"

namespace twirlix_reference {

// One pixel of the frame at a table angle (0-359).
uint32_t frame_pixel(const twirlix::State& state, int angle, int x, int y);

// The 320 x 200 frame at a table angle into pixels, rows of 320.
void draw_frame(const twirlix::State& state, uint32_t* pixels, int angle);

}  // namespace twirlix_reference
