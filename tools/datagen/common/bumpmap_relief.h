// bumpmap_relief.h - height pictures and light maps for the bump-mapping
// programs' data sets (datagen-phongbump, datagen-lightbump).
//
//   bumpmap_relief::Relief relief;                  // 320 x 200, all 0
//   bumpmap_relief::add_undulation(relief, 7, 18.0f, 64);
//   bumpmap_relief::add_text(relief, "HELLO", 40, 30, 5, 110.0f, 2);
//   bumpmap_relief::add_grain(relief, 11, 5.0f);
//   auto bytes = bumpmap_relief::to_bytes(relief);  // 64000 heights, clamped
//   data_set::write(request, {{"TEXTURE.RAW", bytes}});       // data_set.h
//
// Shapes add to the heights (a negative height engraves). Everything is
// deterministic: the grain comes from a seeded generator of our own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bumpmap_relief {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Relief {
  std::vector<float> height = std::vector<float>(size_t(kWidth) * kHeight, 0.0f);
  float& at(int x, int y) { return height[size_t(y) * kWidth + size_t(x)]; }
};

// Soft rolling hills: value noise on a grid of `cell` pixels, two octaves.
void add_undulation(Relief& relief, uint32_t seed, float amplitude, int cell);
// A fine grain: per-pixel noise lightly smoothed, amplitude about +-amplitude.
void add_grain(Relief& relief, uint32_t seed, float amplitude);
// A hemisphere of radius r rising `height` at its centre.
void add_dome(Relief& relief, float cx, float cy, float r, float height);
// A torus: a round tube of radius `tube` along a circle of radius `radius`.
void add_ring(Relief& relief, float cx, float cy, float radius, float tube, float height);
// A square pyramid with its apex `height` above the base, half side `half`.
void add_pyramid(Relief& relief, float cx, float cy, float half, float height);
// A raised (or, with a negative height, sunken) rounded plate with bevelled edges.
void add_plate(Relief& relief, int x0, int y0, int x1, int y1, float height, int bevel);
// Capital letters, digits and spaces of the built-in 5 x 7 font, each dot
// `scale` pixels, the top-left corner at (x, y); edges bevelled over `bevel`
// pixels. Returns the width drawn.
int add_text(Relief& relief, const std::string& text, int x, int y, int scale, float height, int bevel);
// The width add_text would draw.
int text_width(const std::string& text, int scale);

// Heights rounded and clamped to 0..255.
std::vector<uint8_t> to_bytes(const Relief& relief);

// A 256 x 256 light map, byte (u, v) at u * 256 + v: brightest (`peak`) at
// (127, 127) and falling off smoothly to 0 at `radius`, a broad diffuse pool
// with a tighter highlight on top.
std::vector<uint8_t> light_map(int peak, float radius);

}  // namespace bumpmap_relief
