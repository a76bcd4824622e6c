// bumpmap.h - the shared unit of the two bump-mapping programs.
//
// A 320 x 200 height picture ("TEXTURE.RAW") is lit by a light that moves on a
// Lissajous path; every frame each inner pixel is shaded from the slope of the
// heights around it and its offset from the light. This unit holds what both
// programs share: the buffers, the palette ramp, the height-file loader, the
// sine table, the light path and the frame loop. The shading rules live in
// phong.h (phongbump) and light.h (lightbump).
//
//   build_sine_table(90);
//   set_video_mode(0x13);
//   set_palette_ramp(0, 0, 0, 53, 23, 33, 0, 63);
//   set_palette_ramp(53, 23, 33, 63, 63, 63, 64, 128);
//   output_picture = allocate_buffer(kScreenBytes, "the output picture");
//   height_map = allocate_buffer(kScreenBytes, "the height map");
//   load_height_map("TEXTURE.RAW");
//   run_frame_loop(render_phong);      // returns once Esc is down
//   set_video_mode(0x03);
//
// Everything lives in namespace bumpmap. The renderers write pixels x = 1..318
// of rows y = 1..198 only, so the one-pixel frame of the picture stays black.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mode13h.h"

namespace bumpmap {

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
                      uint8_t first, uint8_t last, DacWriter write_entry = set_dac_entry);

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

// A zero-filled buffer from the host; out of memory ends the program with 203.
uint8_t* allocate_buffer(std::size_t bytes, const char* what);

// Reads up to `bytes` bytes of the named file into dst. Returns 0 and the count
// read in *got, or the DOS error number of a file that cannot be opened
// (2 missing, 3 bad path, 4 no handle left, 5 access denied - a folder, a file
// without read permission) or 100 when reading fails part way.
int read_data_file(const char* name, uint8_t* dst, std::size_t bytes, std::size_t* got);

// Ends the program with the run-time error `code` for the named file.
[[noreturn]] void data_file_error_exit(const char* name, int code);

// Fills height_map from the first 64000 bytes of the file. Returns 0, or the
// run-time error number: the DOS error of a file that cannot be opened, 100
// for one shorter than 64000 bytes.
int read_height_map(const char* name);

// read_height_map, ending the program with the run-time error on failure.
void load_height_map(const char* name);

// The renderers come in kernels that give the same bits: plain C++, SSE2, and
// AVX2 where the processor has it. The best available one is used unless a
// test or benchmark selects another.
enum class BumpKernel { scalar, sse2, avx2 };
bool bump_kernel_available(BumpKernel kernel);
void select_bump_kernel(BumpKernel kernel);
BumpKernel selected_bump_kernel();

// Renders a frame for the light at (lx, ly) into output_picture.
using RenderFrame = void (*)(int16_t lx, int16_t ly);

// Render, wait for the retrace, present, step the path, test Esc; until Esc is
// down. At least one frame is shown.
void run_frame_loop(RenderFrame render);

}  // namespace bumpmap
