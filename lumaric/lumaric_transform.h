// lumaric_transform.h - rotation, projection, shade coordinates, depth bins.
//
// Once per frame the model is turned by angle_a (about x) and angle_b (about
// y), projected at view_distance onto the 320 x 200 screen, each rotated
// normal becomes a (env_row, env_col) pair in the 256 x 256 shade map, the
// facets that face the viewer are bucket-sorted into 80 depth bins and the
// bins are drawn far to near by the filler that look and bump_on choose.
//
//   build_asin_table(state);                                  // once
//   transform_mesh(state); sort_into_bins(state); draw_bins(state);   // per frame
//
// The angles, the look, the tables and the bins live in the State
// (lumaric_data.h).
//
// Per-vertex work is integer arithmetic; only the frame's four sines and
// cosines use floating point.
#pragma once

#include <cstdint>

#include "lumaric_data.h"

namespace lumaric {

// The looks, the values of State::look.
enum Look { kShadedLook = 0, kReflectionLook = 1, kTextureLook = 2 };

// Fills asin_table and empties the bins.
void build_asin_table(State& state);
// Turns and projects every vertex and normal into screen_vertices and widens
// current_rect.
void transform_mesh(State& state);

// transform_mesh's steps for one point, also used by the data tools to check
// a model against every rotation the show can reach.
struct Rotation {
  int32_t ca, sa, cb, sb;  // 256 x cos and sin of the two angles, truncated
};
Rotation rotation_at(int turn_a, int turn_b);
struct Rotated {
  int32_t x2, y1, z2;  // before any 16-bit narrowing
};
Rotated rotate(int32_t x, int32_t y, int32_t z, const Rotation& r);
struct ProjectedVertex {
  int16_t x, y, z;  // screen position and depth
};
ProjectedVertex project(const Rotated& r, int16_t distance);
// The facets that face the viewer into the bins; a depth key outside them
// goes to the State's bin_range_hook (the program's driver installs the
// diagnostic: text mode, the message, a key wait).
void sort_into_bins(State& state);
// The bins far to near through the filler of the look, into back_buffer.
void draw_bins(State& state);

// The shade map coordinate of one rotated normal component: the asin_table
// entry at shade_index, (n + 256) >> 1 in 16-bit arithmetic, clamped to 0..255.
int shade_index(int32_t component);
int16_t shade_coordinate(const State& state, int32_t component);

// The cross product of the back-face test, in 16-bit arithmetic; < 0 faces away.
int16_t facet_cross(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
// The depth bin key before the range check.
int facet_depth_key(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);

}  // namespace lumaric
