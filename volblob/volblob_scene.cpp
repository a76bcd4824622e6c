// volblob_scene.cpp - the balls, the frame, the data files and the statistics.
//
// See volblob_scene.h. The balls turn at extended precision and are stored
// as floats.
#include "volblob_scene.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "fileio.h"
#include "volblob_draw.h"

namespace volblob {

// Each row is a start position, then the degrees turned per frame about x, y and z. The turns
// index the 360-entry angle tables directly, so they must stay within 0..359; a backward turn of 4
// would be written 356. Ball 4 turns about x alone, so it circles in the plane x = 0 and comes
// round in 90 frames.
void init_balls(State& state) {
  Ball* balls = state.balls;
  balls[0] = {-4.0f, 3.0f, -2.0f, 6, 1, 5};
  balls[1] = {1.0f, -2.0f, 2.0f, 6, 7, 1};
  balls[2] = {3.0f, -4.0f, 4.0f, 7, 5, 6};
  balls[3] = {5.0f, 0.0f, 0.0f, 4, 7, 2};
  balls[4] = {0.0f, -6.0f, 0.0f, 4, 0, 0};
}

void build_angle_tables(State& state) {
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < 360; ++i) {
    long double angle = static_cast<long double>(i) / 180.0L * pi;
    state.sin_table[i] = static_cast<float>(std::sin(angle));
    state.cos_table[i] = static_cast<float>(std::cos(angle));
  }
}

// Turns the stored position about x, then y, then z. The result replaces the position the next
// call starts from, so float rounding carries over from frame to frame.
void rotate_ball(State& state, int k) {
  Ball& b = state.balls[k];
  const float* sin_table = state.sin_table;
  const float* cos_table = state.cos_table;
  long double x = b.x, y = b.y, z = b.z;
  long double sa = sin_table[b.turn_x], ca = cos_table[b.turn_x];
  long double sb = sin_table[b.turn_y], cb = cos_table[b.turn_y];
  long double sd = sin_table[b.turn_z], cd = cos_table[b.turn_z];

  // Ball 4's first turn: y = -6, z = 0 at 4 degrees gives y1 = -5.985 and z1 = -0.419; its other
  // two angles are 0 and change nothing.
  long double y1 = y * ca - z * sa;
  long double z1 = y * sa + z * ca;
  long double x2 = x * cb + z1 * sb;
  long double z2 = -x * sb + z1 * cb;
  long double x3 = x2 * cd - y1 * sd;
  long double y3 = x2 * sd + y1 * cd;

  b.x = static_cast<float>(x3);
  b.y = static_cast<float>(y3);
  b.z = static_cast<float>(z2);
}

void ball_centres(const State& state, BallCentre centres[kBallCount]) {
  for (int b = 0; b < kBallCount; ++b) centres[b] = {state.balls[b].x, state.balls[b].y, state.balls[b].z};
}

// The depth clear matters even for a zeroed State: depth 0 is nearer than the surface's -820..-500
// and would hide every triangle of the first frame.
void start(State& state) {
  build_falloff_table(state.field);
  clear_field_grid(state.field);
  init_balls(state);
  build_angle_tables(state);
  clear_screen_buffer(state.canvas);
  clear_depth_buffer(state.canvas);
}

// A folder opened as a file has always read as empty (a short file); only
// what would block or is no file at all counts as missing.
static bool is_folder(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

FileStatus read_data_file(const char* name, uint8_t* buffer, std::size_t bytes) {
  std::FILE* file = fileio::open_data_file(name);
  if (!file) return is_folder(name) ? FileStatus::short_file : FileStatus::missing;
  // With an element size of 1 the result counts bytes, so a read error partway also ends up as
  // short_file.
  std::size_t got = std::fread(buffer, 1, bytes, file);
  std::fclose(file);
  return got == bytes ? FileStatus::ok : FileStatus::short_file;
}

void data_file_message(const char* name, FileStatus status, std::size_t bytes, char* out, std::size_t out_size) {
  if (status == FileStatus::missing) {
    std::snprintf(out, out_size, "volblob: cannot open %s", name);
  } else {
    std::snprintf(out, out_size, "volblob: %s is shorter than %zu bytes", name, bytes);
  }
}

// The texture is read first, so when both files are unusable only the texture is reported.
bool load_texture_and_palette(State& state, uint8_t palette[kPaletteBytes], char* message, std::size_t message_size) {
  FileStatus texture = read_data_file(kTextureFile, state.canvas.texture_image, kTextureBytes);
  if (texture != FileStatus::ok) {
    data_file_message(kTextureFile, texture, kTextureBytes, message, message_size);
    return false;
  }
  FileStatus colours = read_data_file(kPaletteFile, palette, kPaletteBytes);
  if (colours != FileStatus::ok) {
    data_file_message(kPaletteFile, colours, kPaletteBytes, message, message_size);
    return false;
  }
  return true;
}

// For example, 350 frames over 500 hundredths is 350 / 5 = 70.
float frame_rate(int32_t frame_count, uint32_t elapsed) {
  long double seconds = static_cast<long double>(elapsed) / 100.0L;
  return static_cast<float>(static_cast<long double>(frame_count) / seconds);
}

void format_statistics(int32_t frame_count, uint32_t elapsed, char* out, std::size_t out_size) {
  std::snprintf(out, out_size, "frames : %d\nfps    :%g\n", static_cast<int>(frame_count),
                static_cast<double>(frame_rate(frame_count, elapsed)));
}

void frame(State& state) {
  BallCentre centres[kBallCount];
  ball_centres(state, centres);
  evaluate_field(state.field, centres);
  draw_surface(state.field, state.surface, state.canvas);
}

// Call it only after the picture has been shown, since it erases it. The field grid is left alone,
// so the views can still read the frame just drawn.
void finish_frame(State& state) {
  clear_screen_buffer(state.canvas);
  clear_depth_buffer(state.canvas);
  for (int k = 0; k < kBallCount; ++k) rotate_ball(state, k);
}

}  // namespace volblob
