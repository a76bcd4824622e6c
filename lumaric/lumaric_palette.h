// lumaric_palette.h - the palettes of the mesh demo and the median cut.
//
// The shading curve turns an angle between surface and viewer into a
// brightness 0..1. From it come the colour ramp of the shaded look and the
// 32 x 128 shaded texture colours, which the median cut reduces to the 256
// entries of cut_palette plus colour_table (texture colour, light level) ->
// palette index, read per pixel by the texture fillers.
//
//   build_colour_samples(state);  median_cut(state);   // once, at start-up
//   build_ramp_palette(state);                          // shaded look
//   build_grey_ramp(state);                             // reflection look
//   recolour_backdrop(state);                           // texture look (after load_backdrop)
//
// The palettes, colour_table and the samples live in the State (lumaric_data.h).
//
// Single precision where a value is stored, double for the intermediates.
#pragma once

#include <cstdint>

#include "lumaric_data.h"

namespace lumaric {

// A box of colour space: lower corner inclusive, upper corner exclusive.
struct ColourBox {
  uint8_t lower[3];
  uint8_t upper[3];
};

float shade_curve(float weight, float highlight_weight, float scale, float ambient_weight, float theta,
                  int highlight_exponent);

void build_ramp_palette(State& state);
void build_grey_ramp(State& state);
void build_colour_samples(State& state);
// Reduces colour_samples to cut_palette and colour_table: the root box
// (0,0,0)-(64,64,64) cut to depth 8, 256 leaves.
void median_cut(State& state);
// The same from any box and depth (2^depth leaves); for tests.
void median_cut_box(State& state, const ColourBox& root, int depth);
// Leaves made by the last cut.
int cut_leaf_count(const State& state);
void recolour_backdrop(State& state);

// The two steps of the median cut over the State's colour_samples, exposed
// for tests.
void shrink_box(const State& state, ColourBox& box);
// Returns the split value along axis (0 red, 1 green, 2 blue).
int split_box(const State& state, const ColourBox& box, int axis);

}  // namespace lumaric
