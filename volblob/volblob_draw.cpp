// volblob_draw.cpp - projection and depth-buffered textured triangles.
//
// See volblob_draw.h. The projection is 32-bit float arithmetic throughout:
// the world point is rounded to floats first and every product, quotient and
// sum after that is a float. The filler steps x, depth, u and v down the
// edges and across the spans in 16.16 fixed point.
#include "volblob_draw.h"

#include <algorithm>
#include <array>
#include <cstring>

uint8_t screen_buffer[64000];
int32_t depth_buffer[64000];
uint8_t texture_image[kTextureBytes];
EdgeSide edge_rows[kEdgeRows][2];

constexpr float kWorldCentre = 160.0f;
constexpr float kCameraOffset = -820.0f;
constexpr float kFocalLength = 320.0f;
constexpr float kScreenCentreX = 160.0f;
constexpr float kScreenCentreY = 100.0f;
constexpr float kTextureScale = 512.0f;

void clear_depth_buffer() { std::fill(depth_buffer, depth_buffer + 64000, empty_depth); }

void clear_screen_buffer() { std::memset(screen_buffer, 0, sizeof screen_buffer); }

ScreenVertex project_vertex(WorldVertex w) {
  float x = static_cast<float>(w.x);
  float y = static_cast<float>(w.y);
  float z = static_cast<float>(w.z);
  float xc = x - kWorldCentre;
  float yc = y - kWorldCentre;
  float zc = z + kCameraOffset;

  ScreenVertex s;
  s.sx = xc * kFocalLength / zc + kScreenCentreX;
  s.sy = yc * kFocalLength / zc + kScreenCentreY;
  s.u = -s.sx * kTextureScale / zc;
  s.v = -s.sy * kTextureScale / zc;
  s.depth = zc;
  return s;
}

// Steps divide by a row or column count, which the grid keeps below 1024.
// For those counts the quotient comes from a multiply and a shift (the
// reciprocal rounded up, with one more bit than the count needs), which gives
// exactly the truncated quotient for every numerator below 2^31; anything
// else takes the division.
struct StepReciprocal {
  uint64_t multiplier;
  int shift;
};
constexpr int kReciprocalCounts = 1024;

static constexpr std::array<StepReciprocal, kReciprocalCounts + 1> make_step_reciprocals() {
  std::array<StepReciprocal, kReciprocalCounts + 1> table{};
  for (int d = 1; d <= kReciprocalCounts; ++d) {
    int bits = 0;
    while ((1 << bits) < d) ++bits;
    int shift = 31 + bits;
    uint64_t power = uint64_t{1} << shift;
    table[d] = {(power + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d), shift};
  }
  return table;
}
static constexpr std::array<StepReciprocal, kReciprocalCounts + 1> step_reciprocals = make_step_reciprocals();

int32_t fixed_step(int32_t difference, int32_t count) {
  if (count > 0 && count <= kReciprocalCounts && difference > -32768 && difference < 32768) {
    uint64_t magnitude = static_cast<uint64_t>(difference < 0 ? -difference : difference) << 16;
    const StepReciprocal& r = step_reciprocals[count];
    int32_t quotient = static_cast<int32_t>((magnitude * r.multiplier) >> r.shift);
    return difference < 0 ? -quotient : quotient;
  }
  return static_cast<int32_t>(static_cast<int64_t>(difference) * 65536 / count);
}

static inline void walk_edge_rows(const EdgePoint& a, const EdgePoint& b, int side) {
  int32_t dy = b.y - a.y;
  if (dy == 0) return;
  int32_t step_x = fixed_step(b.x - a.x, dy);
  int32_t step_depth = fixed_step(b.depth - a.depth, dy);
  int32_t step_u = fixed_step(b.u - a.u, dy);
  int32_t step_v = fixed_step(b.v - a.v, dy);
  int32_t x = a.x * 65536;
  int32_t depth = a.depth * 65536;
  int32_t u = a.u * 65536;
  int32_t v = a.v * 65536;
  for (int32_t y = a.y; y < b.y; ++y) {
    // Rows off the screen are never filled, so they are not kept either.
    if (y >= 0 && y < kEdgeRows) edge_rows[y][side] = {x >> 16, depth >> 16, u >> 16, v >> 16};
    x += step_x;
    depth += step_depth;
    u += step_u;
    v += step_v;
  }
}

