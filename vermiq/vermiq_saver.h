// vermiq_saver.h - the B-spline screen saver: points, trail, colours, frames.
//
// Seven control points drift over the 640 x 480 screen and bounce off its
// edges; each frame the closed uniform cubic B-spline through them is drawn
// and the curve drawn ten frames earlier is erased by drawing it again in
// colour 0. The curves are drawn as lines through `pen`, which the program
// (vermiq_driver.h) points at the line-graphics library; until then nothing
// is drawn.
//
//   pen = {setcolor, moveto, lineto};     // graphics already started
//   start_saver(seed);
//   for (...) advance_saver();            // one frame each (the pause is the driver's)
#pragma once

#include <cstdint>

namespace vermiq {

constexpr int kControlPoints = 7;
constexpr int kTrailSlots = 10;
constexpr int kSegmentPieces = 20;      // lines per curve segment

struct ScreenPoint {
  int16_t x, y;
};

struct Velocity {
  int16_t dx, dy;
};

// Where the curves go: pick a colour (0-15), set the current position, draw
// a line from it to a point (which becomes the current position).
struct LinePen {
  void (*set_colour)(int colour);
  void (*move_to)(int x, int y);
  void (*line_to)(int x, int y);
};
extern LinePen pen;

// The run-time library's generator: state = state * 1103515245 + 12345,
// result (state / 65536) mod 32768.
void seed_random(uint32_t seed);
int next_random();
// r * n / 32768 + k with a fresh r: a value from k to k + n - 1.
int random_in(int n, int k);

extern ScreenPoint control_points[kControlPoints];
extern Velocity velocities[kControlPoints];
extern ScreenPoint trail[kTrailSlots][kControlPoints];
extern int16_t trail_head;
extern int curve_colour;

// Four random values, in the order x, y, dx, dy: x 10..629, y 10..469,
// dx and dy 1..15.
void init_point(ScreenPoint& point, Velocity& velocity);
// One step; a coordinate that would leave the screen gets a fresh random
// speed away from the edge before the step is taken.
void move_point(ScreenPoint& point, Velocity& velocity);
// One B-spline segment through four control points as 20 lines in the pen's
// current colour.
void draw_segment(const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2,
                  const ScreenPoint& p3);

// Seeds the generator, places the points, clears the trail, picks a colour.
void start_saver(uint32_t seed);
// One frame: maybe a new colour, move, erase, draw.
void advance_saver();

}  // namespace vermiq
