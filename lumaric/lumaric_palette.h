// lumaric_palette.h - the palettes of the mesh demo and the median cut.
//
// The shading curve turns an angle between surface and viewer into a
// brightness 0..1. From it come the colour ramp of the shaded look and the
// 32 x 128 shaded texture colours, which the median cut reduces to the 256
// entries of cut_palette plus colour_table (texture colour, light level) ->
// palette index, read per pixel by the texture fillers.
//
//   build_colour_samples();  median_cut();     // once, at start-up
//   build_ramp_palette();                      // shaded look
//   build_grey_ramp();                         // reflection look
//   recolour_backdrop();                       // texture look (after load_backdrop)
//
// Single precision where a value is stored, double for the intermediates.
#pragma once

#include <cstdint>

namespace lumaric {

constexpr int kLightLevels = 128;
constexpr int kColourSamples = 32 * kLightLevels;  // 4096

extern uint8_t ramp_palette[768];
extern uint8_t cut_palette[768];
// 4096 entries; index c * 128 + l. The bytes past 4095 stay 0: a light value
// above 127 (no computed light map holds one) cannot read outside the table.
extern uint8_t colour_table[kColourSamples + 256];
extern uint8_t colour_samples[kColourSamples][3];

// A box of colour space: lower corner inclusive, upper corner exclusive.
struct ColourBox {
  uint8_t lower[3];
  uint8_t upper[3];
};

float shade_curve(float weight, float highlight_weight, float scale, float ambient_weight,
                  float theta, int highlight_exponent);

void build_ramp_palette();
void build_grey_ramp();
void build_colour_samples();
// Reduces colour_samples to cut_palette and colour_table: the root box
// (0,0,0)-(64,64,64) cut to depth 8, 256 leaves.
void median_cut();
// The same from any box and depth (2^depth leaves); for tests.
void median_cut_box(const ColourBox& root, int depth);
// Leaves made by the last cut.
int cut_leaf_count();
void recolour_backdrop();

// The two steps of the median cut, exposed for tests.
void shrink_box(ColourBox& box);
// Returns the split value along axis (0 red, 1 green, 2 blue).
int split_box(const ColourBox& box, int axis);

}  // namespace lumaric
