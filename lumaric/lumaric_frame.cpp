// lumaric_frame.cpp - highlight and light maps, frame composition.
// See lumaric_frame.h.
#include "lumaric_frame.h"

#include <cmath>
#include <cstring>

#include "lumaric_transform.h"

namespace lumaric {

// Computes the symmetric shading images and composes frames in the back buffer. A frame first puts
// the backdrop back where the model stood, then transforms, sorts and draws the mesh, while
// current_rect gathers the new extent. previous_rect changes meaning during render_frame, from the
// area to restore to the area to present, so it is read for presenting only after the call.
UpdateRect previous_rect = kWholeScreen;

// The angle out of the screen plane of the unit normal whose shade
// coordinates are (i, j), or a negative value where no unit normal reaches.
static float normal_elevation(int i, int j) {
  float a = static_cast<float>((127.5 - i) / 127.5 * M_PI / 2);
  float b = static_cast<float>((127.5 - j) / 127.5 * M_PI / 2);
  double sa = std::sin(static_cast<double>(a));
  double sb = std::sin(static_cast<double>(b));
  float f = static_cast<float>(1 - (sa * sa + sb * sb));
  // The squared sines are the squares of two normal components; a sum above 1 leaves nothing for
  // the third. At (0, 0) both are 1, giving f = -1.
  if (f < 0.0f) return -1.0f;
  float s = static_cast<float>(std::sqrt(static_cast<double>(f)));
  return static_cast<float>(std::asin(static_cast<double>(s)));
}

// One quarter computed, the other three mirrored from it.
static void compute_shading_map(double scale, double offset) {
  std::memset(shade_map, 0, kBlockBytes);
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 128; ++j) {
      float g = normal_elevation(i, j);
      if (g < 0.0f) continue;
      // At the centre, (127, 127), g is about 0.9945 of a quarter turn: scale 255 with offset 1
      // gives 254, scale 128 with offset 0 gives 127. Skipped corners keep the 0 from the memset.
      shade_map[i * 256 + j] = static_cast<uint8_t>(static_cast<int>(g / (M_PI / 2) * scale + offset));
    }
  }
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 128; ++j) {
      uint8_t value = shade_map[i * 256 + j];
      // Mirroring holds because only squared sines enter the height, and 255 - i has the same
      // distance from 127.5 as i.
      shade_map[(255 - i) * 256 + (255 - j)] = value;
      shade_map[i * 256 + (255 - j)] = value;
      shade_map[(255 - i) * 256 + j] = value;
    }
  }
}

void compute_highlight_map() { compute_shading_map(255, 1); }
void compute_light_map() { compute_shading_map(128, 0); }

bool clip_rect(const UpdateRect& rect, ScreenSpan& span) {
  // Columns 13..22 become x0 = 12 and x1 = 24. kEmptyRect gives x0 = 316 and x1 = 0, so the final
  // test rejects it.
  span.x0 = 4 * (rect.min_x >> 2);
  span.x1 = 4 * ((rect.max_x + 3) >> 2);
  span.y0 = rect.min_y;
  span.y1 = rect.max_y;
  if (span.x0 < 0) span.x0 = 0;
  if (span.x1 > 320) span.x1 = 320;
  if (span.y0 < 0) span.y0 = 0;
  if (span.y1 > 199) span.y1 = 199;
  return span.x0 < span.x1 && span.y0 <= span.y1;
}

void copy_rect(const uint8_t* source, uint8_t* target, const UpdateRect& rect) {
  ScreenSpan span;
  if (!clip_rect(rect, span)) return;
  for (int row = span.y0; row <= span.y1; ++row) {
    int offset = row * 320 + span.x0;
    std::memcpy(target + offset, source + offset, static_cast<std::size_t>(span.x1 - span.x0));
  }
}

void copy_screen(const uint8_t* source, uint8_t* target) { std::memcpy(target, source, 64000); }

void render_frame() {
  // current_rect still holds just the last frame's model area here. It is then reset to inverted
  // limits, so that the new vertices can widen it from nothing.
  previous_rect = current_rect;
  current_rect = kEmptyRect;
  copy_rect(backdrop, back_buffer, previous_rect);
  transform_mesh();
  sort_into_bins();
  draw_bins();
  // The union covers pixels the model has left as well as those it now occupies; presenting the
  // new area alone would leave traces of the old pose.
  if (current_rect.min_x < previous_rect.min_x) previous_rect.min_x = current_rect.min_x;
  if (current_rect.min_y < previous_rect.min_y) previous_rect.min_y = current_rect.min_y;
  if (current_rect.max_x > previous_rect.max_x) previous_rect.max_x = current_rect.max_x;
  if (current_rect.max_y > previous_rect.max_y) previous_rect.max_y = current_rect.max_y;
}

}  // namespace lumaric
