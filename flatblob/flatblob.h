// flatblob.h - three two-dimensional metaballs circling a 320 x 200 screen.
//
// The field of the three balls is summed on every second pixel in both
// directions, painted as 2 x 2 blocks where it exceeds 1, and smoothed by a
// four-tap average straight into the visible image, in a blue-to-white
// palette. The core needs no host: drive it frame by frame with
//
//   flatblob::start();                        // tables, strengths, cleared buffers
//   for (;;) { flatblob::frame(image); }      // draw, clear, move the balls
//
// and read the palette with flatblob::palette_entry(). The program around it
// (palette into the DAC, the loop, the key poll) is flatblob_driver.h.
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

extern float sin_table[360];
extern float cos_table[360];
extern Blob blobs[3];
extern float field_grid[kWidth * kHeight];  // column-major: x * 200 + y
extern uint8_t draw_buffer[kWidth * kHeight];
extern int animation_angle;

// Palette entry i (0-255) as 6-bit red, green, blue.
void palette_entry(int i, int* red, int* green, int* blue);

void build_angle_tables();
void set_strengths();
void clear_buffers();

// Field evaluation and 2 x 2 blocks into draw_buffer, for the current balls.
void evaluate_field_and_blocks();

// The four-tap average of draw_buffer into rows 0 to 198 of the image.
void smooth_into(uint8_t* image);

// Advances the angle by 3 degrees and moves the balls to it.
void advance_motion();

// Everything before the first frame: tables, strengths, buffers, angle 0,
// all balls at (0, 0).
void start();

// One frame of the loop: field and blocks, smoothing into the image, clear,
// motion. The key poll is the caller's.
void frame(uint8_t* image);

}  // namespace flatblob
