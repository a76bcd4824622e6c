// dotwave.h - a ball of 340 points turning in three dimensions while the
// whole ball swings along an ellipse; every point is stamped once a frame and
// the blur leaves a fiery trail, shown through a black - red - orange - yellow
// - white palette.
//
//   dotwave::State& state = ...;         // the unit's State and the counters t, u
//   dotwave::start(state);               // buffer cleared, tables built, t = u = 0
//   dotwave::frame(state);               // stamps 340 dots, t += 2, u += 1, blurs
//   ... show state.work_buffer (dotblur_driver.h)
#pragma once

#include <cstdint>

#include "dotblur.h"

namespace dotwave {

constexpr int kPointCount = 340;
constexpr uint8_t stamp_limit = 63;
constexpr double eye_distance = 320.0;
constexpr int kPaletteEntries = 64;

// A regular tetrahedron inscribed in a sphere of radius about 74, its edges
// and faces filled with points pushed out onto the sphere: 4 vertices, 6 edges
// of 12 points, 4 faces of 66 points (see dotwave_points.cpp).
extern const int16_t point_table[kPointCount][3];
extern const dotblur::DotSprite dot_sprite;

// The points the table keeps as they were first listed (where the
// construction differs from them by a unit here and there).
struct ListedPoint {
  int index;
  int16_t x, y, z;
};
extern const ListedPoint listed_points[];
extern const int kListedPointCount;

// The construction the table was made by: vertices as stored, every other
// point by spherical interpolation of the vertex directions, scaled to radius
// 74.5 and rounded halves away from zero. With keep_listed the listed points
// replace their constructed values, which gives point_table exactly.
void construct_point_table(int16_t out[kPointCount][3], bool keep_listed);

struct State : dotblur::State {
  int32_t t = 0;  // the ball's turn, +2 a frame
  int32_t u = 0;  // the swing along the ellipse, +1 a frame
};

// The unit's start, and t = u = 0.
void start(State& state);

// Palette entry i (0 ... 63); the program loads entries 0 ... kPaletteEntries - 1.
dotblur::DacEntry palette_entry(int i);

// The centre of the frame whose swing counter is u.
int centre_x(const dotblur::AngleTables& angles, int32_t u);
int centre_y(const dotblur::AngleTables& angles, int32_t u);

// Point i turned to angle index k and projected about (cx, cy), halves away
// from zero.
dotblur::ScreenPoint project_table_point(const dotblur::AngleTables& angles, int i, int k, int cx, int cy);

// Stamps this frame's 340 dots into work_buffer, then t += 2, u += 1.
void stamp_frame(State& state);

// stamp_frame, then blur_and_fade of work_buffer.
void frame(State& state);

}  // namespace dotwave
