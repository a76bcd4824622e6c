// phong.h - phongbump's light map and render rule.
//
// Each pixel looks up a 256 x 256 light map at its offset from the light,
// shifted by the halved slopes of the height picture around it, so bumps catch
// the light on one side and fall dark on the other.
//
//   if (int code = read_light_map(state.light_map.data(), "PHONG.MAP")) ...  // a run-time error number
//   render_phong(heights, light_map, {picture, 320}, lx, ly);   // the inner pixels of picture
#pragma once

#include <cstddef>
#include <cstdint>

#include "bumpmap.h"

namespace bumpmap {

inline constexpr std::size_t kLightMapBytes = 65536;

// The light map: byte (u, v) at u * 256 + v, u following screen x, v screen
// y. Each byte is a palette index.

// Reads at most 65536 bytes of the file into light_map from offset 0; a shorter
// file leaves the rest as it was (zero), an empty one is fine. Returns 0, or
// the DOS error number of a file that cannot be opened; *reason as for
// read_data_file (bumpmap.h).
int read_light_map(uint8_t* light_map, const char* name, const char** reason = nullptr);

// The phongbump render operation over the 64000 heights and the light map,
// into the inner pixels of the target, with the given kernel (bumpmap.h).
void render_phong(const uint8_t* height_map, const uint8_t* light_map, Target target, int16_t lx, int16_t ly,
                  BumpKernel kernel = best_bump_kernel());

}  // namespace bumpmap
