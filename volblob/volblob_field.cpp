// volblob_field.cpp - the field grid and the marching-cubes polygoniser.
//
// See volblob_field.h for the frames and the corner and edge numbering.
// The field is a step function of the ball centres: each axis distance is
// squared at extended precision and truncated to a whole number, and the sum
// indexes falloff_table, so a sample costs one lookup and one float addition
// per ball. The polygoniser works in doubles.
#include "volblob_field.h"

#include <cmath>

namespace volblob {

static void build_falloff_wide(Field& field);

void build_falloff_table(Field& field) {
  field.falloff_table[0] = 0.0f;
  for (int n = 1; n < kFalloffEntries; ++n) {
    field.falloff_table[n] = static_cast<float>(5.0L / static_cast<long double>(n));
  }
  build_falloff_wide(field);
}

void clear_field_grid(Field& field) {
  for (int i = 0; i < kGridCells; ++i) {
    for (int j = 0; j < kGridCells; ++j) {
      for (int k = 0; k < kGridCells; ++k) field.field_grid[field_index(i, j, k)] = 0.0f;
    }
  }
}

// trunc(d^2) of one axis distance, or -1 when it alone is past the table
// (also for a centre that is not a number).
static long axis_square(int index, float centre) {
  long double d = (static_cast<long double>(index) - static_cast<long double>(centre)) - 8.0L;
  long double square = std::trunc(d * d);
  if (!(square <= static_cast<long double>(kFalloffEntries - 1))) return -1;
  return static_cast<long>(square);
}

int falloff_index(int i, int j, int k, BallCentre ball) {
  long sx = axis_square(i, ball.x);
  long sy = axis_square(j, ball.y);
  long sz = axis_square(k, ball.z);
  if (sx < 0 || sy < 0 || sz < 0) return -1;
  long n = sx + sy + sz;
  return n < kFalloffEntries ? static_cast<int>(n) : -1;
}

// The squared distance splits into one whole number per axis, so each ball
// needs only 3 x 16 squares a frame; a sample then costs integer additions and
// one lookup per ball. Axis squares past the table are held at kPastTable, and
// falloff_wide is 0 from kPastTable on, so such a ball adds +0, which leaves
// the (never negative) sum unchanged bit for bit.
static void build_falloff_wide(Field& field) {
  for (int n = 0; n < kFalloffWideEntries; ++n) {
    field.falloff_wide[n] = n < kFalloffEntries ? field.falloff_table[n] : 0.0f;
  }
}

void evaluate_field(Field& field, const BallCentre centres[5]) {
  int32_t square[5][3][kGridCells];
  for (int b = 0; b < 5; ++b) {
    for (int t = 0; t < kGridCells; ++t) {
      long sx = axis_square(t, centres[b].x);
      long sy = axis_square(t, centres[b].y);
      long sz = axis_square(t, centres[b].z);
      square[b][0][t] = sx < 0 ? kPastTable : static_cast<int32_t>(sx);
      square[b][1][t] = sy < 0 ? kPastTable : static_cast<int32_t>(sy);
      square[b][2][t] = sz < 0 ? kPastTable : static_cast<int32_t>(sz);
    }
  }
  for (int i = 0; i < kGridCells; ++i) {
    for (int j = 0; j < kGridCells; ++j) {
      int32_t base[5];
      for (int b = 0; b < 5; ++b) {
        base[b] = square[b][0][i] + square[b][1][j];
      }
      float* out = field.field_grid + field_index(i, j, 0);
      for (int k = 0; k < kGridCells; ++k) {
        float value = 0.0f;
        for (int b = 0; b < 5; ++b) value = value + field.falloff_wide[base[b] + square[b][2][k]];
        out[k] = value;
      }
    }
  }
}

CellCorners gather_cell_corners(const Field& field, int i, int j, int k) {
  CellCorners corners;
  for (int c = 0; c < 8; ++c) {
    int si = i + corner_offsets[c][0];
    int sj = j + corner_offsets[c][1];
    int sk = k + corner_offsets[c][2];
    corners.position[c] = {kCellWidth * si, kCellWidth * sj, kCellWidth * sk};
    corners.value[c] = static_cast<double>(field.field_grid[field_index(si, sj, sk)]);
  }
  return corners;
}

int cube_index(const CellCorners& corners, double iso) {
  int index = 0;
  for (int c = 0; c < 8; ++c) {
    if (corners.value[c] < iso) index |= 1 << c;
  }
  return index;
}

WorldVertex interpolate_vertex(double iso, WorldVertex pa, WorldVertex pb, double va, double vb) {
  if (std::fabs(iso - va) < kVertexEpsilon) return pa;
  if (std::fabs(iso - vb) < kVertexEpsilon) return pb;
  if (std::fabs(va - vb) < kVertexEpsilon) return pa;
  double mu = (iso - va) / (vb - va);
  return {pa.x + mu * (pb.x - pa.x), pa.y + mu * (pb.y - pa.y), pa.z + mu * (pb.z - pa.z)};
}

int polygonise_cell(const CellCorners& corners, double iso, WorldTriangle* triangles) {
  int index = cube_index(corners, iso);
  int cut = edge_table[index];
  if (cut == 0) return 0;

  WorldVertex vertex[12];
  for (int e = 0; e < 12; ++e) {
    if (cut & (1 << e)) {
      int a = edge_corners[e][0];
      int b = edge_corners[e][1];
      vertex[e] = interpolate_vertex(iso, corners.position[a], corners.position[b], corners.value[a], corners.value[b]);
    }
  }

  int count = 0;
  const int8_t* row = triangle_table[index];
  for (int t = 0; t < 15 && row[t] != -1; t += 3) {
    triangles[count].v[0] = vertex[row[t]];
    triangles[count].v[1] = vertex[row[t + 1]];
    triangles[count].v[2] = vertex[row[t + 2]];
    ++count;
  }
  return count;
}

}  // namespace volblob
