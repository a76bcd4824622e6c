// lumaric_frame.cpp - highlight and light maps, frame composition.
// See lumaric_frame.h.
#include "lumaric_frame.h"

#include <cmath>
#include <cstring>

#include "lumaric_palette.h"
#include "lumaric_transform.h"

namespace lumaric {

// The angle out of the screen plane of the unit normal whose shade
// coordinates are (i, j), or a negative value where no unit normal reaches.
static float normal_elevation(int i, int j) {
  // Row and column stand for tilts from 90 degrees at 0 down to about 0.35 at 127; the centre
  // 127.5 lies between two pixels, which lets the quarters mirror exactly. The sines are two
  // components of the unit normal, so 1 - (sa * sa + sb * sb) is the square of the third. At (0,
  // 0) that is -1, and the early return keeps it away from the square root.
  float a = static_cast<float>((127.5 - i) / 127.5 * M_PI / 2);
  float b = static_cast<float>((127.5 - j) / 127.5 * M_PI / 2);
  double sa = std::sin(static_cast<double>(a));
  double sb = std::sin(static_cast<double>(b));
  float f = static_cast<float>(1 - (sa * sa + sb * sb));
  if (f < 0.0f) return -1.0f;
  float s = static_cast<float>(std::sqrt(static_cast<double>(f)));
  return static_cast<float>(std::asin(static_cast<double>(s)));
}

// One quarter computed, the other three mirrored from it.
static void compute_shading_map(uint8_t* shade_map, double scale, double offset) {
  // The loop below skips entries no unit normal reaches, so without this they would keep values of
  // the previous look's map.
  std::memset(shade_map, 0, kBlockBytes);
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 128; ++j) {
      float g = normal_elevation(i, j);
      if (g < 0.0f) continue;
      // At (127, 127) the elevation is about 0.9945 of a quarter turn: scale 255 and offset 1 give
      // 254, scale 128 and offset 0 give 127. The highlight map's offset keeps index 0 for
      // unreachable entries.
      shade_map[i * 256 + j] = static_cast<uint8_t>(static_cast<int>(g / (M_PI / 2) * scale + offset));
    }
  }
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 128; ++j) {
      uint8_t value = shade_map[i * 256 + j];
      shade_map[(255 - i) * 256 + (255 - j)] = value;
      shade_map[i * 256 + (255 - j)] = value;
      shade_map[(255 - i) * 256 + j] = value;
    }
  }
}

void compute_highlight_map(State& state) { compute_shading_map(state.shade_map, 255, 1); }
void compute_light_map(State& state) { compute_shading_map(state.shade_map, 128, 0); }

bool clip_rect(const UpdateRect& rect, ScreenSpan& span) {
  // The shift rounds down for negative values too, so min_x -3 becomes -4 and is then clamped to
  // 0. The whole screen gives columns 0 to 320, with x1 exclusive.
  span.x0 = 4 * (rect.min_x >> 2);
  span.x1 = 4 * ((rect.max_x + 3) >> 2);
  span.y0 = rect.min_y;
  span.y1 = rect.max_y;
  if (span.x0 < 0) span.x0 = 0;
  if (span.x1 > 320) span.x1 = 320;
  if (span.y0 < 0) span.y0 = 0;
  if (span.y1 > 199) span.y1 = 199;
  // kEmptyRect comes out as x0 316 and x1 0, so it is refused here. Rows compare with <= because
  // y1 is inclusive.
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

void render_frame(State& state) {
  UpdateRect& previous_rect = state.previous_rect;
  // A reference, not a copy: the union at the end must see the bounds that transform_mesh has
  // widened meanwhile.
  const UpdateRect& current_rect = state.current_rect;
  previous_rect = current_rect;
  state.current_rect = kEmptyRect;
  // Erases the old model first, while previous_rect still holds only its area; drawing before this
  // would wipe out the new one.
  copy_rect(state.backdrop, state.back_buffer, previous_rect);
  transform_mesh(state);
  sort_into_bins(state);
  draw_bins(state);
  // Only previous_rect takes the union. current_rect keeps the new model's area alone, which is
  // all the next frame has to erase.
  if (current_rect.min_x < previous_rect.min_x) previous_rect.min_x = current_rect.min_x;
  if (current_rect.min_y < previous_rect.min_y) previous_rect.min_y = current_rect.min_y;
  if (current_rect.max_x > previous_rect.max_x) previous_rect.max_x = current_rect.max_x;
  if (current_rect.max_y > previous_rect.max_y) previous_rect.max_y = current_rect.max_y;
}

static void run_step(StepHook before_each_step) {
  if (before_each_step != nullptr) before_each_step();
}

void start(State& state, BlockAllocator allocate, StepHook before_each_step) {
  run_step(before_each_step);
  // Must come before the loaders, which read straight into these blocks.
  allocate_blocks(state, allocate);
  run_step(before_each_step);
  load_texture(state);
  run_step(before_each_step);
  build_colour_samples(state);
  run_step(before_each_step);
  median_cut(state);
  run_step(before_each_step);
  build_asin_table(state);
  run_step(before_each_step);
  load_bump_map(state);
  run_step(before_each_step);
  load_mesh(state);
  state.angle_a = 127;
  state.angle_b = 20;
  state.view_distance = 200;
  state.bump_on = 0;
  state.current_rect = kWholeScreen;
  state.previous_rect = kWholeScreen;
}

const uint8_t* enter_look(State& state, Look look) {
  // Read afresh for each look because the texture look recolours the backdrop.
  load_backdrop(state);
  const uint8_t* palette = state.ramp_palette;
  switch (look) {
    case kShadedLook:
      copy_screen(state.backdrop, state.back_buffer);
      build_ramp_palette(state);
      compute_highlight_map(state);
      break;
    case kReflectionLook:
      copy_screen(state.backdrop, state.back_buffer);
      build_grey_ramp(state);
      load_reflection_map(state);
      break;
    case kTextureLook:
      // Recolouring comes before the copy, so that back_buffer gets the colours that belong to
      // cut_palette.
      recolour_backdrop(state);
      copy_screen(state.backdrop, state.back_buffer);
      compute_light_map(state);
      palette = state.cut_palette;
      break;
  }
  state.look = look;
  return palette;
}

void turn_model(State& state) {
  int16_t& angle_a = state.angle_a;
  int16_t& angle_b = state.angle_b;
  angle_a = static_cast<int16_t>(angle_a + 2);
  angle_b = static_cast<int16_t>(angle_b + 5);
  // One subtraction is enough because the steps are far below 512: 510 + 5 = 515 becomes 3. From a
  // start within 0..511 the negative branches are not taken.
  if (angle_a >= 512) angle_a = static_cast<int16_t>(angle_a - 512);
  if (angle_a < 0) angle_a = static_cast<int16_t>(angle_a + 512);
  if (angle_b >= 512) angle_b = static_cast<int16_t>(angle_b - 512);
  if (angle_b < 0) angle_b = static_cast<int16_t>(angle_b + 512);
}

void frame(State& state) {
  turn_model(state);
  render_frame(state);
}

}  // namespace lumaric
