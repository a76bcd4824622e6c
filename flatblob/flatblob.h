// flatblob.h - three two-dimensional metaballs circling a 320 x 200 screen.
//
// The field of the three balls is summed on every second pixel in both
// directions, painted as 2 x 2 blocks where it exceeds 1, and smoothed by a
// four-tap average straight into the visible image, in a blue-to-white
// palette. Everything that changes while the effect runs is one State, which
// the caller owns (it is large: keep it off the stack) and may copy:
//
//   auto state = std::make_unique<flatblob::State>();
//   flatblob::start(*state);                          // tables, strengths, cleared buffers
//   for (;;) flatblob::frame(*state, {image, 320});   // draw, clear, move the balls
//
// The palette is flatblob::palette_entry(). The program around it (palette
// into the DAC, the loop, the key poll) is flatblob_driver.h; the core needs
// no host.
#pragma once

#include <cstdint>

namespace flatblob {

struct Blob {
  float x;
  float y;
  float strength;
};

constexpr double kPi = 3.14159265359;  // the value both the palette and the tables use
constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct State {
  float sin_table[360];  // entry i: sine of i degrees
  float cos_table[360];
  Blob blobs[3];
  float field_grid[kWidth * kHeight];     // column-major: x * 200 + y; even x, y only
  uint8_t draw_buffer[kWidth * kHeight];  // the 2 x 2 blocks, a screen buffer
  int animation_angle;                    // whole degrees, 0-359
};

// Where a frame is drawn: rows of 320 palette indices, pitch bytes apart.
struct Target {
  uint8_t* pixels;
  int pitch;
};

// Palette entry i (0-255) as 6-bit red, green, blue.
void palette_entry(int i, int* red, int* green, int* blue);

void build_angle_tables(State& state);
void set_strengths(State& state);
void clear_buffers(State& state);

// Field evaluation and 2 x 2 blocks into draw_buffer, for the current balls.
void evaluate_field_and_blocks(State& state);

// The four-tap average of draw_buffer into rows 0 to 198 of the target; row
// 199 is left as it is.
void smooth_into(const State& state, Target target);

// Advances the angle by 3 degrees and moves the balls to it.
void advance_motion(State& state);

// Everything before the first frame: tables, strengths, buffers, angle 0,
// all balls at (0, 0).
void start(State& state);

// One frame of the loop: clear, field and blocks, smoothing into the target,
// motion. Afterwards field_grid and draw_buffer hold this frame's field and
// blocks, the balls the next frame's places. The key poll is the caller's.
void frame(State& state, Target target);

}  // namespace flatblob
