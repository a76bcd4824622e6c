// dotblur_reference.cpp - the straightforward blur-and-fade and the frames
// built on it. See dotblur_reference.h.
#include "dotblur_reference.h"

#include "dotblur.h"

namespace dotblur_reference {

using namespace dotblur;

// Blurs in place after the dots are stamped, so the ascending order is part of the result: the
// value stored at p + 320 is read again for p + 1, and once more as the upper sample one row down.
void blur_and_fade(uint8_t* buffer) {
  for (int p = 0; p < kWorkBytes - kWorkWidth; ++p) {
    int right = p + 321 < kWorkBytes ? buffer[p + 321] : 0;
    int s = buffer[p] + buffer[p + 319] + buffer[p + 320] + right;
    int v = s / 4;
    if (v > 0) v = v - 1;
    buffer[p + 320] = static_cast<uint8_t>(v);
  }
}

void dotflare_frame(dotflare::State& state) {
  dotflare::stamp_frame(state);
  blur_and_fade(state.work_buffer);
}

void dotwave_frame(dotwave::State& state) {
  dotwave::stamp_frame(state);
  blur_and_fade(state.work_buffer);
}

}  // namespace dotblur_reference
