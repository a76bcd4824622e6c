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

namespace volblob {

constexpr float kWorldCentre = 160.0f;
constexpr float kCameraOffset = -820.0f;
constexpr float kFocalLength = 320.0f;
constexpr float kScreenCentreX = 160.0f;
constexpr float kScreenCentreY = 100.0f;
constexpr float kTextureScale = 512.0f;

void clear_depth_buffer(Canvas& canvas) { std::fill(canvas.depth_buffer, canvas.depth_buffer + 64000, empty_depth); }

void clear_screen_buffer(Canvas& canvas) { std::memset(canvas.screen_buffer, 0, sizeof canvas.screen_buffer); }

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

// The multiply and shift for a count the table holds; |difference| < 32768.
static inline int32_t quick_step(int32_t difference, const StepReciprocal& r) {
  uint64_t magnitude = static_cast<uint64_t>(difference < 0 ? -difference : difference) << 16;
  int32_t quotient = static_cast<int32_t>((magnitude * r.multiplier) >> r.shift);
  return difference < 0 ? -quotient : quotient;
}

static inline bool quick_count(int32_t count) { return count > 0 && count <= kReciprocalCounts; }
static inline bool quick_difference(int32_t difference) { return difference > -32768 && difference < 32768; }

int32_t fixed_step(int32_t difference, int32_t count) {
  if (quick_count(count) && quick_difference(difference)) return quick_step(difference, step_reciprocals[count]);
  return static_cast<int32_t>(static_cast<int64_t>(difference) * 65536 / count);
}

// Steps for several differences over one count, the count's table entry looked
// up once: each one equals fixed_step(difference, count).
struct StepDivider {
  const StepReciprocal* reciprocal;  // null: the count is past the table
  int32_t count;
  explicit StepDivider(int32_t c) : reciprocal(quick_count(c) ? &step_reciprocals[c] : nullptr), count(c) {}
  int32_t operator()(int32_t difference) const {
    if (reciprocal && quick_difference(difference)) return quick_step(difference, *reciprocal);
    return static_cast<int32_t>(static_cast<int64_t>(difference) * 65536 / count);
  }
};

static EdgePoint truncate_vertex(const ScreenVertex& s) {
  return {static_cast<int32_t>(s.sx), static_cast<int32_t>(s.sy), static_cast<int32_t>(s.depth),
          static_cast<int32_t>(s.u), static_cast<int32_t>(s.v)};
}

// The triangle filler draw_surface uses: the same rows, steps and pixels as
// the two-pass filler (volblob_reference::draw_triangle), but each row's two
// sides go straight from the edge walkers to the span instead of through a
// table of rows. A side's values are whole parts of 32-bit 16.16 numbers, so
// each lies in -32768..32767 and enters a span as value * 65536 without
// overflow; a one-pixel span therefore draws exactly its left end's depth and
// texel and needs no steps.
namespace {

struct EdgeWalker {
  int32_t x, depth, u, v;
  int32_t step_x, step_depth, step_u, step_v;

