// bump_fuzz_common.h - what the two bump-map fuzz targets share: turning one
// fuzz input into data files in a private folder, and the frame checks.
//
// Input layout: byte 0 holds flags, bytes 1-2 the length of the height file's
// part (little-endian), byte 3 the light-path start; the rest is the height
// file's part and then the light map's part.
//   flag 1: repeat the height part to fill 64000 bytes (so small inputs reach
//           the renderer), flag 2: likewise the light map to 65536,
//   flag 4: leave "PHONG.MAP" out, flag 8: add 1000 bytes past the end of
//           a filled height file.
// Each file is written whole and read back through the program's own loaders,
// so the fuzzer meets missing, empty, short, long and arbitrary files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "bumpmap.h"

namespace bump_fuzz {

struct Input {
  uint8_t flags = 0;
  uint8_t path_start = 0;
  std::vector<uint8_t> texture, map;
};

inline std::vector<uint8_t> filled(const uint8_t* part, size_t n, size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = part[i % n];
  return out;
}

inline bool split_input(const uint8_t* data, size_t size, Input& in) {
  if (size < 4) return false;
  in.flags = data[0];
  in.path_start = data[3];
  const size_t rest = size - 4;
  const size_t first = std::min<size_t>(rest, size_t(data[1]) | (size_t(data[2]) << 8));
  const uint8_t* texture = data + 4;
  const uint8_t* map = texture + first;
  const size_t map_size = rest - first;
  if ((in.flags & 1) && first > 0) {
    in.texture = filled(texture, first, size_t(bumpmap::kScreenBytes) + ((in.flags & 8) ? 1000 : 0));
  } else {
    in.texture.assign(texture, texture + first);
  }
  if ((in.flags & 2) && map_size > 0) in.map = filled(map, map_size, 65536);
  else in.map.assign(map, map + map_size);
  return true;
}

// A private folder made once per process; the files are overwritten per input.
inline const std::string& work_folder() {
  static const std::string folder = [] {
    setenv("VGAFX_HEADLESS", "1", 1);
    static char name[] = "/tmp/bumpmap-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    std::atexit([] {
      for (const char* file : {"/TEXTURE.RAW", "/PHONG.MAP"}) unlink((std::string(name) + file).c_str());
      rmdir(name);
    });
    return std::string(name);
  }();
  return folder;
}

inline void write_whole(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// Draws the state's frame with every kernel the processor has and requires
// the same bits, and a black one-pixel frame; the path steps once.
inline void check_frame(bumpmap::State& state) {
  static std::vector<uint8_t> first(bumpmap::kScreenBytes), picture(bumpmap::kScreenBytes);
  bool have_first = false;
  const uint8_t path_x = state.path_x, path_y = state.path_y;
  for (bumpmap::BumpKernel k : {bumpmap::BumpKernel::scalar, bumpmap::BumpKernel::sse2, bumpmap::BumpKernel::avx2}) {
    if (!bumpmap::bump_kernel_available(k)) continue;
    state.kernel = k;
    state.path_x = path_x;
    state.path_y = path_y;
    std::memset(picture.data(), 0, bumpmap::kScreenBytes);
    bumpmap::frame(state, {picture.data(), bumpmap::kScreenWidth});
    const uint8_t* p = picture.data();
    for (int x = 0; x < bumpmap::kScreenWidth; ++x)
      if (p[x] != 0 || p[(bumpmap::kScreenHeight - 1) * bumpmap::kScreenWidth + x] != 0) std::abort();
    for (int y = 0; y < bumpmap::kScreenHeight; ++y)
      if (p[y * bumpmap::kScreenWidth] != 0 || p[y * bumpmap::kScreenWidth + bumpmap::kScreenWidth - 1] != 0)
        std::abort();
    if (!have_first) {
      std::memcpy(first.data(), p, bumpmap::kScreenBytes);
      have_first = true;
    } else if (std::memcmp(first.data(), p, bumpmap::kScreenBytes) != 0) {
      std::abort();  // the kernels disagree
    }
  }
}

// Two frames along the path from the input's start, then a light at the
// 16-bit extremes, where the sums wrap (the sine table's first entries made
// to reach them).
inline void render_frames(bumpmap::State& state, uint8_t path_start) {
  state.path_x = path_start;
  state.path_y = uint8_t(path_start * 7);
  for (int frame = 0; frame < 2; ++frame) check_frame(state);
  state.path_x = 0;
  state.path_y = 1;
  state.sine_table[0] = int16_t((path_start & 1 ? -32768 : 32767) - 160);
  state.sine_table[1] = int16_t((path_start & 2 ? -32768 : 32767) - 100);
  check_frame(state);
}

}  // namespace bump_fuzz
