// dotblur.cpp - the dot-blur unit: angle tables, buffer clearing, dot stamp,
// palette levels. The blur-and-fade pass lives in dotblur_blur.cpp.
#include "dotblur.h"

#include <cmath>

namespace dotblur {

void build_trig_tables(AngleTables& angles) {
  for (int k = 0; k <= kAngleSteps; ++k) {
    // The angle is formed as (2k) * pi / 720, in that order, so that every
    // build of the tables agrees to the last bit.
    double angle = (2.0 * k) * M_PI / 720.0;
    angles.sin_720[k] = std::sin(angle);
    angles.cos_720[k] = std::cos(angle);
  }
}

void clear_buffer(uint8_t* buffer) {
  for (int p = 0; p < kWorkBytes; ++p) buffer[p] = 0;
}

void start(State& state) {
  clear_buffer(state.work_buffer);
  build_trig_tables(state.angles);
}

void stamp_dot(uint8_t* buffer, int16_t sx, int16_t sy, const DotSprite& sprite, uint8_t limit) {
  int first = (sy + 1) * kWorkWidth + sx + 1;  // offset of pattern row 1, column 1
  int last = (sy + 5) * kWorkWidth + sx + 5;
  bool inside = first >= 0 && last < kWorkBytes;
  for (int i = 1; i <= 5; ++i) {
    int row = (sy + i) * kWorkWidth;
    for (int j = 1; j <= 5; ++j) {
      int offset = row + sx + j;
      if (!inside && (offset < 0 || offset >= kWorkBytes)) continue;
      int v = buffer[offset] + sprite[i - 1][j - 1];
      buffer[offset] = static_cast<uint8_t>(v < limit ? v : limit);
    }
  }
}

int palette_level(int i, int q, int n) {
  if (i == 0) return 0;
  // Extended precision gives the exact integer where 63 * (i / q)^n is one:
  // 63 * (51 / 153)^2 is 7, which double precision would truncate to 6.
  long double ratio = static_cast<long double>(i) / static_cast<long double>(q);
  long double power = expl(static_cast<long double>(n) * logl(ratio));
  long double level = 63.0L * power;
  int v = static_cast<int>(level);
  return v < 63 ? v : 63;
}

}  // namespace dotblur
