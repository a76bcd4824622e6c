// twirlix_reference.h - the first, straightforward frame of the twin
// rotozoomer: every pixel computed on its own with all eight products, exactly
// as the frame rule reads. Kept to check and measure the fast kernel against.
//
//   twirlix_reference::draw_frame(pixels, angle);   // same tables as twirlix.h
#pragma once

#include <cstdint>

namespace twirlix_reference {

// One pixel of the frame at a table angle (0-359).
uint32_t frame_pixel(int angle, int x, int y);

// The 320 x 200 frame at a table angle into pixels.
void draw_frame(uint32_t* pixels, int angle);

}  // namespace twirlix_reference
