// dotflare.h - a torus of 100 points turning in three dimensions, stamped at
// six consecutive angles a frame so that every frame adds short arcs of light,
// shown through a black - dark green - teal - white palette.
//
//   dotflare::State& state = ...;        // the unit's State and the counter t
//   dotflare::start(state);              // buffer cleared, tables built, t = 0
//   dotflare::frame(state);              // stamps 600 dots, t += 6, blurs
//   ... show state.work_buffer (dotblur_driver.h)
#pragma once

#include <cstdint>

#include "dotblur.h"

namespace dotflare {

constexpr int kPointCount = 100;
constexpr int kStepsPerFrame = 6;
constexpr uint8_t stamp_limit = 162;
constexpr double eye_distance = 218.0;
constexpr int centre_x = 170;
constexpr int centre_y = 100;
// Every point is moved by this before rotation, so the torus turns about a
// point some 15 units off its own centre.
constexpr int offset_x = 77;
constexpr int offset_z = -1;
constexpr int kPaletteEntries = 164;  // 0 ... 163 are set; the rest keep the default

extern const int16_t point_table[kPointCount][3];
extern const dotblur::DotSprite dot_sprite;

struct State : dotblur::State {
  int32_t t = 0;  // angle counter, six steps a frame
};

// The unit's start, and t = 0.
void start(State& state);

// Palette entry i (0 ... 163); the program loads entries 0 ... kPaletteEntries - 1.
dotblur::DacEntry palette_entry(int i);

// Point i turned to angle index k and projected (ties to even).
dotblur::ScreenPoint project_table_point(const dotblur::AngleTables& angles, int i, int k);

// Stamps the six steps of this frame into work_buffer and advances t by 6.
void stamp_frame(State& state);

// stamp_frame, then blur_and_fade of work_buffer.
void frame(State& state);

}  // namespace dotflare
