// volblob_field.h - the metaball field grid and the marching-cubes polygoniser.
//
// The five balls are sampled on a 17 x 17 x 17 grid of floats (only indices
// 0..15 are ever evaluated; the far layer at index 16 stays 0, which closes
// the surface at the far faces). Every cell of the grid is then cut at
// iso_level into at most five triangles in world space (20 units per cell).
//
//   Field field{};                       // the grid's far layer starts at 0
//   build_falloff_table(field);          // once
//   clear_field_grid(field);             // once
//   evaluate_field(field, centres);      // every frame
//   CellCorners c = gather_cell_corners(field, i, j, k);
//   WorldTriangle cell_triangles[12];
//   int n = polygonise_cell(c, iso_level, cell_triangles);
//
// Grid indices (i, j, k) run along x, y, z. Ball space puts sample (i, j, k)
// at (i - 8, j - 8, k - 8); world space at (20 i, 20 j, 20 k).
//
// Corners of a cell (offsets di dj dk from the cell's sample):
//   0: 0 1 0   1: 1 1 0   2: 1 1 1   3: 0 1 1
//   4: 0 0 0   5: 1 0 0   6: 1 0 1   7: 0 0 1
// Edges: 0: 0-1, 1: 1-2, 2: 2-3, 3: 3-0, 4: 4-5, 5: 5-6, 6: 6-7, 7: 7-4,
//        8: 0-4, 9: 1-5, 10: 2-6, 11: 3-7 (first corner first).
#pragma once

#include <cstdint>

namespace volblob {

constexpr int kGridSamples = 17;          // per axis, 0..16
constexpr int kGridCells = 16;            // per axis, cells 0..15
constexpr int kFieldSize = 17 * 17 * 17;  // 4913
constexpr int kFalloffEntries = 767;      // whole squared distances 0..766
constexpr double kCellWidth = 20.0;       // world units per cell
constexpr double iso_level = 1.35;
constexpr double kVertexEpsilon = 0.00001;

// Sample (i, j, k) of field_grid: k varies fastest.
constexpr int field_index(int i, int j, int k) { return k + 17 * j + 289 * i; }

struct BallCentre {
  float x, y, z;
};

struct WorldVertex {
  double x, y, z;
};

struct WorldTriangle {
  WorldVertex v[3];
};

struct CellCorners {
  WorldVertex position[8];
  double value[8];
};

// The squared distance splits into one whole number per axis; falloff_wide
// is falloff_table followed by zeros up to three axes past the table, so a
// ball whose squares run past the table adds +0.
constexpr int kPastTable = kFalloffEntries;  // 767
constexpr int kFalloffWideEntries = 3 * kPastTable + 1;

// The field of the balls: the falloff tables built at start and the grid
// evaluated every frame. A value-initialised Field has every sample 0, as the
// far layer must stay.
struct Field {
  float falloff_table[kFalloffEntries] = {};
  float falloff_wide[kFalloffWideEntries] = {};
  float field_grid[kFieldSize] = {};
};

extern const uint16_t edge_table[256];
extern const int8_t triangle_table[256][16];
constexpr int8_t corner_offsets[8][3] = {
    {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
};

constexpr int8_t edge_corners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// Entry n = 5 / n at extended precision, rounded to float; entry 0 is 0.
void build_falloff_table(Field& field);

// Sets the evaluated samples (every index 0..15) to 0. The far layer is never
// written by anything and so is 0 from program start.
void clear_field_grid(Field& field);

// The squared-distance index of one ball for sample (i, j, k): the three
// squared axis distances truncated on their own and summed. Returns -1 when
// the sum lies beyond the table (such a ball contributes nothing).
int falloff_index(int i, int j, int k, BallCentre ball);

// Recomputes the 4096 evaluated samples from five ball centres (ball space).
void evaluate_field(Field& field, const BallCentre centres[5]);

// The eight corners of cell (i, j, k), each index 0..15.
CellCorners gather_cell_corners(const Field& field, int i, int j, int k);

// Bit c set when corner c lies below iso.
int cube_index(const CellCorners& corners, double iso);

// The point on the edge pa-pb where the field crosses iso.
WorldVertex interpolate_vertex(double iso, WorldVertex pa, WorldVertex pb, double va, double vb);

// Appends the cell's triangles to triangles[0..]; returns how many (0..5).
int polygonise_cell(const CellCorners& corners, double iso, WorldTriangle* triangles);

}  // namespace volblob
