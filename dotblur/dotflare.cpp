// dotflare.cpp - dotflare's points, dot, palette and frame. See dotflare.h.
#include "dotflare.h"

namespace dotflare {

using namespace dotblur;

// Ten rings of ten points around a circle of radius about 62 centred at
// (-62, 0, 0) in the x-y plane; each ring a circle of radius about 22.
const int16_t point_table[kPointCount][3] = {
    {19, 0, -13},     {8, 0, -21},      {-7, 0, -22},     {-18, 0, -13},   {-22, 0, 1},     {-18, 0, 14},
    {-7, 0, 22},      {7, 0, 22},       {19, 0, 14},      {23, 0, 1},      {4, 47, -13},    {-6, 41, -21},
    {-17, 32, -22},   {-26, 26, -13},   {-30, 23, 0},     {-26, 26, 14},   {-17, 32, 22},   {-6, 41, 22},
    {3, 47, 14},      {7, 50, 0},       {-37, 77, -13},   {-40, 66, -21},  {-45, 53, -22},  {-48, 42, -13},
    {-50, 37, 0},     {-48, 42, 14},    {-45, 52, 22},    {-40, 66, 22},   {-37, 77, 14},   {-35, 81, 0},
    {-87, 77, -13},   {-83, 66, -21},   {-79, 53, -22},   {-75, 42, -13},  {-74, 37, 0},    {-75, 42, 14},
    {-79, 52, 22},    {-83, 66, 22},    {-87, 77, 14},    {-88, 81, 0},    {-127, 47, -13}, {-118, 41, -21},
    {-106, 32, -22},  {-97, 26, -13},   {-94, 23, 0},     {-97, 26, 14},   {-106, 32, 22},  {-118, 41, 22},
    {-127, 47, 14},   {-130, 50, 0},    {-142, 0, -13},   {-131, 0, -21},  {-117, 0, -22},  {-105, 0, -13},
    {-101, 0, 0},     {-105, 0, 14},    {-117, 0, 22},    {-131, 0, 22},   {-142, 0, 14},   {-147, 0, 0},
    {-127, -47, -13}, {-118, -41, -21}, {-106, -32, -22}, {-97, -26, -13}, {-94, -23, 0},   {-97, -26, 14},
    {-106, -32, 22},  {-118, -41, 22},  {-127, -47, 14},  {-130, -50, 0},  {-87, -77, -13}, {-83, -66, -21},
    {-79, -53, -22},  {-75, -42, -13},  {-74, -37, 0},    {-75, -42, 14},  {-79, -52, 22},  {-83, -66, 22},
    {-87, -77, 14},   {-88, -81, 0},    {-37, -77, -13},  {-40, -66, -21}, {-45, -53, -22}, {-48, -42, -13},
    {-50, -37, 0},    {-48, -42, 14},   {-45, -52, 22},   {-40, -66, 22},  {-37, -77, 14},  {-35, -81, 0},
    {4, -47, -13},    {-6, -41, -21},   {-17, -32, -22},  {-26, -26, -13}, {-30, -23, 0},   {-26, -26, 14},
    {-17, -32, 22},   {-6, -41, 22},    {3, -47, 14},     {7, -50, 0},
};

// The corner zeros add nothing, which rounds the dot. Its 10 lands at (sx + 3, sy + 3), because
// stamp_dot puts the block's first pixel at (sx + 1, sy + 1).
const DotSprite dot_sprite = {
    {0, 6, 6, 6, 0}, {4, 8, 8, 8, 4}, {6, 8, 10, 8, 6}, {4, 8, 8, 8, 4}, {0, 6, 6, 6, 0},
};

// The three powers of i / 153 set the hue: the square makes green rise first, the cube blue next,
// the seventh power red last. Entry 76 gives (0, 15, 7), a dark green; from 153 on all three are
// 63, white.
DacEntry palette_entry(int i) {
  DacEntry e;
  e.red = static_cast<uint8_t>(palette_level(i, 153, 7));
  e.green = static_cast<uint8_t>(palette_level(i, 153, 2));
  e.blue = static_cast<uint8_t>(palette_level(i, 153, 3));
  return e;
}

void start(State& state) {
  // The qualifier matters: a plain start(state) would pick this function again and recurse without
  // end.
  dotblur::start(state);
  state.t = 0;
}

ScreenPoint project_table_point(const AngleTables& angles, int i, int k) {
  double x = point_table[i][0] + offset_x;
  double y = point_table[i][1];
  double z = point_table[i][2] + offset_z;
  // One index k serves all three turns, but rotations do not commute, so their order shapes the
  // motion.
  rotate_z(angles, x, y, k);
  rotate_x(angles, y, z, k);
  rotate_y(angles, x, z, k);
  // No offset point lies more than 100 from the origin, so depth stays between -318 and -118 and
  // never reaches zero. Being negative, it mirrors the picture: point 0 at k = 0 is (96, 0, -14),
  // giving -90 and sx = 80.
  return project_point(x, y, z, eye_distance, centre_x, centre_y, Rounding::TiesToEven);
}

void stamp_frame(State& state) {
  for (int s = 0; s < kStepsPerFrame; ++s) {
    int k = angle_index(state.t + s);
    for (int i = 0; i < kPointCount; ++i) {
      ScreenPoint p = project_table_point(state.angles, i, k);
      stamp_dot(state.work_buffer, p.sx, p.sy, dot_sprite, stamp_limit);
    }
  }
  // The next frame continues at the following angle, so a full turn takes 720 / 6 = 120 frames.
  // The dots view subtracts this same step to redraw the last frame.
  state.t += kStepsPerFrame;
}

void frame(State& state) {
  // Stamping comes first, so new dots are already smeared when shown.
  stamp_frame(state);
  blur_and_fade(state.work_buffer);
}

}  // namespace dotflare
