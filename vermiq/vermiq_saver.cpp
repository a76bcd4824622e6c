// vermiq_saver.cpp - the screen saver's state, motion and drawing.
#include "vermiq_saver.h"

#include "vantelmath.h"

namespace vermiq {

using vantelmath::blend_2;
using vantelmath::bspline_basis;
using vantelmath::bspline_point_2;
using vantelmath::cubic_weights;
using vantelmath::point_2;
using vantelmath::row_4;

namespace {

constexpr float kBoundX = 640.0f;
constexpr float kBoundY = 480.0f;

// The bounce of one axis: tests where the coordinate would go.
void bounce_axis(State& state, int16_t coordinate, int16_t& velocity, float bound) {
  // The test uses the old velocity, and a hit replaces it with a random one pointing back inside:
  // at 3 with velocity -5, next is -2, so the velocity becomes 1 to 15. A random number is drawn
  // only on a hit, so each bounce shifts the rest of the sequence.
  const int16_t next = static_cast<int16_t>(coordinate + velocity);
  const float where = static_cast<float>(next);
  if (where < 0.0f) velocity = static_cast<int16_t>(random_in(state, 15, 1));
  if (where >= bound) velocity = static_cast<int16_t>(-random_in(state, 15, 1));
}

// Coordinates go to the library truncated toward zero.
inline int screen_coordinate(float value) { return static_cast<int16_t>(static_cast<int>(value)); }

}  // namespace

void seed_random(State& state, uint32_t seed) { state.random_state = seed; }

int next_random(State& state) {
  // The generator relies on unsigned arithmetic wrapping modulo 2^32. The result is bits 16 to 30
  // of the new state, 0 to 32767; seed 1 gives 16838 first.
  state.random_state = state.random_state * 1103515245u + 12345u;
  return static_cast<int>((state.random_state / 65536u) % 32768u);
}

int random_in(State& state, int n, int k) {
  const int32_t r = next_random(state);
  // Scales r to the range k to k + n - 1: r = 16838 with n = 15 and k = 1 gives 252570 / 32768 =
  // 7, plus 1 is 8.
  return static_cast<int>(r * n / 32768 + k);
}

void init_point(State& state, ScreenPoint& point, Velocity& velocity) {
  point.x = static_cast<int16_t>(random_in(state, 620, 10));
  point.y = static_cast<int16_t>(random_in(state, 460, 10));
  velocity.dx = static_cast<int16_t>(random_in(state, 15, 1));
  velocity.dy = static_cast<int16_t>(random_in(state, 15, 1));
}

void move_point(State& state, ScreenPoint& point, Velocity& velocity) {
  bounce_axis(state, point.x, velocity.dx, kBoundX);
  bounce_axis(state, point.y, velocity.dy, kBoundY);
  point.x = static_cast<int16_t>(point.x + velocity.dx);
  point.y = static_cast<int16_t>(point.y + velocity.dy);
}

void draw_segment(LinePen& pen, const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2,
                  const ScreenPoint& p3) {
  const point_2 geometry[4] = {
      {static_cast<float>(p0.x), static_cast<float>(p0.y)},
      {static_cast<float>(p1.x), static_cast<float>(p1.y)},
      {static_cast<float>(p2.x), static_cast<float>(p2.y)},
      {static_cast<float>(p3.x), static_cast<float>(p3.y)},
  };
  point_2 p;
  bspline_point_2(0.0f, geometry, p);
  pen.move_to(screen_coordinate(p.x), screen_coordinate(p.y));
  // A float counter, as the loop was written; u = i * 0.05 in double.
  for (float i = 1.0f; i <= static_cast<float>(kSegmentPieces); i += 1.0f) {
    // At i = 20, u is 1.0, which bspline_point_2 would take as the next segment and so read past
    // geometry; cubic_weights uses u as it is.
    const float u = static_cast<float>(i * 0.05);
    row_4 w;
    cubic_weights(u, bspline_basis, w);
    blend_2(w, geometry, p);
    pen.line_to(screen_coordinate(p.x), screen_coordinate(p.y));
  }
}

void start(State& state, uint32_t seed) {
  seed_random(state, seed);
  for (int k = 0; k < kControlPoints; ++k) init_point(state, state.control_points[k], state.velocities[k]);
  // Until the trail has gone round once, frame erases these zero sets, which draws only at (0, 0).
  for (auto& slot : state.trail)
    for (auto& point : slot) point = ScreenPoint{0, 0};
  state.trail_head = 0;
  state.curve_colour = random_in(state, 15, 1);
}

void frame(State& state, LinePen& pen) {
  // True for a draw of 0 to 327, since 327 * 100 is below 32768: about one frame in 100. The test
  // itself uses up a random number every frame, ahead of the bounces.
  if (next_random(state) * 100 / 32768 == 0) state.curve_colour = random_in(state, 15, 1);
  for (int k = 0; k < kControlPoints; ++k) move_point(state, state.control_points[k], state.velocities[k]);

  // This slot holds the points drawn kTrailSlots frames ago. Their curve is redrawn in colour 0
  // before the slot is overwritten below, and before the new curve, which would otherwise be cut
  // where the two cross.
  const ScreenPoint* old = state.trail[state.trail_head];
  for (int k = 0; k < kControlPoints; ++k) {
    pen.set_colour(0);
    draw_segment(pen, old[k], old[(k + 1) % kControlPoints], old[(k + 2) % kControlPoints],
                 old[(k + 3) % kControlPoints]);
  }
  const ScreenPoint* p = state.control_points;
  for (int k = 0; k < kControlPoints; ++k) {
    pen.set_colour(state.curve_colour);
    // The indexes wrap round, so the segments join into a closed curve.
    draw_segment(pen, p[k], p[(k + 1) % kControlPoints], p[(k + 2) % kControlPoints], p[(k + 3) % kControlPoints]);
    state.trail[state.trail_head][k] = p[k];
  }
  state.trail_head = static_cast<int16_t>((state.trail_head + 1) % kTrailSlots);
}

}  // namespace vermiq
