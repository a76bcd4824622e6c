// volblob_reference.cpp - the straightforward volblob kernels; see the header.
#include "volblob_reference.h"

#include <algorithm>
#include <cstdint>

#include "volblob_draw.h"
#include "volblob_scene.h"

namespace volblob_reference {

using namespace volblob;

// Draws the whole surface anew from the ball centres: the field is summed at every grid point,
// each cell is cut into triangles, and each triangle passes through edge_rows on its way to the
// canvas. That table is shared scratch space, so a triangle must be walked and filled before the
// next begins. render_frame draws over whatever the buffers hold; finish_frame empties them and
// turns the balls for the next frame.
EdgeSide edge_rows[kEdgeRows][2];

// (difference * 65536) / count, truncating toward zero.
static int32_t fixed_step(int32_t difference, int32_t count) {
  // Widened to 64 bits because the product can pass 32 bits. A difference of 3 over 2 rows gives
  // 98304, which is 1.5 in 16.16.
  return static_cast<int32_t>(static_cast<int64_t>(difference) * 65536 / count);
}

// Expects a above b; the end row b.y is left to the edge that starts there. From (10, 0) to (13,
// 2) it stores x 10 for row 0 and 11 for row 1.
void walk_edge(EdgePoint a, EdgePoint b, int side) {
  int32_t dy = b.y - a.y;
  if (dy == 0) return;
  int32_t step_x = fixed_step(b.x - a.x, dy);
  int32_t step_depth = fixed_step(b.depth - a.depth, dy);
  int32_t step_u = fixed_step(b.u - a.u, dy);
  int32_t step_v = fixed_step(b.v - a.v, dy);
  int32_t x = a.x * 65536, depth = a.depth * 65536, u = a.u * 65536, v = a.v * 65536;
  for (int32_t y = a.y; y < b.y; ++y) {
    if (y >= 0 && y < kEdgeRows) edge_rows[y][side] = {x >> 16, depth >> 16, u >> 16, v >> 16};
    x += step_x;
    depth += step_depth;
    u += step_u;
    v += step_v;
  }
}

void fill_span(Canvas& canvas, int y) {
  if (y < 0 || y >= kEdgeRows) return;
  EdgeSide left = edge_rows[y][0];
  EdgeSide right = edge_rows[y][1];
  if (left.x > right.x) std::swap(left, right);
  int32_t dx = right.x - left.x;
  if (dx == 0) return;
  int32_t step_depth = fixed_step(right.depth - left.depth, dx);
  int32_t step_u = fixed_step(right.u - left.u, dx);
  int32_t step_v = fixed_step(right.v - left.v, dx);
  int32_t depth = left.depth * 65536, u = left.u * 65536, v = left.v * 65536;
  for (int32_t x = left.x; x < right.x; ++x) {
    int32_t d = depth >> 16;
    int p = y * 320 + x;
    // The larger depth wins, and on a tie the later pixel replaces the earlier one.
    if (!(canvas.depth_buffer[p] > d)) {
      // The double remainder keeps negative coordinates inside the 65536 texels: v 0 with u -1
      // becomes 65535.
      int32_t address = (((v >> 16) * 256 + (u >> 16)) % 65536 + 65536) % 65536;
      canvas.screen_buffer[p] = canvas.texture_image[address];
      canvas.depth_buffer[p] = d;
    }
    depth += step_depth;
    u += step_u;
    v += step_v;
  }
}

void draw_triangle(Canvas& canvas, ScreenVertex v0, ScreenVertex v1, ScreenVertex v2) {
  // Three swaps order the vertices top to bottom. Both sides then cover the same rows, so
  // fill_span never reads a row left by an earlier triangle.
  if (v0.sy > v1.sy) std::swap(v0, v1);
  if (v0.sy > v2.sy) std::swap(v0, v2);
  if (v1.sy > v2.sy) std::swap(v1, v2);
  const ScreenVertex* v[3] = {&v0, &v1, &v2};
  EdgePoint p[3];
  for (int n = 0; n < 3; ++n) {
    p[n] = {static_cast<int32_t>(v[n]->sx), static_cast<int32_t>(v[n]->sy), static_cast<int32_t>(v[n]->depth),
            static_cast<int32_t>(v[n]->u), static_cast<int32_t>(v[n]->v)};
  }
  volblob_reference::walk_edge(p[0], p[1], 0);
  volblob_reference::walk_edge(p[1], p[2], 0);
  volblob_reference::walk_edge(p[0], p[2], 1);
  for (int32_t y = p[0].y; y < p[2].y; ++y) volblob_reference::fill_span(canvas, y);
}

void evaluate_field(Field& field, const BallCentre centres[5]) {
  for (int k = 0; k < kGridCells; ++k) {
    for (int j = 0; j < kGridCells; ++j) {
      for (int i = 0; i < kGridCells; ++i) {
        float value = 0.0f;
        for (int b = 0; b < 5; ++b) {
          int n = falloff_index(i, j, k, centres[b]);
          // Float sums depend on their order, so the balls must stay in index order for bit-exact
          // results.
          if (n >= 0) value = value + field.falloff_table[n];
        }
        field.field_grid[field_index(i, j, k)] = value;
      }
    }
  }
}

void draw_surface(const Field& field, Canvas& canvas) {
  WorldTriangle cell_triangles[12];
  for (int k = 0; k < kGridCells; ++k) {
    for (int j = 0; j < kGridCells; ++j) {
      for (int i = 0; i < kGridCells; ++i) {
        CellCorners corners = gather_cell_corners(field, i, j, k);
        int count = polygonise_cell(corners, iso_level, cell_triangles);
        for (int t = 0; t < count; ++t) {
          const WorldTriangle& tri = cell_triangles[t];
          volblob_reference::draw_triangle(canvas, project_vertex(tri.v[0]), project_vertex(tri.v[1]),
                                           project_vertex(tri.v[2]));
        }
      }
    }
  }
}

void render_frame(State& state) {
  BallCentre centres[5];
  ball_centres(state, centres);
  volblob_reference::evaluate_field(state.field, centres);
  volblob_reference::draw_surface(state.field, state.canvas);
}

void finish_frame(State& state) {
  for (int p = 0; p < 64000; ++p) {
    state.canvas.screen_buffer[p] = 0;
    state.canvas.depth_buffer[p] = empty_depth;
  }
  for (int k = 0; k < kBallCount; ++k) rotate_ball(state, k);
}

}  // namespace volblob_reference
