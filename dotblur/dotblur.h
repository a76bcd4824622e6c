// dotblur.h - the dot-blur unit shared by dotflare and dotwave.
//
// A fixed cloud of 3-D points is turned by three axis rotations, projected in
// perspective and added into `work_buffer` as soft 5 x 5 dots; once a frame the
// whole buffer is smeared by a four-tap average that also lowers every lit
// pixel by one, so the dots leave glowing trails that fade out.
//
// The unit's State is the work buffer and the angle tables; each program's
// State (dotflare.h, dotwave.h) adds its angle counters to it:
//
//   dotflare::State& state = ...;    // one block for the whole run (the driver
//                                    // has it from the host; tests from new)
//   dotflare::start(state);          // buffer cleared, tables built, t = 0
//   for (;;) { dotflare::frame(state); show(state.work_buffer); }
//
// A frame is drawn into the State's own work_buffer, not into a target apart:
// the blur reads last frame's picture from it, and the program presents that
// very buffer. The steps of a frame, for the programs and their tests:
//
//   rotate_z(state.angles, x, y, k); rotate_x(...); rotate_y(...);
//   ScreenPoint p = project_point(x, y, z, D, cx, cy, rounding);
//   stamp_dot(state.work_buffer, p.sx, p.sy, dot_sprite, stamp_limit);
//   blur_and_fade(state.work_buffer);
//
// None of it reaches the host: the programs load the palette and show each
// frame through dotblur_driver.h. Everything is in namespace dotblur, so that
// the cores of all the effects can be linked into one binary without the
// unit's plain names colliding.
//
// Angles are half degrees: 720 to the turn, always taken modulo 720 before use.
#pragma once

#include <cmath>
#include <cstdint>

namespace dotblur {

constexpr int kWorkBytes = 64000;
constexpr int kWorkWidth = 320;
constexpr int kAngleSteps = 720;

// Entry k is the sine / cosine of 2k * pi / 720 (k half degrees), k = 0 ... 720.
struct AngleTables {
  double sin_720[kAngleSteps + 1];
  double cos_720[kAngleSteps + 1];
};

// What the unit keeps for a run: the off-screen image, one brightness level
// (and palette index) per pixel, and the angle tables.
struct State {
  uint8_t work_buffer[kWorkBytes];
  AngleTables angles;
};

// A 5 x 5 dot pattern, row-major; pattern[i - 1][j - 1] is row i, column j.
using DotSprite = uint8_t[5][5];

// How the projection rounds to the nearest integer.
enum class Rounding { TiesToEven, HalvesAwayFromZero };

struct ScreenPoint {
  int16_t sx;
  int16_t sy;
};

void build_trig_tables(AngleTables& angles);
void clear_buffer(uint8_t* buffer);

// The unit's start: work_buffer cleared, the angle tables built.
void start(State& state);

// Each rotation computes both new values from the two old ones. (Defined
// here so that the frame loops inline them; the arithmetic is the same.)
inline void rotate_z(const AngleTables& angles, double& x, double& y, int k) {
  double c = angles.cos_720[k], s = angles.sin_720[k];
  double nx = x * c - y * s;
  double ny = x * s + y * c;
  x = nx;
  y = ny;
}

inline void rotate_x(const AngleTables& angles, double& y, double& z, int k) {
  double c = angles.cos_720[k], s = angles.sin_720[k];
  double ny = y * c - z * s;
  double nz = y * s + z * c;
  y = ny;
  z = nz;
}

inline void rotate_y(const AngleTables& angles, double& x, double& z, int k) {
  double c = angles.cos_720[k], s = angles.sin_720[k];
  double nx = x * c + z * s;
  double nz = -x * s + z * c;
  x = nx;
  z = nz;
}

inline double round_to_integer(double v, Rounding rounding) {
  // rint follows the default rounding mode, round to nearest with ties to
  // even; round takes halves away from zero.
  return rounding == Rounding::TiesToEven ? std::rint(v) : std::round(v);
}

// sx = round(x * D / (z - D)) + cx, sy = round(y * D / (z - D)) + cy.
inline ScreenPoint project_point(double x, double y, double z, double eye_distance, int cx, int cy, Rounding rounding) {
  double depth = z - eye_distance;
  double px = round_to_integer(x * eye_distance / depth, rounding);
  double py = round_to_integer(y * eye_distance / depth, rounding);
  ScreenPoint p;
  p.sx = static_cast<int16_t>(static_cast<int>(px) + cx);
  p.sy = static_cast<int16_t>(static_cast<int>(py) + cy);
  return p;
}

// Adds the pattern into the 5 x 5 block whose top-left pixel is (sx + 1, sy + 1),
// each pixel saturating at limit. Offsets run linearly through the buffer (a
// column past 319 lands at the start of the next row); pixels whose offset
// falls outside 0 ... 63999 are dropped.
void stamp_dot(uint8_t* buffer, int16_t sx, int16_t sy, const DotSprite& sprite, uint8_t limit);

// One in-place ascending pass over pixels 320 ... 63999: each becomes
// (above + left + itself + right) div 4, less one when not zero. The pixel
// above and the left neighbour already hold this pass's values; neighbours run
// linearly, and the right neighbour of the very last pixel reads as 0.
void blur_and_fade(uint8_t* buffer);

// One palette component: min(63, trunc(63 * (i / q)^n)), the power formed
// as exp(n * ln(i / q)) in extended precision; 0 for i = 0.
int palette_level(int i, int q, int n);

struct DacEntry {
  uint8_t red, green, blue;
};

// The angle index of a counter: the counter modulo 720, never negative.
inline int angle_index(int32_t counter) {
  int k = counter % kAngleSteps;
  return k < 0 ? k + kAngleSteps : k;
}

}  // namespace dotblur
