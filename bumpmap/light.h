// light.h - lightbump's render rule: a light computed per pixel.
//
// The brightness is a four-sided pyramid centred on the light and displaced by
// the slopes of the height picture, (128 - |dx - tx|) * (128 - |dy - ty|) / 192
// with each factor held at 0 or above, so a pixel is at most 85.
//
//   render_light(heights, {picture, 320}, lx, ly);   // the inner pixels of picture
#pragma once

#include <cstdint>

#include "bumpmap.h"

namespace bumpmap {

// The lightbump render operation over the 64000 heights, into the inner
// pixels of the target, with the given kernel (bumpmap.h).
void render_light(const uint8_t* height_map, Target target, int16_t lx, int16_t ly,
                  BumpKernel kernel = best_bump_kernel());

}  // namespace bumpmap
