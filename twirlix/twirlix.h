// twirlix.h - the twin rotozoomer: two 256 x 256 texture layers turning in
// opposite directions while zooming, blended half and half into a 320 x 200
// ARGB8888 picture.
//
// Everything that changes while it runs (the tables and textures built and
// read at start, the angle) is one State, which the caller owns (it is large:
// keep it off the stack) and may copy:
//
//   auto state = std::make_unique<twirlix::State>();
//   if (twirlix::start(*state).load != TextureLoad::Ok) ...  // tables, both textures
//   for (;;) twirlix::frame(*state, {pixels, 320});         // angle + 1, then the frame
//   print_statistics(std::cout, frames, t1 - t0);
//
// None of it reaches the host; the program around it (the console, the loop,
// the messages, the frame count) is twirlix_driver.h.
//
// draw_frame is the fast kernel (AVX2 when the CPU has it); draw_frame_scalar
// is the same picture one pixel at a time without SIMD. The frame at angle a,
// with C = cos_table[a], S = sin_table[a], for row y and column x:
//   first layer   p = (C*x - S*y) >> 16, q = (S*x + C*y) >> 16,
//                 u = (p*S >> 14) & 255, v = (q*S >> 14) & 255, A = texture_a[v*256 + u]
//   second layer  p = (C*x + S*y) >> 16, q = (S*x - C*y) >> 16,
//                 u = (p*-S >> 15) & 255, v = (q*-S >> 15) & 255, B = texture_b[v*256 + u]
//   pixel         blend_texels(A, B)
// with signed 32-bit arithmetic and arithmetic right shifts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Every name of the rotozoomer lives in namespace twirlix, so one binary can
// link it beside the cores of the other effects.
namespace twirlix {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 200;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;  // 64000
constexpr int kTextureSide = 256;
constexpr int kTextureTexels = kTextureSide * kTextureSide;  // 65536
constexpr long kTextureFileBytes = 3L * kTextureTexels;      // 196608
constexpr int kAngles = 360;

constexpr const char* kTextureAFile = "texture.raw";
constexpr const char* kTextureBFile = "texture1.raw";

struct State {
  // 16.16 fixed point: 65536 = 1.0. Entry i is the sine / cosine of i degrees.
  int32_t sin_table[kAngles];
  int32_t cos_table[kAngles];
  // 0x00RRGGBB texels, texel (u, v) at v * 256 + u.
  uint32_t texture_a[kTextureTexels];
  uint32_t texture_b[kTextureTexels];
  int angle = 0;  // 0-359; the first frame is drawn at 1
};

// Where a frame is drawn: rows of 320 ARGB8888 pixels, pitch pixels apart.
struct Target {
  uint32_t* pixels;
  int pitch;
};

// Fills sin_table and cos_table (pi taken as 3.14159265359).
void build_trig_tables(State& state);

// Missing: the file cannot be opened (errno says why); NotRegular: a FIFO,
// device or the like in its place, refused without waiting; Unreadable: a
// folder, or a read that failed.
enum class TextureLoad { Ok, Missing, Unreadable, Short, NotRegular };

// Reads a raw 256 x 256 RGB picture (three bytes a pixel, rows top first) into
// 65536 texels. Bytes past the picture are not read. On a short file the
// texels that were read are kept and the rest are left as they were.
// bytes_read (when given) receives how many bytes of the picture were read.
TextureLoad load_texture(const char* path, uint32_t* texture, long* bytes_read = nullptr);

// How a start went: load is Ok, or what went wrong with `file` (kTextureAFile
// or kTextureBFile), with the bytes of it read and errno as the load left it.
struct StartResult {
  TextureLoad load = TextureLoad::Ok;
  const char* file = "";
  long bytes_read = 0;
  int error = 0;
};

// The program's start: the tables, texture_a from kTextureAFile, then
// texture_b from kTextureBFile, read from folder (empty: the current one);
// angle 0. Stops at the first texture that does not load.
StartResult start(State& state, const std::string& folder = "");

// Turns a raw RGB byte triple into a texel.
inline uint32_t texel_from_bytes(uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

// The carry-free half-and-half blend: every channel loses its low two bits
// and is halved, so the sum of two channels stays within 0xFC.
inline uint32_t blend_texels(uint32_t a, uint32_t b) { return ((a >> 1) & 0x7E7E7E7Eu) + ((b >> 1) & 0x7E7E7E7Eu); }

// Draws the whole 320 x 200 frame at a table angle (0-359) into the target.
void draw_frame(const State& state, Target target, int angle);
// The same frame without SIMD; the fallback of draw_frame.
void draw_frame_scalar(const State& state, Target target, int angle);

// One frame of the loop: angle = (angle + 1) mod 360, then the frame at it.
void frame(State& state, Target target);
// True when draw_frame uses the AVX2 kernel on this CPU.
bool frame_uses_avx2();

// Frames per second: frames / (elapsed / 100.0) in double, then stored in a
// float. elapsed is in hundredths of a second; 0 gives infinity.
float frame_rate(int32_t frames, uint32_t elapsed_hundredths);

// The two statistics lines, each ended by a newline and a flush:
// "frames : N" and "fps    :R" with R in the stream's default notation.
void print_statistics(std::ostream& out, int32_t frames, uint32_t elapsed_hundredths);

}  // namespace twirlix
