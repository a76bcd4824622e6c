// volblob_views.cpp - the slice and wireframe views (see volblob_views.h).
// The field the frame was drawn from stays in the State until the next frame
// samples it again, so both are read from it.
#include "volblob_views.h"

#include <cmath>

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

}  // namespace

const vgafx::View<State> kViews[2] = {
    {"slice", "field", kSliceSide, kSliceSide, draw_slice, probe_slice},
    {"wireframe", "triangles", 320, 200, draw_wireframe, probe_wireframe},
};

}  // namespace volblob
