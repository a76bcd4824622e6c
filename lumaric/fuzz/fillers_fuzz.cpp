// fillers_fuzz.cpp - the four triangle fillers with arbitrary vertices, on
// and off the screen. Every input is one or more records of 44 bytes: a
// filler number, a spare byte, then three ScreenVertex records of seven
// little-endian 16-bit fields each (x, y, z, tex_row, tex_col, env_row,
// env_col). The fillers must write nothing but the 64000 bytes of
// back_buffer: the rest of its block holds a pattern that is checked after
// every triangle (and AddressSanitizer watches the block's ends).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lumaric_bump.h"
#include "lumaric_data.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_walker.h"

using namespace lumaric;

namespace {

constexpr uint8_t kGuard = 0xA5;

// The maps and tables the fillers read, made once for the process: a State
// whose blocks hold patterns, its colour table cut from a texture palette,
// the light map in its shade map (for the texture fillers) and the highlight
// map beside it.
struct Maps {
  State state;
  uint8_t highlight[kBlockBytes];

  Maps() {
    allocate_blocks(state);
    for (int c = 0; c < 32; ++c) {
      state.texture_palette[c * 3 + 0] = static_cast<uint8_t>((c * 37) % 64);
      state.texture_palette[c * 3 + 1] = static_cast<uint8_t>((c * 11 + 20) % 64);
      state.texture_palette[c * 3 + 2] = static_cast<uint8_t>(63 - 2 * c);
    }
    build_colour_samples(state);
    median_cut(state);
    compute_highlight_map(state);
    std::memcpy(highlight, state.shade_map, kBlockBytes);
    compute_light_map(state);
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
      state.texture_map[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 3) % 32);
      state.bump_map[i] = static_cast<uint8_t>(((i >> 3) ^ (i >> 11)) * 29);
    }
    std::memset(state.back_buffer + 64000, kGuard, kBlockBytes - 64000);
  }
};

int16_t field(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

ScreenVertex vertex_at(const uint8_t* p) {
  return {field(p), field(p + 2), field(p + 4), field(p + 6), field(p + 8), field(p + 10), field(p + 12)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* maps = new Maps;  // kept for the process
  const State& s = maps->state;
  uint8_t* back_buffer = s.back_buffer;
  for (std::size_t at = 0; at + 44 <= size; at += 44) {
    const uint8_t* record = data + at;
    ScreenVertex a = vertex_at(record + 2), b = vertex_at(record + 16), c = vertex_at(record + 30);
    switch (record[0] % 4) {
      case 0: fill_shade(a, b, c, maps->highlight, back_buffer); break;
      case 1: fill_shade_bumped(a, b, c, maps->highlight, s.bump_map, back_buffer); break;
      case 2: fill_texture_lit(a, b, c, s.shade_map, s.texture_map, s.colour_table, back_buffer); break;
      default: fill_texture_bumped(a, b, c, s.shade_map, s.texture_map, s.bump_map, s.colour_table, back_buffer); break;
    }
    for (std::size_t i = 64000; i < kBlockBytes; ++i) {
      if (back_buffer[i] != kGuard) std::abort();
    }
  }
  return 0;
}
