// flatblob.cpp - the metaball field, its blocks, the smoothing and the motion.
#include "flatblob.h"
#ifdef __EMSCRIPTEN__
#include "extended_sum.h"
#endif

#include <cmath>
#include <cstring>

namespace flatblob {

void palette_entry(int i, int* red, int* green, int* blue) {
  double u = std::cos((255 - i) * (1.0 / 512) * kPi);
  // The power term only matters near the top of the range and drives it to white.
  double high = 350 * std::pow(u, 230);
  const double factors[3] = {63, 72, 128};
  int* out[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    int value = static_cast<int>(factors[c] * u + high);
    *out[c] = value > 63 ? 63 : value;
  }
}

void build_angle_tables(State& state) {
  for (int i = 0; i < 360; ++i) {
    state.sin_table[i] = static_cast<float>(std::sin(i / 180.0 * kPi));
    state.cos_table[i] = static_cast<float>(std::cos(i / 180.0 * kPi));
  }
}

void set_strengths(State& state) {
  state.blobs[0].strength = 400.0f;
  state.blobs[1].strength = 1225.0f;
  state.blobs[2].strength = 625.0f;
}

void clear_buffers(State& state) {
  std::memset(state.field_grid, 0, sizeof state.field_grid);
  std::memset(state.draw_buffer, 0, sizeof state.draw_buffer);
}

// The 2 x 2 block of a lattice point whose field exceeds 1.
static void paint_block(State& state, int x, int y, float field, int intensity) {
  if (field > 1.0f) {
    uint8_t* p = state.draw_buffer + y * kWidth + x;
    p[0] = p[1] = p[kWidth] = p[kWidth + 1] = static_cast<uint8_t>(intensity);
  }
}

#ifndef __EMSCRIPTEN__
// The exact sum at one lattice point: each ball's value at extended
// precision, the running sum stored as a float after every addition.
static void paint_lattice_point(State& state, int x, int y) {
  float& field = state.field_grid[x * kHeight + y];
  for (const Blob& b : state.blobs) {
    long double dy = static_cast<long double>(y) - b.y;
    long double dx = static_cast<long double>(x) - b.x;
    long double value = b.strength / (dy * dy + dx * dx);  // +inf at the centre
    field = static_cast<float>(field + value);
  }
  long double v = static_cast<long double>(field) * 20;
  paint_block(state, x, y, field, v >= 255 ? 255 : static_cast<int>(static_cast<float>(v)));
}
#else
// The same sum where long double is not the x87's format (WebAssembly):
// the squares and their sum are exact in double, the extended roundings
// come from extended_sum.h, and field × 20 is exact in double.
static void paint_lattice_point(State& state, int x, int y) {
  float& field = state.field_grid[x * kHeight + y];
  for (const Blob& b : state.blobs) {
    double dy = y - static_cast<double>(b.y);
    double dx = x - static_cast<double>(b.x);
    field = extended::add_quotient(field, b.strength, dy * dy + dx * dx);
  }
  double v = static_cast<double>(field) * 20;
  paint_block(state, x, y, field, v >= 255 ? 255 : static_cast<int>(static_cast<float>(v)));
}
#endif

void evaluate_field_and_blocks(State& state) {
  // Most of the screen is far from every ball, where the field cannot reach
  // 1 and nothing is painted. A double-precision estimate of each column
  // (vectorised by the compiler) finds those points; only the others are
  // summed exactly. The estimate is within 1e-15 of the exact sum and the
  // float roundings of the exact sum move it by less than 2e-7, so every
  // point estimated below 0.999 stays unpainted in the exact rule too.
  // field_grid therefore holds sums only where they can paint.
  alignas(32) double estimate[kHeight / 2];
  for (int x = 0; x < kWidth; x += 2) {
    for (int i = 0; i < kHeight / 2; ++i) estimate[i] = 0.0;
    for (const Blob& b : state.blobs) {
      double dx = x - static_cast<double>(b.x);
      double dx2 = dx * dx;
      double strength = b.strength, by = b.y;
      for (int i = 0; i < kHeight / 2; ++i) {
        double dy = 2 * i - by;
        estimate[i] += strength / (dy * dy + dx2);
      }
    }
    for (int i = 0; i < kHeight / 2; ++i)
      if (!(estimate[i] < 0.999)) paint_lattice_point(state, x, 2 * i);
  }
}

void smooth_into(const State& state, Target target) {
  // The taps are the pixel, its right neighbour, the pixel below-left (offset
  // 319) and the pixel below; offsets run on linearly across row ends.
  const uint8_t* draw = state.draw_buffer;
  for (int y = 0; y < kHeight - 1; ++y) {
    uint8_t* row = target.pixels + y * target.pitch;
    for (int x = 0, i = y * kWidth; x < kWidth; ++x, ++i)
      row[x] = static_cast<uint8_t>((draw[i] + draw[i + 1] + draw[i + 319] + draw[i + 320]) / 4);
  }
}

namespace {

// A coordinate of the motion rule, k x table + centre, formed at extended
// precision and rounded to a float once, when it is stored.
float place(long double k, float entry, long double centre) { return static_cast<float>(k * entry + centre); }

}  // namespace

void advance_motion(State& state) {
  const int a = state.animation_angle = (state.animation_angle + 3) % 360;
  const float* sin_table = state.sin_table;
  const float* cos_table = state.cos_table;
  Blob* blobs = state.blobs;
  blobs[0].x = place(60, sin_table[a], 160);
  blobs[0].y = place(40, cos_table[a], 100);
  blobs[1].x = place(40, sin_table[a], 160);
  blobs[1].y = place(50, sin_table[a], 100);
  blobs[2].x = place(80, cos_table[a], 160);
  blobs[2].y = place(50, sin_table[(2 * a) % 360], 100);
}

void start(State& state) {
  set_strengths(state);
  build_angle_tables(state);
  clear_buffers(state);
  state.animation_angle = 0;
  for (Blob& b : state.blobs) b.x = b.y = 0.0f;
}

void frame(State& state, Target target) {
  // Cleared before the frame rather than after it, so that between frames the
  // buffers still hold the field and blocks of the picture shown (the views
  // read them); the same work either way.
  clear_buffers(state);
  evaluate_field_and_blocks(state);
  smooth_into(state, target);
  advance_motion(state);
}

}  // namespace flatblob
