// bumpmap_relief.cpp - shapes, lettering, grain and light maps for the
// bump-mapping data sets (see bumpmap_relief.h).
#include "bumpmap_relief.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bumpmap_relief {

namespace {

// A small generator of our own so every data set is the same on every machine.
struct Random {
  uint64_t state;
  // Unsigned arithmetic wraps, so every seed is usable; seed 0 starts from state 1. The same seed
  // gives the same sequence, so changing a constant here changes every relief drawn with it.
  explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The upper 31 bits are handed out because the low bits of a generator that wraps at a power
    // of two repeat after short periods.
    return uint32_t(state >> 33);
  }
  // Uniform in [-1, 1].
  float symmetric() { return float(next() & 0xFFFFFF) / float(0x7FFFFF) - 1.0f; }
};

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, which is what rounds off bevels
// and hides grid lines in the undulation.
float smoothstep(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

using Mask = std::vector<float>;

// A running box average of radius r along rows then columns, edges clamped.
void box_blur(Mask& mask, int r) {
  // A radius of 0 leaves the mask untouched, so a bevel of 0 gives hard edges.
  if (r <= 0) return;
  Mask out(mask.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float sum = 0;
      // Clamping repeats the edge pixel, so there are 2r + 1 samples even at the border and the
      // divisor below stays right.
      for (int k = -r; k <= r; ++k) sum += mask[size_t(y) * kWidth + size_t(std::clamp(x + k, 0, kWidth - 1))];
      out[size_t(y) * kWidth + size_t(x)] = sum / float(2 * r + 1);
    }
  }
  // The column pass reads the finished row pass from out and writes back into mask; blurring in
  // place would mix averaged pixels into their neighbours' sums.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float sum = 0;
      for (int k = -r; k <= r; ++k) sum += out[size_t(std::clamp(y + k, 0, kHeight - 1)) * kWidth + size_t(x)];
      mask[size_t(y) * kWidth + size_t(x)] = sum / float(2 * r + 1);
    }
  }
}

// Raises the relief by `height` where the mask is set, with edges softened
// over `bevel` pixels and shaped so the tops stay flat.
void add_bevelled(Relief& relief, Mask mask, float height, int bevel) {
  // Two box passes make a tent-shaped filter that reaches 2 * bevel pixels to each side, so slopes
  // also spread that far outside the mask.
  box_blur(mask, bevel);
  box_blur(mask, bevel);
  // Heights add to what is there, so overlapping shapes pile up and a negative height engraves.
  // The mask must have one entry for each relief pixel.
  for (size_t i = 0; i < mask.size(); ++i) relief.height[i] += height * smoothstep(mask[i]);
}

// The 5 x 7 font: seven rows of five dots, '#' set.
struct Glyph {
  char c;
  const char* rows[7];
};
// Only capitals, digits, '-' and '.' are drawn, so text has to be upper case to show.
const Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

const Glyph* find_glyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // a space, or a character the font lacks: left blank
}

}  // namespace

// Adds smooth noise in two layers: random values on a coarse grid, blended between grid points,
// then a second grid at half the spacing and half the weight. The sum stays within about 1.5 *
// amplitude either way.
void add_undulation(Relief& relief, uint32_t seed, float amplitude, int cell) {
  for (int octave = 0; octave < 2; ++octave) {
    // The lower bound of 2 keeps a small cell from making the step 0, which the divisions below
    // could not take.
    const int step = std::max(2, cell >> octave);
    // Each pixel also reads the grid point after its own, hence the extra 2. With a width of 100
    // and a step of 30, ix reaches 3 and ix + 1 is 4, the last of 5 columns.
    const int gw = kWidth / step + 2, gh = kHeight / step + 2;
    // Each octave gets its own seed, so the finer layer does not replay the numbers of the coarser
    // one.
    Random random(seed + uint32_t(octave) * 7919u);
    std::vector<float> grid(size_t(gw) * size_t(gh));
    for (float& g : grid) g = random.symmetric();
    const float weight = amplitude / float(1 << octave);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const float fx = float(x) / float(step), fy = float(y) / float(step);
        const int ix = int(fx), iy = int(fy);
        // Easing the fraction flattens the slope at the grid points; a plain linear blend would
        // show creases along the grid lines.
        const float sx = smoothstep(fx - float(ix)), sy = smoothstep(fy - float(iy));
        auto g = [&](int gx, int gy) { return grid[size_t(gy) * size_t(gw) + size_t(gx)]; };
        // Blends along x on the grid rows above and below the pixel, then along y between the two
        // results.
        const float top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * sx;
        const float bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * sx;
        relief.at(x, y) += weight * (top + (bottom - top) * sy);
      }
    }
  }
}

void add_grain(Relief& relief, uint32_t seed, float amplitude) {
  Random random(seed);
  Mask noise(relief.height.size());
  for (float& n : noise) n = random.symmetric();
  // A light [1 2 1] smoothing each way keeps the grain fine but not harsh.
  Mask smooth(noise.size());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int l = std::max(x - 1, 0), r = std::min(x + 1, kWidth - 1);
      smooth[size_t(y) * kWidth + size_t(x)] = 0.25f * noise[size_t(y) * kWidth + size_t(l)] +
                                               0.5f * noise[size_t(y) * kWidth + size_t(x)] +
                                               0.25f * noise[size_t(y) * kWidth + size_t(r)];
    }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int u = std::max(y - 1, 0), d = std::min(y + 1, kHeight - 1);
      // Smoothing shrinks the spread of independent noise to 0.375 of its size (variance 1/16 +
      // 1/4 + 1/16 each way), and the factor 2 brings it back to 0.75. A single pixel can still
      // move by about twice the amplitude.
      relief.at(x, y) +=
          2.0f * amplitude *
          (0.25f * smooth[size_t(u) * kWidth + size_t(x)] + 0.5f * smooth[size_t(y) * kWidth + size_t(x)] +
           0.25f * smooth[size_t(d) * kWidth + size_t(x)]);
    }
}

