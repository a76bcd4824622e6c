// lumaric_transform.h - rotation, projection, shade coordinates, depth bins.
//
// Once per frame the model is turned by angle_a (about x) and angle_b (about
// y), projected at view_distance onto the 320 x 200 screen, each rotated
// normal becomes a (env_row, env_col) pair in the 256 x 256 shade map, the
// facets that face the viewer are bucket-sorted into 80 depth bins and the
// bins are drawn far to near by the filler that look and bump_on choose.
//
//   build_asin_table();                      // once
//   transform_mesh(); sort_into_bins(); draw_bins();   // per frame
//
// Per-vertex work is integer arithmetic; only the frame's four sines and
// cosines use floating point.
#pragma once

#include <cstdint>

#include "lumaric_data.h"

namespace lumaric {

// Angles in 1/512 of a turn, 0..511.
extern int16_t angle_a, angle_b;
extern int16_t view_distance;
// 0 shaded, 1 reflection, 2 texture; bump_on 0 or 1.
extern int look;
extern int bump_on;

extern int16_t asin_table[256];
extern uint16_t bin_counts[kBinCount];

// The area of the frame being drawn: widened by every projected vertex.
extern UpdateRect current_rect;
constexpr UpdateRect kEmptyRect = {319, 199, 0, 0};
constexpr UpdateRect kWholeScreen = {0, 0, 199, 319};

// Told of every facet whose depth key falls outside the bins (the facet is
// left out). The program's driver installs the diagnostic (text mode, the
// message, a key wait); tests and the fuzzer install their own; unset, the
// facet is left out silently.
extern void (*bin_range_hook)(int facet, int key);

void build_asin_table();
void transform_mesh();
void sort_into_bins();
void draw_bins();

// The shade map coordinate of one rotated normal component: the asin_table
// entry at (n + 256) >> 1 in 16-bit arithmetic, the index clamped to 0..255.
int16_t shade_coordinate(int32_t component);

// The cross product of the back-face test, in 16-bit arithmetic; < 0 faces away.
int16_t facet_cross(const Facet& facet);
// The depth bin key before the range check.
int facet_depth_key(const Facet& facet);

}  // namespace lumaric
