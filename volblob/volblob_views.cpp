// volblob_views.cpp - the slice, wireframe and depth views (see
// volblob_views.h). The field the frame was drawn from stays in the State
// until the next frame samples it again, so all three are read from it.
#include "volblob_views.h"

#include <cmath>
#include <cstdint>

namespace volblob {

namespace {

constexpr int kSliceSide = kGridCells * kSliceSquare;  // 256

float slice_sample(const State& state, int x, int y) {
  return state.field.field_grid[field_index(x / kSliceSquare, y / kSliceSquare, kSliceLayer)];
}

void draw_slice(const State& state, vgafx::Picture picture) {
  for (int y = 0; y < kSliceSide; ++y)
    for (int x = 0; x < kSliceSide; ++x) {
      const float value = slice_sample(state, x, y);
      const bool rim = x % kSliceSquare == 0 || y % kSliceSquare == 0;
      picture.at(x, y) = rim && value >= iso_level ? vgafx::Rgb{0, 200, 255} : vgafx::heat(value / (2 * iso_level));
    }
}

vgafx::Reading probe_slice(const State& state, int x, int y) { return {{slice_sample(state, x, y)}, 1}; }

// Every triangle of the frame's surface, cell by cell as the frame cuts them,
// handed to use(triangle) in screen space.
template <class Use>
void each_triangle(const State& state, Use use) {
  for (int k = 0; k < kGridCells; ++k)
    for (int j = 0; j < kGridCells; ++j)
      for (int i = 0; i < kGridCells; ++i) {
        WorldTriangle triangles[5];
        const int n = polygonise_cell(gather_cell_corners(state.field, i, j, k), iso_level, triangles);
        for (int t = 0; t < n; ++t) use(triangles[t]);
      }
}

void draw_wireframe(const State& state, vgafx::Picture picture) {
  vgafx::fill(picture, {0, 0, 0});
  each_triangle(state, [&](const WorldTriangle& t) {
    ScreenVertex s[3];
    for (int c = 0; c < 3; ++c) s[c] = project_vertex(t.v[c]);
    for (int c = 0; c < 3; ++c) {
      const ScreenVertex& a = s[c];
      const ScreenVertex& b = s[(c + 1) % 3];
      vgafx::draw_line(picture, static_cast<int>(a.sx), static_cast<int>(a.sy), static_cast<int>(b.sx),
                       static_cast<int>(b.sy), {120, 255, 140});
    }
  });
}

vgafx::Reading probe_wireframe(const State& state, int, int) {
  int count = 0;
  each_triangle(state, [&](const WorldTriangle&) { ++count; });
  return {{static_cast<double>(count)}, 1};
}

// The depth buffer is cleared once the frame is shown, so the view fills the
// frame's triangles again from the field (draw_surface_depths). It keeps the
// depths in its own pixels while it does, each one's 24 bits holding a depth
// (they lie within -80000..-500), and then turns each into its colour.
int32_t load_packed(const void* place, int p) {
  const vgafx::Rgb& c = static_cast<const vgafx::Rgb*>(place)[p];
  const uint32_t bits = c.red | c.green << 8 | c.blue << 16;
  return static_cast<int32_t>(bits << 8) >> 8;
}

void store_packed(void* place, int p, int32_t depth) {
  const uint32_t bits = static_cast<uint32_t>(depth);
  static_cast<vgafx::Rgb*>(place)[p] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                        static_cast<uint8_t>(bits >> 16)};
}

void draw_depth(const State& state, vgafx::Picture picture) {
  draw_surface_depths(state.field, {picture.pixels, load_packed, store_packed});
  for (int p = 0; p < 64000; ++p) picture.pixels[p] = depth_colour(load_packed(picture.pixels, p));
}

// One pixel's depth: the frame's triangles filled again, only that pixel kept.
struct OnePixel {
  int pixel;
  int32_t depth;
};

vgafx::Reading probe_depth(const State& state, int x, int y) {
  OnePixel one{y * 320 + x, empty_depth};
  auto load = [](const void* place, int p) {
    const OnePixel& o = *static_cast<const OnePixel*>(place);
    return p == o.pixel ? o.depth : INT32_MAX;  // the others are never stored
  };
  auto store = [](void* place, int p, int32_t depth) {
    OnePixel& o = *static_cast<OnePixel*>(place);
    if (p == o.pixel) o.depth = depth;
  };
  draw_surface_depths(state.field, {&one, load, store});
  return {{static_cast<double>(one.depth)}, 1};
}

}  // namespace

vgafx::Rgb depth_colour(int32_t depth) {
  if (depth == empty_depth) return {0, 0, 0};
  return vgafx::heat((depth - kDepthFar) / static_cast<double>(kDepthNear - kDepthFar));
}

const vgafx::View<State> kViews[3] = {
    {"slice", "field", kSliceSide, kSliceSide, draw_slice, probe_slice},
    {"wireframe", "triangles", 320, 200, draw_wireframe, probe_wireframe},
    {"depth", "depth", 320, 200, draw_depth, probe_depth},
};

}  // namespace volblob
