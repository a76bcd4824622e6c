// dotblur_reference.h - the first, straightforward dot-blur kernels, kept to
// check the fast ones against and to measure them by.
//
//   dotblur_reference::blur_and_fade(buffer);     // the four steps, pixel by pixel
//   dotblur_reference::dotflare_frame(state);     // stamps + reference blur
//   dotblur_reference::dotwave_frame(state);
#pragma once

#include <cstdint>

#include "dotflare.h"
#include "dotwave.h"

namespace dotblur_reference {

// For p = 0 ... 63679 in ascending order: s = B[p] + B[p + 319] + B[p + 320]
// + B[p + 321] (the last one reads 0 past the end), v = s div 4, less one when
// above zero, stored to B[p + 320].
void blur_and_fade(uint8_t* buffer);

// One frame of each program into work_buffer, through the reference blur.
void dotflare_frame(dotflare::State& state);
void dotwave_frame(dotwave::State& state);

}  // namespace dotblur_reference