  void start(const EdgePoint& a, const EdgePoint& b) {
    int32_t dy = b.y - a.y;
    if (dy > 0) {
      StepDivider step(dy);
      step_x = step(b.x - a.x);
      step_depth = step(b.depth - a.depth);
      step_u = step(b.u - a.u);
      step_v = step(b.v - a.v);
    } else {
      step_x = step_depth = step_u = step_v = 0;  // no row is walked
    }
    x = a.x * 65536;
    depth = a.depth * 65536;
    u = a.u * 65536;
    v = a.v * 65536;
  }
  void advance() {
    x += step_x;
    depth += step_depth;
    u += step_u;
    v += step_v;
  }
};

// Where the filler's pixels go: plot(p, depth, u, v) for pixel p = y * 320 + x.
// The picture with its depth buffer, as the frame draws it:
struct CanvasTarget {
  Canvas& canvas;
  void plot(int p, int32_t d, int32_t u_whole, int32_t v_whole) const {
    int32_t& stored = canvas.depth_buffer[p];
    if (stored <= d) {
      uint32_t address = ((static_cast<uint32_t>(v_whole) << 8) + static_cast<uint32_t>(u_whole)) & 0xFFFFu;
      canvas.screen_buffer[p] = canvas.texture_image[address];
      stored = d;
    }
  }
};

// The depths alone, into a plane of someone else's (draw_surface_depths).
struct PlaneTarget {
  const DepthPlane& plane;
  void plot(int p, int32_t d, int32_t, int32_t) const {
    if (plane.load(plane.place, p) <= d) plane.store(plane.place, p, d);
  }
};

// One row, 0 <= y < kEdgeRows, side 0 from `a`, side 1 from `b`.
template <class Target>
inline void fill_row(const Target& canvas, int y, const EdgeWalker& a, const EdgeWalker& b) {
  int32_t ax = a.x >> 16, bx = b.x >> 16;
  bool swap = ax > bx;
  int32_t left_x = swap ? bx : ax;
  int32_t dx = swap ? ax - bx : bx - ax;
  if (dx == 0) return;
  const EdgeWalker& l = swap ? b : a;
  const EdgeWalker& r = swap ? a : b;
  int32_t left_depth = l.depth >> 16, left_u = l.u >> 16, left_v = l.v >> 16;
  int row_start = y * 320;
  if (dx == 1) {
    if (static_cast<uint32_t>(left_x) < 320u) canvas.plot(row_start + left_x, left_depth, left_u, left_v);
    return;
  }
  StepDivider step(dx);
  int32_t step_depth = step((r.depth >> 16) - left_depth);
  int32_t step_u = step((r.u >> 16) - left_u);
  int32_t step_v = step((r.v >> 16) - left_v);
  int32_t depth = left_depth * 65536;
  int32_t u = left_u * 65536;
  int32_t v = left_v * 65536;
  // The grid volume always projects inside columns 57..262. Holding the span
  // to the row only matters for one that the grid cannot produce, and keeps
  // it inside the buffers.
  int32_t x = left_x;
  int32_t end = std::min(left_x + dx, 320);
  if (x < 0) {
    depth += step_depth * -x;
    u += step_u * -x;
    v += step_v * -x;
    x = 0;
  }
  for (; x < end; ++x) {
    canvas.plot(row_start + x, depth >> 16, u >> 16, v >> 16);
    depth += step_depth;
    u += step_u;
    v += step_v;
  }
}

}  // namespace

template <class Target>
static void fill_sorted(const Target& canvas, const FillVertex* v0, const FillVertex* v1, const FillVertex* v2) {
  // The compare-and-swap steps of the two-pass filler, on pointers.
  if (v0->sy > v1->sy) std::swap(v0, v1);
  if (v0->sy > v2->sy) std::swap(v0, v2);
  if (v1->sy > v2->sy) std::swap(v1, v2);

  const EdgePoint& top = v0->point;
  const EdgePoint& middle = v1->point;
  const EdgePoint& bottom = v2->point;
  if (bottom.y <= top.y) return;

  EdgeWalker side0, side1;
  side1.start(top, bottom);
  side0.start(top, middle);
  int32_t y = top.y;
  for (; y < middle.y; ++y) {
    if (static_cast<uint32_t>(y) < static_cast<uint32_t>(kEdgeRows)) fill_row(canvas, y, side0, side1);
    side0.advance();
    side1.advance();
  }
  side0.start(middle, bottom);
  for (; y < bottom.y; ++y) {
    if (static_cast<uint32_t>(y) < static_cast<uint32_t>(kEdgeRows)) fill_row(canvas, y, side0, side1);
    side0.advance();
    side1.advance();
  }
}

void fill_triangle(Canvas& canvas, ScreenVertex v0, ScreenVertex v1, ScreenVertex v2) {
  FillVertex f0{v0.sy, truncate_vertex(v0)}, f1{v1.sy, truncate_vertex(v1)}, f2{v2.sy, truncate_vertex(v2)};
  fill_sorted(CanvasTarget{canvas}, &f0, &f1, &f2);
}

// Which samples lie below the iso level, one byte each, so a cell's cube
// index costs eight byte reads and the many cells the surface does not cross
// are passed over without gathering their corners.
static void mark_samples_below(const Field& field, SurfaceCache& cache) {
  for (int n = 0; n < kFieldSize; ++n) {
    cache.sample_below[n] = static_cast<double>(field.field_grid[n]) < iso_level;
  }
}

// The cell's case from below(n), 1 where sample n lies below the level.
template <class Below>
static int cell_case(int i, int j, int k, Below below) {
  const int n = field_index(i, j, k);
  constexpr int di = field_index(1, 0, 0), dj = field_index(0, 1, 0), dk = field_index(0, 0, 1);
  return below(n + dj) | below(n + di + dj) << 1 | below(n + di + dj + dk) << 2 | below(n + dj + dk) << 3 |
         below(n) << 4 | below(n + di) << 5 | below(n + di + dk) << 6 | below(n + dk) << 7;
}

static int quick_cube_index(const SurfaceCache& cache, int i, int j, int k) {
  return cell_case(i, j, k, [&](int n) -> int { return cache.sample_below[n]; });
}

// Neighbouring cells share grid edges, and interpolate_vertex(a -> b)
// depends only on the two end samples taken in that order: a grid edge is
// kept once for each direction the cells walk it in (the cache key holds the
// edge's lower sample, its axis and the direction), so a cell reuses exactly
// the vertex its neighbour computed from the same arguments.
namespace {

struct CellEdge {
  int key_offset;  // from the cell's field index to the cache slot
  int a, b;        // the edge's corners, first corner first
};

constexpr std::array<CellEdge, 12> cell_edges() {
  std::array<CellEdge, 12> edges{};
  for (int e = 0; e < 12; ++e) {
    int a = edge_corners[e][0], b = edge_corners[e][1];
    int axis = 0;
    while (corner_offsets[a][axis] == corner_offsets[b][axis]) ++axis;
    int direction = corner_offsets[a][axis] < corner_offsets[b][axis] ? 0 : 1;
    int low = direction == 0 ? a : b;
    int low_index = field_index(corner_offsets[low][0], corner_offsets[low][1], corner_offsets[low][2]);
    edges[e] = {(axis * 2 + direction) * kFieldSize + low_index, a, b};
  }
  return edges;
}

}  // namespace

constexpr std::array<CellEdge, 12> kCellEdges = cell_edges();

// The vertex where the level cuts the cell's edge, projected and truncated.
static FillVertex cut_vertex(const float* field_grid, int i, int j, int k, const CellEdge& edge) {
  const int8_t* oa = corner_offsets[edge.a];
  const int8_t* ob = corner_offsets[edge.b];
  int ai = i + oa[0], aj = j + oa[1], ak = k + oa[2];
  int bi = i + ob[0], bj = j + ob[1], bk = k + ob[2];
  // As gather_cell_corners gives them.
  WorldVertex pa{kCellWidth * ai, kCellWidth * aj, kCellWidth * ak};
  WorldVertex pb{kCellWidth * bi, kCellWidth * bj, kCellWidth * bk};
  double va = static_cast<double>(field_grid[field_index(ai, aj, ak)]);
  double vb = static_cast<double>(field_grid[field_index(bi, bj, bk)]);
  ScreenVertex s = project_vertex(interpolate_vertex(iso_level, pa, pb, va, vb));
  return {s.sy, truncate_vertex(s)};
}

void draw_surface_depths(const Field& field, const DepthPlane& plane) {
  const PlaneTarget target{plane};
  for (int p = 0; p < 64000; ++p) plane.store(plane.place, p, empty_depth);
  auto below = [&](int n) -> int { return static_cast<double>(field.field_grid[n]) < iso_level; };
  for (int k = 0; k < kGridCells; ++k)
    for (int j = 0; j < kGridCells; ++j)
      for (int i = 0; i < kGridCells; ++i) {
        const int index = cell_case(i, j, k, below);
        const int cut = edge_table[index];
        if (cut == 0) continue;
        FillVertex vertex[12];
        for (int e = 0; e < 12; ++e)
          if (cut & (1 << e)) vertex[e] = cut_vertex(field.field_grid, i, j, k, kCellEdges[e]);
        const int8_t* row = triangle_table[index];
        for (int t = 0; t < 15 && row[t] != -1; t += 3)
          fill_sorted(target, &vertex[row[t]], &vertex[row[t + 1]], &vertex[row[t + 2]]);
      }
}

void draw_surface(const Field& field, SurfaceCache& cache, Canvas& canvas) {
  const CanvasTarget target{canvas};
  const std::array<CellEdge, 12>& edges = kCellEdges;
  const float* field_grid = field.field_grid;
  if (++cache.surface_frame == 0) {
    for (CachedVertex& c : cache.vertex_cache) c.frame = 0;
    cache.surface_frame = 1;
  }
  const uint32_t surface_frame = cache.surface_frame;
  mark_samples_below(field, cache);
  for (int k = 0; k < kGridCells; ++k) {
    for (int j = 0; j < kGridCells; ++j) {
      for (int i = 0; i < kGridCells; ++i) {
        int index = quick_cube_index(cache, i, j, k);
        int cut = edge_table[index];
        if (cut == 0) continue;
        int cell = field_index(i, j, k);
        const FillVertex* vertex[12];
        for (int e = 0; e < 12; ++e) {
          if (!(cut & (1 << e))) continue;
          CachedVertex& slot = cache.vertex_cache[cell + edges[e].key_offset];
          if (slot.frame != surface_frame) {
            slot.vertex = cut_vertex(field_grid, i, j, k, edges[e]);
            slot.frame = surface_frame;
          }
          vertex[e] = &slot.vertex;
        }
        const int8_t* row = triangle_table[index];
        for (int t = 0; t < 15 && row[t] != -1; t += 3)
          fill_sorted(target, vertex[row[t]], vertex[row[t + 1]], vertex[row[t + 2]]);
      }
    }
  }
}

}  // namespace volblob
