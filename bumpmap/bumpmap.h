// bumpmap.h - the shared unit of the two bump-mapping programs.
//
// A 320 x 200 height picture ("TEXTURE.RAW") is lit by a light that moves on a
// Lissajous path; every frame each inner pixel is shaded from the slope of the
// heights around it and its offset from the light. This unit holds the
// arithmetic both programs share: the State (buffers, sine table, path
// counters), the palette ramp, the data-file reader and the light path. The
// shading rules live in phong.h (phongbump) and light.h (lightbump); the
// programs around them (mode, palette into the DAC, the frame loop, the
// run-time error exits) in bumpmap_driver.h. Nothing here reaches the host:
//
//   set_palette_ramp(0, 0, 0, 53, 23, 33, 0, 63, write_entry);
//   State state;
//   StartResult r = start(state, {90, Shading::light_map, kHeightMapFile, "PHONG.MAP"},
//                         host_allocate);  // the table, the buffers, the files
//   if (r.code != 0) ...                  // 203 for a buffer, a DOS number for a file
//   for (;;) { frame(state, {picture, 320}); ... show it ... }
//
// frame renders at the light's place on the path and steps the path. The
// programs' loop waits for the retrace and presents between those two, so it
// takes them as two steps, render and advance_light_path; harnesses take the
// frame whole.
// Everything lives in namespace bumpmap. The renderers write pixels x = 1..318
// of rows y = 1..198 only, so the one-pixel frame of the picture stays black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace bumpmap {

// The screen buffer: pixel (x, y) at y * 320 + x.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;  // 64000

// The first and last inner columns and rows a renderer writes.
inline constexpr int kFirstInnerX = 1;
inline constexpr int kLastInnerX = kScreenWidth - 2;  // 318
inline constexpr int kFirstInnerY = 1;
inline constexpr int kLastInnerY = kScreenHeight - 2;  // 198

// 256 steps make a full turn; the table runs a quarter turn past it.
inline constexpr int kSineEntries = 321;

// The height picture both programs read.
inline constexpr const char* kHeightMapFile = "TEXTURE.RAW";

// DOS error numbers the loaders report.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kHeapOverflow = 203;

// Where a frame is drawn: rows of 320 palette indices, pitch bytes apart.
struct Target {
  uint8_t* pixels;
  int pitch;
};

// Gives a zero-filled block of memory that std::free releases, or nullptr
// (the host's allocator in the programs, zeroed_block in the harnesses).
using Allocate = void* (*)(std::size_t bytes);
void* zeroed_block(std::size_t bytes);

// A zero-filled block of bytes the State owns, allocated once at start through
// the Allocate it is given; a copy is a new block with the same bytes.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer& other);
  Buffer& operator=(const Buffer& other);
  Buffer(Buffer&&) = default;
  Buffer& operator=(Buffer&&) = default;

  // False when the allocator has no room; the buffer is then empty.
  bool allocate(std::size_t bytes, Allocate allocate);

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Release {
    void operator()(uint8_t* block) const { std::free(block); }
  };
  std::unique_ptr<uint8_t[], Release> bytes_;
  std::size_t size_ = 0;
};

// The renderers come in kernels that give the same bits: plain C++, SSE2, and
// AVX2 where the processor has it. The best available one is used unless a
// test or benchmark selects another.
enum class BumpKernel { scalar, sse2, avx2 };
bool bump_kernel_available(BumpKernel kernel);
BumpKernel best_bump_kernel();

// How a program shades its pixels: through the light map (phongbump) or with
// the computed light (lightbump).
enum class Shading { light_map, computed };

// Everything that changes while a bump program runs.
struct State {
  Buffer output_picture;  // 64000 bytes, the screen buffer presented each frame
  Buffer height_map;      // 64000 bytes, pixel (x, y) at y * 320 + x
  Buffer light_map;       // 65536 bytes with Shading::light_map (phong.h); else empty
  int16_t sine_table[kSineEntries];
  uint8_t path_x = 0;  // advanced by 3 per frame, wraps at 256
  uint8_t path_y = 0;  // advanced by 2 per frame, wraps at 256
  Shading shading = Shading::computed;
  BumpKernel kernel = best_bump_kernel();
};

// What sets one program's start apart.
struct Setup {
  int amplitude;  // of the sine table, so of the light path
  Shading shading;
  const char* height_map_file;  // kHeightMapFile in the programs
  const char* light_map_file;   // read with Shading::light_map
};

// Where palette entries go; the programs write the DAC, tests a recorder.
using DacWriter = void (*)(int index, int red, int green, int blue);

// Sets entries first..last along a straight line from (r0, g0, b0) towards
// (r1, g1, b1), carried in 8.8 fixed point. Nothing happens when first > last.
void set_palette_ramp(uint8_t r0, uint8_t g0, uint8_t b0, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t first,
                      uint8_t last, DacWriter write_entry);

// Entry i = sin(i * pi / 128) * amplitude, rounded to the nearest integer.
void build_sine_table(int16_t (&sine_table)[kSineEntries], int amplitude);

// The light position of the current path counters.
struct LightPosition {
  int16_t x;
  int16_t y;
};
LightPosition light_position(const State& state);

// One frame's step along the path.
void advance_light_path(State& state);

// Reads up to `bytes` bytes of the named file into dst. Returns 0 and the count
// read in *got, or the DOS error number of a file that cannot be opened
// (2 missing, 3 bad path, 4 no handle left, 5 access denied - a folder, a file
// without read permission, a FIFO or device, which is refused without waiting)
// or 100 when reading fails part way. *reason (when given) receives the words
// of the run-time error report ("file not found", "not a regular file", ...).
int read_data_file(const char* name, uint8_t* dst, std::size_t bytes, std::size_t* got, const char** reason = nullptr);

// Fills the 64000 bytes of height_map from the first 64000 bytes of the file.
// Returns 0, or the run-time error number: the DOS error of a file that cannot
// be opened, 100 for one shorter than 64000 bytes; *reason as for
// read_data_file.
int read_height_map(uint8_t* height_map, const char* name, const char** reason = nullptr);

// Where a start stopped: code 0 when it did not; kHeapOverflow with `what`
// naming the buffer ("the height map"); or a file's run-time error number with
// `what` its name and `reason` the words of the report.
struct StartResult {
  int code = 0;
  const char* what = "";
  const char* reason = "";
};

// All of a start but the files: the sine table, the path at 0, the shading,
// and the buffers zero-filled in the order the programs take them (the
// output picture, the height map, then the light map with
// Shading::light_map). A harness that brings its own heights starts so.
StartResult prepare(State& state, const Setup& setup, Allocate allocate);

// A program's start: prepare, then the height file into the height map, then
// the light map file (phongbump). Stops at the first failure and says which.
StartResult start(State& state, const Setup& setup, Allocate allocate);

// The state's shading at the light's place on the path, into the target's
// inner pixels.
void render(const State& state, Target target);

// One frame: render, then the path's step.
void frame(State& state, Target target);

}  // namespace bumpmap
