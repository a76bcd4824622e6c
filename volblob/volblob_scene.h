// volblob_scene.h - the five balls of volblob, its frame, data files and statistics.
//
// Five metaballs circle the centre of the grid, each about its own fixed axis
// at a fixed speed in whole degrees a frame. Each frame the field is sampled,
// polygonised and filled (volblob_field.h, volblob_draw.h) and, once shown,
// the buffers are cleared and the balls turned. The program around it
// (volblob_driver.h) shows the frames, ends on a key and prints the frame
// count and rate.
//
//   auto state = std::make_unique<State>();     // about 1.3 MB: keep it on the heap
//   load_texture_and_palette(*state, palette, message, sizeof message);  // or fill the texture
//   start(*state);                              // tables, balls, empty buffers
//   for (...) {
//     frame(*state);                            // the picture into state->canvas.screen_buffer
//     /* show canvas.screen_buffer */
//     finish_frame(*state);                     // both buffers cleared, the balls turned
//   }
//
// The picture is drawn into the State's own screen buffer rather than a
// target of the caller's: the depth buffer is laid out with it, and the loop
// clears both after every present, so the two belong together. A State is a
// plain value: a copy taken between frames draws on exactly as the original.
#pragma once

#include <cstddef>
#include <cstdint>

#include "volblob_draw.h"
#include "volblob_field.h"

namespace volblob {

struct Ball {
  float x, y, z;                   // ball space, grid cells from the grid centre
  int32_t turn_x, turn_y, turn_z;  // whole degrees a frame about x, y, z
};

constexpr int kBallCount = 5;
constexpr int kPaletteBytes = 768;
constexpr const char* kTextureFile = "texture2.raw";
constexpr const char* kPaletteFile = "texture.pal";
constexpr const char* kDebugFile = "debug.dat";

// Everything that changes while the effect runs, and the tables built at start.
struct State {
  Ball balls[kBallCount] = {};
  float sin_table[360] = {};
  float cos_table[360] = {};
  Field field;
  Canvas canvas;
  SurfaceCache surface;
};

// The falloff and angle tables, the cleared grid, the balls at their start
// and an empty depth buffer and picture; the texture is left as it is.
void start(State& state);

void init_balls(State& state);
void build_angle_tables(State& state);
void rotate_ball(State& state, int k);
void ball_centres(const State& state, BallCentre centres[kBallCount]);

// What reading one data file came to.
enum class FileStatus { ok, missing, short_file };

// Reads the first `bytes` bytes of a file into buffer (one read, as a DOS
// program would); anything after them is ignored. A file that is not there or
// cannot be opened is missing, and so is a FIFO or a device (refused at once,
// without waiting for a writer); a folder opens and reads as empty.
FileStatus read_data_file(const char* name, uint8_t* buffer, std::size_t bytes);

// The one line printed when a data file cannot be used (no end of line).
void data_file_message(const char* name, FileStatus status, std::size_t bytes, char* out, std::size_t out_size);

// Reads texture2.raw into the canvas's texture_image and texture.pal into
// palette. On failure writes the message for the failing file and returns false.
bool load_texture_and_palette(State& state, uint8_t palette[kPaletteBytes], char* message, std::size_t message_size);

// frames / (elapsed / 100) at extended precision, rounded to a float;
// elapsed is hundredths of a second.
float frame_rate(int32_t frame_count, uint32_t elapsed);

// "frames : N\nfps    :R\n" into out.
void format_statistics(int32_t frame_count, uint32_t elapsed, char* out, std::size_t out_size);

// One frame into canvas.screen_buffer from the current centres.
void frame(State& state);
// Clears both buffers and turns every ball once.
void finish_frame(State& state);

}  // namespace volblob
