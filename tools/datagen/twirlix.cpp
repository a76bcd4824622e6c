// twirlix.cpp - writes the twirlix data set: texture.raw and texture1.raw, two
// 256 x 256 raw RGB pictures (three bytes a pixel, rows top first, 196608
// bytes each) that tile seamlessly in both directions.
//
//   datagen-twirlix OUTDIR [--force]   (data_set.h: how the folder is written)
//
// texture.raw, the layer that zooms furthest out (up to 4 texels a pixel), is
// a smooth colour plasma: sums of sines whose periods divide 256, mapped
// through a cycling rainbow. texture1.raw is a patterned tile: 4 x 4 glazed
// ceramic cells with bevelled edges and a ring inlay, colours varied per cell
// by a seeded generator, supersampled so the edges are smooth. Deterministic:
// no clock, no random device.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data_set.h"

namespace {

constexpr int kSide = 256;
constexpr double kTau = 6.283185307179586;

struct Rgb {
  double r, g, b;
};

uint8_t to_byte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 1.0) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0));
}

// A small xorshift generator so the cell colours are the same on every run.
struct Xorshift {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double unit() { return (next() >> 8) / 16777216.0; }
};

// The plasma field at texel (x, y); every term has a period dividing 256 in
// both directions, so the picture wraps without a seam.
double plasma_field(double x, double y) {
  const double fx = x / kSide * kTau, fy = y / kSide * kTau;
  return std::sin(2.0 * fx + 1.5 * std::sin(fy)) + std::sin(3.0 * fy + 1.2 * std::cos(fx + 2.0 * fy)) +
         std::sin(fx + fy + 0.8 * std::sin(2.0 * fx - fy)) + 0.6 * std::cos(2.0 * fx - 3.0 * fy);
}

// A rainbow of saturated colours that cycles with t.
Rgb rainbow(double t) {
  const double a = kTau * t;
  return {0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::cos(a - kTau / 3.0), 0.5 + 0.5 * std::cos(a - 2.0 * kTau / 3.0)};
}

std::vector<uint8_t> make_plasma() {
  std::vector<uint8_t> bytes;
  bytes.reserve(3 * kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double f = plasma_field(x, y);  // about -3.4 .. 3.4
      Rgb c = rainbow(f * 0.22 + 0.15);
      // A little brightness ripple from the same field keeps it lively.
      const double light = 0.78 + 0.22 * std::sin(f * 2.1);
      bytes.push_back(to_byte(c.r * light));
      bytes.push_back(to_byte(c.g * light));
      bytes.push_back(to_byte(c.b * light));
    }
  return bytes;
}

constexpr int kCells = 4;                 // cells per side
constexpr double kCell = kSide / kCells;  // 64 texels

struct CellColours {
  Rgb glaze, inlay;
};

// Two families of glaze alternate like a chess board; each cell varies a bit.
std::vector<CellColours> make_cell_colours() {
  Xorshift rng{0x7E1A2F3Bu};
  std::vector<CellColours> cells(kCells * kCells);
  for (int cy = 0; cy < kCells; ++cy)
    for (int cx = 0; cx < kCells; ++cx) {
      const bool dark = ((cx + cy) & 1) != 0;
      const double j = rng.unit() * 0.12;
      CellColours& c = cells[cy * kCells + cx];
      if (dark) {
        c.glaze = {0.10 + j, 0.16 + j, 0.52 + 2 * j};  // deep cobalt
        c.inlay = {0.98, 0.78 - j, 0.22};              // gold
      } else {
        c.glaze = {0.92, 0.86 - j, 0.70 - j};  // cream
        c.inlay = {0.80 + j, 0.18, 0.30 + j};  // crimson
      }
    }
  return cells;
}

// The colour of one point of the tile, px and py in texels (may be fractional).
Rgb tile_colour(double px, double py, const std::vector<CellColours>& cells) {
  const int cx = static_cast<int>(px / kCell) % kCells;
  const int cy = static_cast<int>(py / kCell) % kCells;
  const CellColours& cc = cells[cy * kCells + cx];
  // Position inside the cell, -1 .. 1.
  const double lx = (px - cx * kCell) / kCell * 2.0 - 1.0;
  const double ly = (py - cy * kCell) / kCell * 2.0 - 1.0;
  const double edge = std::fmax(std::fabs(lx), std::fabs(ly));
  if (edge > 0.94) return {0.06, 0.05, 0.05};  // the grout between cells
  Rgb c = cc.glaze;
  // Bevel: lit from the top left, shadowed bottom right.
  if (edge > 0.80) {
    const double shade = (std::fabs(lx) > std::fabs(ly) ? -lx : -ly) * 0.35;
    c = {c.r + shade, c.g + shade, c.b + shade};
  } else {
    // A soft dome of light on the glaze.
    const double d2 = (lx + 0.3) * (lx + 0.3) + (ly + 0.3) * (ly + 0.3);
    const double gloss = 0.25 * std::exp(-d2 * 3.0);
    c = {c.r + gloss, c.g + gloss, c.b + gloss};
  }
  // The inlay: a ring with a diamond in the middle.
  const double radius = std::sqrt(lx * lx + ly * ly);
  const bool ring = radius > 0.45 && radius < 0.62;
  const bool diamond = std::fabs(lx) + std::fabs(ly) < 0.28;
  if (ring || diamond) {
    const double lift = ring ? 0.15 * (0.535 - radius) / 0.085 * -ly : 0.1;
    c = {cc.inlay.r + lift, cc.inlay.g + lift, cc.inlay.b + lift};
  }
  return c;
}

std::vector<uint8_t> make_tiles() {
  const std::vector<CellColours> cells = make_cell_colours();
  constexpr int kSub = 4;  // 4 x 4 samples per texel
  std::vector<uint8_t> bytes;
  bytes.reserve(3 * kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const Rgb c = tile_colour(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub, cells);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      const double n = kSub * kSub;
      bytes.push_back(to_byte(sum.r / n));
      bytes.push_back(to_byte(sum.g / n));
      bytes.push_back(to_byte(sum.b / n));
    }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const data_set::Request request = data_set::request(argc, argv, "twirlix");
  return data_set::write(request, {{"texture.raw", make_plasma()}, {"texture1.raw", make_tiles()}});
}
