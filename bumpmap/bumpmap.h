// bumpmap.h - the shared unit of the two bump-mapping programs.
//
// A 320 x 200 height picture ("TEXTURE.RAW") is lit by a light that moves on a
// Lissajous path; every frame each inner pixel is shaded from the slope of the
// heights around it and its offset from the light. This unit holds the
// arithmetic both programs share: the buffers, the palette ramp, the
// height-file reader, the sine table and the light path. The shading rules
// live in phong.h (phongbump) and light.h (lightbump); the programs around
// them (mode, palette into the DAC, buffers from the host, the frame loop, the
// run-time error exits) in bumpmap_driver.h. Nothing here reaches the host:
//
//   build_sine_table(90);
//   set_palette_ramp(0, 0, 0, 53, 23, 33, 0, 63, write_entry);
//   height_map = heights;  output_picture = picture;     // 64000 bytes each
//   if (int code = read_height_map("TEXTURE.RAW")) ...   // a run-time error number
//   for (;;) { LightPosition l = light_position(); render_phong(l.x, l.y); advance_light_path(); }
//
// Everything lives in namespace bumpmap. The renderers write pixels x = 1..318
// of rows y = 1..198 only, so the one-pixel frame of the picture stays black.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bumpmap {

// The screen buffer: pixel (x, y) at y * 320 + x.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;  // 64000

// The first and last inner columns and rows a renderer writes.
inline constexpr int kFirstInnerX = 1;
inline constexpr int kLastInnerX = kScreenWidth - 2;   // 318
inline constexpr int kFirstInnerY = 1;
inline constexpr int kLastInnerY = kScreenHeight - 2;  // 198

// 256 steps make a full turn; the table runs a quarter turn past it.
inline constexpr int kSineEntries = 321;

// DOS error numbers the loaders report.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kHeapOverflow = 203;

extern uint8_t* height_map;       // 64000 bytes, pixel (x, y) at y * 320 + x
extern uint8_t* output_picture;   // 64000 bytes, the screen buffer presented each frame
extern int16_t sine_table[kSineEntries];
extern uint8_t path_x;            // advanced by 3 per frame, wraps at 256
extern uint8_t path_y;            // advanced by 2 per frame, wraps at 256

// Where palette entries go; the programs write the DAC, tests a recorder.
using DacWriter = void (*)(int index, int red, int green, int blue);

// Sets entries first..last along a straight line from (r0, g0, b0) towards
// (r1, g1, b1), carried in 8.8 fixed point. Nothing happens when first > last.
void set_palette_ramp(uint8_t r0, uint8_t g0, uint8_t b0, uint8_t r1, uint8_t g1, uint8_t b1,
                      uint8_t first, uint8_t last, DacWriter write_entry);

// Entry i = sin(i * pi / 128) * amplitude, rounded to the nearest integer.
void build_sine_table(int amplitude);

// The light position of the current path counters.
struct LightPosition {
  int16_t x;
  int16_t y;
};
LightPosition light_position();

// One frame's step along the path.
void advance_light_path();

// Reads up to `bytes` bytes of the named file into dst. Returns 0 and the count
// read in *got, or the DOS error number of a file that cannot be opened
// (2 missing, 3 bad path, 4 no handle left, 5 access denied - a folder, a file
// without read permission, a FIFO or device, which is refused without waiting)
// or 100 when reading fails part way. *reason (when given) receives the words
// of the run-time error report ("file not found", "not a regular file", ...).
int read_data_file(const char* name, uint8_t* dst, std::size_t bytes, std::size_t* got,
                   const char** reason = nullptr);

// Fills height_map from the first 64000 bytes of the file. Returns 0, or the
// run-time error number: the DOS error of a file that cannot be opened, 100
// for one shorter than 64000 bytes; *reason as for read_data_file.
int read_height_map(const char* name, const char** reason = nullptr);

// The renderers come in kernels that give the same bits: plain C++, SSE2, and
// AVX2 where the processor has it. The best available one is used unless a
// test or benchmark selects another.
enum class BumpKernel { scalar, sse2, avx2 };
bool bump_kernel_available(BumpKernel kernel);
void select_bump_kernel(BumpKernel kernel);
BumpKernel selected_bump_kernel();

// Renders a frame for the light at (lx, ly) into output_picture.
using RenderFrame = void (*)(int16_t lx, int16_t ly);

}  // namespace bumpmap