// The profile is half an ellipsoid. With r = 10, a pixel 6 away from the centre has q = 1 - 36/100
// = 0.64 and gains 0.8 * height. The q > 0 test limits the dome to its circle and keeps the square
// root off negative values.
void add_dome(Relief& relief, float cx, float cy, float r, float height) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float dx = float(x) - cx, dy = float(y) - cy;
      const float q = 1.0f - (dx * dx + dy * dy) / (r * r);
      if (q > 0) relief.at(x, y) += height * std::sqrt(q);
    }
}

// Applies the dome's profile to the distance from a circle instead of from a point, so the ridge
// is 2 * tube wide and highest exactly at radius.
void add_ring(Relief& relief, float cx, float cy, float radius, float tube, float height) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float dx = float(x) - cx, dy = float(y) - cy;
      const float off = std::sqrt(dx * dx + dy * dy) - radius;
      const float q = 1.0f - off * off / (tube * tube);
      if (q > 0) relief.at(x, y) += height * std::sqrt(q);
    }
}

void add_pyramid(Relief& relief, float cx, float cy, float half, float height) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Taking the larger of the two distances makes the level lines square. With half = 10, a
      // pixel 5 across and 2 down has d = 0.5 and gains half the height.
      const float d = std::max(std::fabs(float(x) - cx), std::fabs(float(y) - cy)) / half;
      if (d < 1) relief.at(x, y) += height * (1.0f - d);
    }
}

// Both corners of the rectangle are inclusive. Each side must span at least 2 * corner pixels,
// since std::clamp needs its lower bound not above its upper one: a bevel of 3 gives corner = 8,
// so x1 - x0 must be 16 or more.
void add_plate(Relief& relief, int x0, int y0, int x1, int y1, float height, int bevel) {
  Mask mask(relief.height.size(), 0.0f);
  const int corner = 2 * bevel + 2;
  for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y)
    for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x) {
      // Round the corners: outside the quarter circles nothing is set.
      const int cx = std::clamp(x, x0 + corner, x1 - corner), cy = std::clamp(y, y0 + corner, y1 - corner);
      // (cx, cy) is the nearest point of the rectangle inset by corner. With corner = 8, a pixel
      // in the middle of a side is 8 away and stays (64 <= 64), while the outermost corner pixel
      // is 8 away both ways and drops out (128 > 64).
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= corner * corner) mask[size_t(y) * kWidth + size_t(x)] = 1;
    }
  add_bevelled(relief, std::move(mask), height, bevel);
}

// A character takes five dots and a gap, and the gap after the last one is taken off: two
// characters at scale 2 are 2 * 6 * 2 - 2 = 22 pixels wide.
int text_width(const std::string& text, int scale) { return text.empty() ? 0 : int(text.size()) * 6 * scale - scale; }

// x and y are the top left of the first character. The whole string goes into one mask, so
// neighbouring letters are bevelled together and their softened edges merge instead of adding up
// twice.
int add_text(Relief& relief, const std::string& text, int x, int y, int scale, float height, int bevel) {
  Mask mask(relief.height.size(), 0.0f);
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = find_glyph(text[i]);
    // The position comes from the index i, so a skipped character still leaves its six columns
    // blank.
    if (glyph == nullptr) continue;
    const int left = x + int(i) * 6 * scale;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (glyph->rows[row][col] != '#') continue;
        for (int py = y + row * scale; py < y + (row + 1) * scale; ++py)
          for (int px = left + col * scale; px < left + (col + 1) * scale; ++px)
            if (px >= 0 && px < kWidth && py >= 0 && py < kHeight) mask[size_t(py) * kWidth + size_t(px)] = 1;
      }
  }
  add_bevelled(relief, std::move(mask), height, bevel);
  // The width counts blanks and pixels clipped at the edge, so it serves for layout, not as a
  // measure of what was drawn.
  return text_width(text, scale);
}

// Heights stay unbounded floats while shapes are added; only here are they rounded and cut to
// 0..255, so a later hollow can still bring down a pile that went over 255.
std::vector<uint8_t> to_bytes(const Relief& relief) {
  std::vector<uint8_t> bytes(relief.height.size());
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::clamp(std::lround(relief.height[i]), 0l, 255l));
  return bytes;
}

// The table is indexed u * 256 + v and brightest at (127, 127), where both terms sum to 1 and the
// entry is peak. peak must lie in 0..255 to fit the byte and the clamp.
std::vector<uint8_t> light_map(int peak, float radius) {
  std::vector<uint8_t> map(65536);
  for (int u = 0; u < 256; ++u)
    for (int v = 0; v < 256; ++v) {
      const float du = float(u - 127), dv = float(v - 127);
      // Beyond radius q is held at 0, so those entries are black; without the floor the squared
      // term would grow bright again outside the rim.
      const float q = std::max(0.0f, 1.0f - (du * du + dv * dv) / (radius * radius));
      // A broad pool that fades to nothing at the rim, and a highlight.
      const float brightness = 0.72f * q * q + 0.28f * std::pow(q, 14.0f);
      // Halfway down, at q = 0.5, the pool gives 0.72 * 0.25 = 0.18 and the highlight almost
      // nothing, so a peak of 100 stores 18.
      map[size_t(u) * 256 + size_t(v)] = uint8_t(std::clamp(std::lround(float(peak) * brightness), 0l, long(peak)));
    }
  return map;
}

}  // namespace bumpmap_relief
