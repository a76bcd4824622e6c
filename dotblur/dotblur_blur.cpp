// dotblur_blur.cpp - blur_and_fade, the four-tap average minus one.
//
// The pass is in place and ascending, so each pixel needs the value just
// written to its left: taken pixel by pixel that is one long serial chain
// through the whole buffer, and its latency sets the speed. This version
// keeps the result bit for bit and breaks the chain within each row:
//
// - A row's taps from the old picture and the row above (already final) are
//   summed first: c[x] = above + itself + right - 4. What is left is the chain
//   v[x] = max(c[x] + v[x - 1], 0) >> 2, which is (s div 4) less one when not
//   zero for s = c[x] + 4 + v[x - 1].
// - The row is cut into kSegments segments run side by side. The first starts
//   from the true left value; each other segment starts from an unknown one,
//   so it runs twice, from the lowest (0) and the highest (255) value a left
//   neighbour can hold. The step is monotone and divides differences by four,
//   so the two runs meet within a few pixels; from there on both equal the
//   true values, whatever the true start was.
// - Once every segment has its true values, the few pixels before each
//   meeting point are worked out again from the true left neighbour.
// - A row whose runs do not meet within kSettle pixels (rare) is finished
//   pixel by pixel.
#include "dotblur.h"

namespace dotblur {

namespace {

constexpr int kSegments = 8;
constexpr int kSegmentLength = kWorkWidth / kSegments;
constexpr int kSettle = 8;  // pixels the two speculative runs get to meet
static_assert(kWorkWidth % kSegments == 0 && kSettle < kSegmentLength);

// The new value of a pixel from its row sum less four and its left neighbour.
inline int fade_step(int c, int left) {
  int s = c + left;
  return (s < 0 ? 0 : s) >> 2;
}

// c[x] = above + itself + right - 4, over the old values of row y.
void sum_row_taps(const uint8_t* buffer, int y, int16_t* c) {
  const uint8_t* row = buffer + y * kWorkWidth;
  const uint8_t* above = row - kWorkWidth;
  for (int x = 0; x < kWorkWidth - 1; ++x) c[x] = static_cast<int16_t>(above[x] + row[x] + row[x + 1] - 4);
  // The right neighbour of the row's last pixel is the first pixel of the next
  // row, still old; past the very last pixel it reads 0.
  int next = y + 1 < kWorkBytes / kWorkWidth ? row[kWorkWidth] : 0;
  c[kWorkWidth - 1] = static_cast<int16_t>(above[kWorkWidth - 1] + row[kWorkWidth - 1] + next - 4);
}

void blur_row(uint8_t* buffer, int y) {
  int16_t c[kWorkWidth];
  sum_row_taps(buffer, y, c);
  uint8_t* row = buffer + y * kWorkWidth;

  // Settling: segment 0 runs from the true left value, the others from 0 and 255.
  int v[kSegments], hi[kSegments];
  v[0] = hi[0] = row[-1];
  for (int k = 1; k < kSegments; ++k) v[k] = 0, hi[k] = 255;
  for (int j = 0; j < kSettle; ++j) {
    v[0] = fade_step(c[j], v[0]);
    row[j] = static_cast<uint8_t>(v[0]);
    for (int k = 1; k < kSegments; ++k) {
      v[k] = fade_step(c[k * kSegmentLength + j], v[k]);
      hi[k] = fade_step(c[k * kSegmentLength + j], hi[k]);
    }
  }
  bool settled = true;
  for (int k = 1; k < kSegments; ++k) settled &= v[k] == hi[k];
  if (!settled) {
    int left = v[0];
    for (int x = kSettle; x < kWorkWidth; ++x) {
      left = fade_step(c[x], left);
      row[x] = static_cast<uint8_t>(left);
    }
    return;
  }

  // The rest of every segment, side by side.
  for (int j = kSettle; j < kSegmentLength; ++j) {
    for (int k = 0; k < kSegments; ++k) {
      v[k] = fade_step(c[k * kSegmentLength + j], v[k]);
      row[k * kSegmentLength + j] = static_cast<uint8_t>(v[k]);
    }
  }

  // The settling pixels of segments 1 ... from their true left neighbours.
  int left[kSegments];
  for (int k = 1; k < kSegments; ++k) left[k] = row[k * kSegmentLength - 1];
  for (int j = 0; j < kSettle; ++j) {
    for (int k = 1; k < kSegments; ++k) {
      left[k] = fade_step(c[k * kSegmentLength + j], left[k]);
      row[k * kSegmentLength + j] = static_cast<uint8_t>(left[k]);
    }
  }
}

}  // namespace

void blur_and_fade(uint8_t* buffer) {
  // Row 0 is never written; each row needs the row above final.
  for (int y = 1; y < kWorkBytes / kWorkWidth; ++y) blur_row(buffer, y);
}

}  // namespace dotblur
