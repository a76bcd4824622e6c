// dotwave.cpp - dotwave's dot, palette, swing and frame. See dotwave.h; the
// point table is in dotwave_points.cpp.
#include "dotwave.h"

namespace dotwave {

using namespace dotblur;

const DotSprite dot_sprite = {
    {0, 8, 8, 8, 0}, {7, 9, 9, 9, 7}, {8, 9, 10, 9, 8}, {7, 9, 9, 9, 7}, {0, 8, 8, 8, 0},
};

DacEntry palette_entry(int i) {
  DacEntry e;
  e.red = static_cast<uint8_t>(palette_level(i, 59, 1));
  e.green = static_cast<uint8_t>(palette_level(i, 55, 7));
  e.blue = static_cast<uint8_t>(palette_level(i, 63, 7));
  return e;
}

// The centre runs round the ellipse 160 +- 77 by 100 +- 20 once every 720
// frames, starting at (160, 120) and moving right; products truncate.
int centre_x(const AngleTables& angles, int32_t u) {
  return 160 + static_cast<int>(77.0 * angles.sin_720[angle_index(u)]);
}
int centre_y(const AngleTables& angles, int32_t u) {
  return 100 + static_cast<int>(20.0 * angles.sin_720[angle_index(u + 180)]);
}

void start(State& state) {
  dotblur::start(state);
  state.t = 0;
  state.u = 0;
}

ScreenPoint project_table_point(const AngleTables& angles, int i, int k, int cx, int cy) {
  double x = point_table[i][0];
  double y = point_table[i][1];
  double z = point_table[i][2];
  rotate_z(angles, x, y, k);
  rotate_x(angles, y, z, k);
  rotate_y(angles, x, z, k);
  return project_point(x, y, z, eye_distance, cx, cy, Rounding::HalvesAwayFromZero);
}

void stamp_frame(State& state) {
  int k = angle_index(state.t);
  int cx = centre_x(state.angles, state.u);
  int cy = centre_y(state.angles, state.u);
  for (int i = 0; i < kPointCount; ++i) {
    ScreenPoint p = project_table_point(state.angles, i, k, cx, cy);
    stamp_dot(state.work_buffer, p.sx, p.sy, dot_sprite, stamp_limit);
  }
  state.t += 2;
  state.u += 1;
}

void frame(State& state) {
  stamp_frame(state);
  blur_and_fade(state.work_buffer);
}

}  // namespace dotwave
