// bumpmap_reference.h - the first, straightforward renderers of phongbump and
// lightbump, kept as the yardstick for the fast kernels in bumpmap/.
//
//   bumpmap_reference::render_phong(heights, light_map, picture, lx, ly);
//   bumpmap_reference::render_light(heights, picture, lx, ly);
//
// Both write pixels x = 1..318 of rows y = 1..198 of the 320 x 200 picture and
// nothing else. They take their buffers as arguments so they share nothing
// with the program's globals.
#pragma once

#include <cstdint>

namespace bumpmap_reference {

// Each pixel looks up the 256 x 256 light map at its offset from the light,
// shifted by the halved slopes of the heights around it.
void render_phong(const uint8_t* heights, const uint8_t* light_map, uint8_t* picture, int16_t lx, int16_t ly);

// Each pixel gets a four-sided pyramid of brightness centred on the light and
// displaced by the slopes of the heights around it.
void render_light(const uint8_t* heights, uint8_t* picture, int16_t lx, int16_t ly);

}  // namespace bumpmap_reference
