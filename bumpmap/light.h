// light.h - lightbump's render rule: a light computed per pixel.
//
// The brightness is a four-sided pyramid centred on the light and displaced by
// the slopes of the height picture, (128 - |dx - tx|) * (128 - |dy - ty|) / 192
// with each factor held at 0 or above, so a pixel is at most 85.
//
//   render_light(lx, ly);              // fills the inner pixels of output_picture
#pragma once

#include <cstdint>

namespace bumpmap {

// The lightbump render operation, with the selected kernel (bumpmap.h).
void render_light(int16_t lx, int16_t ly);

}  // namespace bumpmap
