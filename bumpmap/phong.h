// phong.h - phongbump's light map and render rule.
//
// Each pixel looks up a 256 x 256 light map at its offset from the light,
// shifted by the halved slopes of the height picture around it, so bumps catch
// the light on one side and fall dark on the other.
//
//   light_map = map;                   // 65536 bytes, zeroed
//   if (int code = read_light_map("PHONG.MAP")) ...   // a run-time error number
//   render_phong(lx, ly);              // fills the inner pixels of output_picture
#pragma once

#include <cstddef>
#include <cstdint>

namespace bumpmap {

inline constexpr std::size_t kLightMapBytes = 65536;

// Byte (u, v) at u * 256 + v: u follows screen x, v screen y. Each byte is a
// palette index.
extern uint8_t* light_map;

// Reads at most 65536 bytes of the file into light_map from offset 0; a shorter
// file leaves the rest as it was (zero), an empty one is fine. Returns 0, or
// the DOS error number of a file that cannot be opened; *reason as for
// read_data_file (bumpmap.h).
int read_light_map(const char* name, const char** reason = nullptr);

// The phongbump render operation, with the selected kernel (bumpmap.h).
void render_phong(int16_t lx, int16_t ly);

}  // namespace bumpmap