static inline void fill_span_row(int y) {
  if (y < 0 || y >= kEdgeRows) return;
  EdgeSide left = edge_rows[y][0];
  EdgeSide right = edge_rows[y][1];
  if (left.x > right.x) std::swap(left, right);
  int32_t dx = right.x - left.x;
  if (dx == 0) return;

  int32_t step_depth = fixed_step(right.depth - left.depth, dx);
  int32_t step_u = fixed_step(right.u - left.u, dx);
  int32_t step_v = fixed_step(right.v - left.v, dx);
  int32_t depth = left.depth * 65536;
  int32_t u = left.u * 65536;
  int32_t v = left.v * 65536;

  // The grid volume always projects inside columns 57..262. Holding the span
  // to the row only matters for one that the grid cannot produce, and keeps
  // it inside the buffers.
  int32_t x = left.x;
  int32_t end = std::min(right.x, 320);
  if (x < 0) {
    depth += step_depth * -x;
    u += step_u * -x;
    v += step_v * -x;
    x = 0;
  }

  int row_start = y * 320;
  for (; x < end; ++x) {
    int32_t d = depth >> 16;
    int32_t& stored = depth_buffer[row_start + x];
    if (stored <= d) {
      // The address wraps at 64 KB: a column past 255 reads the next row.
      uint32_t address = ((static_cast<uint32_t>(v >> 16) << 8) + static_cast<uint32_t>(u >> 16)) & 0xFFFFu;
      screen_buffer[row_start + x] = texture_image[address];
      stored = d;
    }
    depth += step_depth;
    u += step_u;
    v += step_v;
  }
}

void walk_edge(EdgePoint a, EdgePoint b, int side) { walk_edge_rows(a, b, side); }

void fill_span(int y) { fill_span_row(y); }

static EdgePoint truncate_vertex(const ScreenVertex& s) {
  return {static_cast<int32_t>(s.sx), static_cast<int32_t>(s.sy), static_cast<int32_t>(s.depth),
          static_cast<int32_t>(s.u), static_cast<int32_t>(s.v)};
}

void draw_triangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2) {
  if (v0.sy > v1.sy) std::swap(v0, v1);
  if (v0.sy > v2.sy) std::swap(v0, v2);
  if (v1.sy > v2.sy) std::swap(v1, v2);

  EdgePoint top = truncate_vertex(v0);
  EdgePoint middle = truncate_vertex(v1);
  EdgePoint bottom = truncate_vertex(v2);

  walk_edge_rows(top, middle, 0);
  walk_edge_rows(middle, bottom, 0);
  walk_edge_rows(top, bottom, 1);
  for (int32_t y = top.y; y < bottom.y; ++y) fill_span_row(y);
}

// Which samples lie below the iso level, one byte each, so a cell's cube
// index costs eight byte reads and the many cells the surface does not cross
// are passed over without gathering their corners.
static uint8_t sample_below[kFieldSize];

static void mark_samples_below() {
  for (int n = 0; n < kFieldSize; ++n) sample_below[n] = static_cast<double>(field_grid[n]) < iso_level;
}

static int quick_cube_index(int i, int j, int k) {
  const uint8_t* s = sample_below + field_index(i, j, k);
  constexpr int di = field_index(1, 0, 0), dj = field_index(0, 1, 0), dk = field_index(0, 0, 1);
  return s[dj] | s[di + dj] << 1 | s[di + dj + dk] << 2 | s[dj + dk] << 3 | s[0] << 4 | s[di] << 5 |
         s[di + dk] << 6 | s[dk] << 7;
}

// Each cut edge's vertex is interpolated and projected once for the cell,
// however many of the cell's triangles use it.
void draw_surface() {
  mark_samples_below();
  for (int k = 0; k < kGridCells; ++k) {
    for (int j = 0; j < kGridCells; ++j) {
      for (int i = 0; i < kGridCells; ++i) {
        int index = quick_cube_index(i, j, k);
        int cut = edge_table[index];
        if (cut == 0) continue;
        CellCorners corners = gather_cell_corners(i, j, k);
        ScreenVertex projected[12];
        for (int e = 0; e < 12; ++e) {
          if (cut & (1 << e)) {
            int a = edge_corners[e][0];
            int b = edge_corners[e][1];
            projected[e] = project_vertex(interpolate_vertex(iso_level, corners.position[a], corners.position[b],
                                                             corners.value[a], corners.value[b]));
          }
        }
        const int8_t* row = triangle_table[index];
        for (int t = 0; t < 15 && row[t] != -1; t += 3) {
          draw_triangle(projected[row[t]], projected[row[t + 1]], projected[row[t + 2]]);
        }
      }
    }
  }
}
