// vermiq_saver.h - the B-spline screen saver: points, trail, colours, frames.
//
// Seven control points drift over the 640 x 480 screen and bounce off its
// edges; each frame the closed uniform cubic B-spline through them is drawn
// and the curve drawn ten frames earlier is erased by drawing it again in
// colour 0. Everything that changes while it runs (the generator, the points,
// the trail, the colour) is one State, which may be copied; the curves are
// drawn as lines through a LinePen, which the program (vermiq_driver.h) makes
// of the line-graphics library and the tests keep in memory:
//
//   vermiq::State state;
//   vermiq::start(state, seed);           // points placed, trail cleared, a colour
//   for (...) vermiq::frame(state, pen);  // one frame each (the pause is the driver's)
#pragma once

#include <cstdint>

namespace vermiq {

constexpr int kControlPoints = 7;
constexpr int kTrailSlots = 10;
constexpr int kSegmentPieces = 20;  // lines per curve segment

struct ScreenPoint {
  int16_t x, y;
};

struct Velocity {
  int16_t dx, dy;
};

// Where the curves go: pick a colour (0-15), set the current position, draw
// a line from it to a point (which becomes the current position).
class LinePen {
 public:
  virtual void set_colour(int colour) = 0;
  virtual void move_to(int x, int y) = 0;
  virtual void line_to(int x, int y) = 0;

 protected:
  ~LinePen() = default;
};

struct State {
  uint32_t random_state = 1;  // the run-time library's generator
  ScreenPoint control_points[kControlPoints] = {};
  Velocity velocities[kControlPoints] = {};
  ScreenPoint trail[kTrailSlots][kControlPoints] = {};
  int16_t trail_head = 0;  // the slot erased and refilled this frame
  int curve_colour = 1;    // 1-15
};

// The run-time library's generator: state = state * 1103515245 + 12345,
// result (state / 65536) mod 32768.
void seed_random(State& state, uint32_t seed);
int next_random(State& state);
// r * n / 32768 + k with a fresh r: a value from k to k + n - 1.
int random_in(State& state, int n, int k);

// Four random values, in the order x, y, dx, dy: x 10..629, y 10..469,
// dx and dy 1..15.
void init_point(State& state, ScreenPoint& point, Velocity& velocity);
// One step; a coordinate that would leave the screen gets a fresh random
// speed away from the edge before the step is taken.
void move_point(State& state, ScreenPoint& point, Velocity& velocity);
// One B-spline segment through four control points as 20 lines in the pen's
// current colour.
void draw_segment(LinePen& pen, const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2,
                  const ScreenPoint& p3);

// Seeds the generator, places the points, clears the trail, picks a colour.
void start(State& state, uint32_t seed);
// One frame: maybe a new colour, move, erase, draw.
void frame(State& state, LinePen& pen);

}  // namespace vermiq
