// startup_fuzz.cpp - the start-up of lumaric from its nine data files, then a
// few frames of every look, plain and bumped.
//
// One input is split into the nine files: a head of nine little-endian 16-bit
// lengths (in the order of kFiles; 0xFFFF leaves that file out), then the
// files' bytes one after another (a file gets what is left when the input
// ends early). The files are written to a private folder, which the loaders
// read as the current folder. Failures come back through failure_hook, which
// unwinds to here instead of waiting for a key and exiting.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

const char* const kFiles[9] = {"vantel.raw", "refmap.raw", "bumpmap.raw", "texture.raw", "texture.pal",
                               "mask.vtx",   "mask.txr",   "mask.nrm",    "mask.fct"};

struct StartupFailed {};

[[noreturn]] void unwind(const char*) { throw StartupFailed{}; }

void ignore_bin_range(int, int) {}

// The computed maps do not depend on the input: made once, copied per input.
uint8_t highlight_map[kBlockBytes];
uint8_t light_map[kBlockBytes];

void prepare_process() {
  char pattern[] = "/tmp/lumaric-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  allocate_blocks();
  compute_highlight_map();
  std::memcpy(highlight_map, shade_map, kBlockBytes);
  compute_light_map();
  std::memcpy(light_map, shade_map, kBlockBytes);
  failure_hook = unwind;
  bin_range_hook = ignore_bin_range;
}

void write_files(const uint8_t* data, std::size_t size) {
  std::size_t head = 18, at = head;
  for (int k = 0; k < 9; ++k) {
    std::remove(kFiles[k]);
    if (size < head) continue;
    std::size_t length = data[2 * k] | (data[2 * k + 1] << 8);
    if (length == 0xFFFF) continue;
    if (length > size - at) length = size - at;
    std::FILE* file = std::fopen(kFiles[k], "wb");
    if (file == nullptr) std::abort();
    if (length > 0) std::fwrite(data + at, 1, length, file);
    std::fclose(file);
    at += length;
  }
}

void render_look(int which) {
  load_backdrop();
  if (which == 0) {
    build_ramp_palette();
    std::memcpy(shade_map, highlight_map, kBlockBytes);
  } else if (which == 1) {
    build_grey_ramp();
    load_reflection_map();
  } else {
    recolour_backdrop();
    std::memcpy(shade_map, light_map, kBlockBytes);
  }
  copy_screen(backdrop, back_buffer);
  look = which;
  for (int bump = 0; bump < 2; ++bump) {
    bump_on = bump;
    for (int frame = 0; frame < 2; ++frame) {
      angle_a = static_cast<int16_t>((angle_a + 37) % 512);
      angle_b = static_cast<int16_t>((angle_b + 91) % 512);
      render_frame();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = (prepare_process(), true);
  (void)prepared;
  write_files(data, size);
  clear_mesh();
  // A short file keeps the earlier content: start every input from zero.
  for (uint8_t* block : {back_buffer, backdrop, bump_map, shade_map, texture_map}) std::memset(block, 0, kBlockBytes);
  angle_a = 127;
  angle_b = 20;
  view_distance = 200;
  current_rect = kWholeScreen;
  previous_rect = kWholeScreen;
  try {
    load_texture();
    build_colour_samples();
    median_cut();
    build_asin_table();
    load_bump_map();
    load_mesh();
    for (int which = 0; which < 3; ++which) render_look(which);
  } catch (const StartupFailed&) {
  }
  return 0;
}
