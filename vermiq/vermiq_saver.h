// vermiq_saver.h - the B-spline screen saver: points, trail, colours, frames.
//
// Seven control points drift over the 640 x 480 screen and bounce off its
// edges; each frame the closed uniform cubic B-spline through them is drawn
// with the line-graphics library (linegfx.h) and the curve drawn ten frames
// earlier is erased by drawing it again in colour 0.
//
//   initgraph(...);                       // graphics already started
//   start_saver(host_time_of_day_seconds() & 0xFFFF);
//   while (!key_waiting()) run_saver_frame();
//
// run_saver_frame pauses 80 ms and then calls advance_saver, which does the
// drawing; tests and benchmarks call advance_saver directly.
// vermiq_main is the whole program (banner, graphics, loop, end).
#pragma once

#include <cstdint>

constexpr int kControlPoints = 7;
constexpr int kTrailSlots = 10;
constexpr int kSegmentPieces = 20;      // lines per curve segment
constexpr unsigned kFramePauseMs = 80;

struct ScreenPoint {
  int16_t x, y;
};

struct Velocity {
  int16_t dx, dy;
};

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
// One B-spline segment through four control points as 20 lines in the
// current colour.
void draw_segment(const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2,
                  const ScreenPoint& p3);

// Seeds the generator, places the points, clears the trail, picks a colour.
void start_saver(uint32_t seed);
// One frame without the pause: maybe a new colour, move, erase, draw.
void advance_saver();
// One frame: the 80 ms pause, then advance_saver.
void run_saver_frame();

// The program; returns its exit status (the graphics-error path returns 1).
int vermiq_main();
