// datagen/volblob.cpp - writes volblob's data set: texture2.raw and texture.pal.
//
//   datagen-volblob OUTDIR [--force]   (data_set.h: how the folder is written)
//
// texture2.raw: 256 x 256 palette indices, row-major, a molten marble of
// glowing veins through a darker crust (indices 1..255, never the black
// background 0). texture.pal: 256 DAC colours (red, green, blue 0..63), a heat
// ramp from near-black crimson through red and orange to a white-hot yellow,
// with faint cool highlights laid in as bands so the blobs read as liquid
// metal. Deterministic: a fixed-seed generator, no clock.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data_set.h"

namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979323846;

// splitmix64: small, fast and fully determined by its seed.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Value noise on a lattice of `cells` x `cells` that wraps at the image edge,
// so the texture tiles without a seam.
struct Lattice {
  int cells;
  std::vector<double> value;
  Lattice(int n, Random& random) : cells(n), value(static_cast<size_t>(n) * n) {
    for (double& v : value) v = random.unit();
  }
  double at(int x, int y) const { return value[static_cast<size_t>((y % cells) * cells + (x % cells))]; }
  double sample(double x, double y) const {
    double fx = x * cells / kSize, fy = y * cells / kSize;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
  }
};

// Sum of octaves, 0..1.
double turbulence(const std::vector<Lattice>& octaves, double x, double y) {
  double sum = 0, weight = 1, total = 0;
  for (const Lattice& o : octaves) {
    sum += weight * o.sample(x, y);
    total += weight;
    weight *= 0.5;
  }
  return sum / total;
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

std::vector<uint8_t> make_texture() {
  Random random{0x766F6C626C6F62ull};
  std::vector<Lattice> warp, grain;
  for (int cells : {4, 8, 16, 32, 64}) warp.emplace_back(cells, random);
  for (int cells : {16, 32, 64, 128}) grain.emplace_back(cells, random);

  std::vector<uint8_t> texture(kSize * kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Veins: a sine across the image bent by turbulence; whole periods
      // along both axes keep the tiling.
      double t = 2 * kPi * (3.0 * x + 2.0 * y) / kSize + 9.0 * turbulence(warp, x, y);
      double vein = 0.5 + 0.5 * std::sin(t);
      vein = std::pow(vein, 3.0);                        // thin bright veins, wide crust
      double crust = turbulence(grain, x + 37, y + 91);  // mottled surface
      double heat = clamp01(0.18 + 0.62 * vein + 0.35 * (crust - 0.5) + 0.2 * vein * crust);
      texture[static_cast<size_t>(y * kSize + x)] = static_cast<uint8_t>(1 + std::lround(heat * 254));
    }
  }
  return texture;
}

// Heat ramp stops: index, red, green, blue (0..63).
struct Stop {
  int index;
  double r, g, b;
};

std::vector<uint8_t> make_palette() {
  const Stop stops[] = {
      {1, 4, 0, 2},     {40, 14, 1, 3},    {90, 34, 4, 2},    {140, 52, 14, 0},
      {185, 62, 32, 2}, {220, 63, 50, 12}, {245, 63, 60, 38}, {255, 63, 63, 56},
  };
  std::vector<uint8_t> palette(768, 0);
  for (int n = 1; n < 256; ++n) {
    int s = 0;
    while (stops[s + 1].index < n) ++s;
    const Stop& a = stops[s];
    const Stop& b = stops[s + 1];
    double t = static_cast<double>(n - a.index) / (b.index - a.index);
    double r = a.r + (b.r - a.r) * t, g = a.g + (b.g - a.g) * t, bl = a.b + (b.b - a.b) * t;
    // A cool sheen rides on the darker crust in soft bands, like a molten
    // surface catching a bluish sky.
    double sheen = std::pow(0.5 + 0.5 * std::cos(2 * kPi * n / 36.0), 6.0) * (1.0 - n / 255.0);
    r += 10 * sheen;
    g += 12 * sheen;
    bl += 20 * sheen;
    palette[static_cast<size_t>(n * 3 + 0)] = static_cast<uint8_t>(std::lround(clamp01(r / 63) * 63));
    palette[static_cast<size_t>(n * 3 + 1)] = static_cast<uint8_t>(std::lround(clamp01(g / 63) * 63));
    palette[static_cast<size_t>(n * 3 + 2)] = static_cast<uint8_t>(std::lround(clamp01(bl / 63) * 63));
  }
  return palette;
}

}  // namespace

int main(int argc, char** argv) {
  const data_set::Request request = data_set::request(argc, argv, "volblob");
  return data_set::write(request, {{"texture2.raw", make_texture()}, {"texture.pal", make_palette()}});
}
