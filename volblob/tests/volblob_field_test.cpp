// volblob_field_test.cpp - the falloff table, the field, the case tables and
// the polygoniser of volblob.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "volblob_field.h"

using namespace volblob;

namespace {

// The corner offsets and edge ends as the program documents them, kept here
// on their own so a slip in the program's copy shows.
const int kCorner[8][3] = {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
const int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

TEST(VolblobFalloff, SamplesOfTheTable) {
  Field field{};
  build_falloff_table(field);
  EXPECT_EQ(field.falloff_table[0], 0.0f);
  EXPECT_EQ(field.falloff_table[1], 5.0f);
  EXPECT_EQ(field.falloff_table[2], 2.5f);
  EXPECT_EQ(field.falloff_table[4], 1.25f);
  EXPECT_EQ(field.falloff_table[3], 1.66666663f);  // nearest float to 5/3
  EXPECT_NEAR(field.falloff_table[766], 0.0065274, 1e-7);
  // Falls strictly with the distance.
  for (int n = 2; n < kFalloffEntries; ++n) EXPECT_LT(field.falloff_table[n], field.falloff_table[n - 1]) << n;
}

struct IndexCase {
  const char* what;
  int i, j, k;
  BallCentre ball;
  int expected;
};

TEST(VolblobField, SquaredDistanceIndex) {
  const IndexCase cases[] = {
      {"on the centre: no share", 8, 8, 8, {0.0f, 0.0f, 0.0f}, 0},
      {"within one unit on every axis", 8, 8, 8, {0.9f, -0.9f, 0.5f}, 0},
      {"one unit along x", 9, 8, 8, {0.0f, 0.0f, 0.0f}, 1},
      {"each axis truncated alone: 2.25+2.25+2.25", 10, 10, 10, {0.5f, 0.5f, 0.5f}, 6},
      {"negative distances square the same", 7, 7, 7, {0.5f, 0.5f, 0.5f}, 6},
      {"grid corner from the centre", 0, 0, 0, {0.0f, 0.0f, 0.0f}, 192},
      {"last entry of the table", 0, 8, 8, {19.68f, 0.0f, 0.0f}, 766},
      {"one past the table on one axis", 0, 8, 8, {19.7f, 0.0f, 0.0f}, -1},
      {"three axes each inside, sum past the table", 0, 0, 0, {9.4f, 9.4f, 9.4f}, -1},
      {"far away", 0, 0, 0, {1e30f, 0.0f, 0.0f}, -1},
      {"not a number", 0, 0, 0, {NAN, 0.0f, 0.0f}, -1},
      {"infinite", 0, 0, 0, {0.0f, -INFINITY, 0.0f}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(falloff_index(c.i, c.j, c.k, c.ball), c.expected) << c.what;
  }
}

TEST(VolblobField, EvaluationAgainstAHandSample) {
  Field field{};
  build_falloff_table(field);
  clear_field_grid(field);
  // At sample (8, 8, 8): ball 0 sits on it (n 0, nothing), ball 1 is 1.5 away
  // in x (n 2, 2.5), ball 2 is 2 away in y (n 4, 1.25), ball 3 is 3.7 away in
  // z (13.69 -> n 13, 5/13), ball 4 is beyond the table (nothing).
  const BallCentre centres[5] = {
      {0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, {0.0f, 0.0f, 3.7f}, {200.0f, 0.0f, 0.0f}};
  evaluate_field(field, centres);
  // Summed in ball order, rounding to float after each addition.
  float expected = 2.5f + 1.25f;
  expected = expected + 5.0f / 13.0f;
  EXPECT_EQ(field.field_grid[field_index(8, 8, 8)], expected);
  EXPECT_NEAR(field.field_grid[field_index(8, 8, 8)], 4.1346154, 1e-6);

  // Sample (0, 15, 3): 0 - x - 8, 15 - y - 8, 3 - z - 8 per ball.
  // ball 0: 64+49+25 = 138; ball 1: 9.5^2=90.25 -> 90, +49+25 = 164;
  // ball 2: 64+81+25 = 170; ball 3: 64+49+ 8.7^2=75.69 -> 75 = 188.
  float sample = 5.0f / 138.0f;
  sample = sample + 5.0f / 164.0f;
  sample = sample + 5.0f / 170.0f;
  sample = sample + 5.0f / 188.0f;
  EXPECT_EQ(field.field_grid[field_index(0, 15, 3)], sample);
}

TEST(VolblobField, FarLayerStaysZeroAndClearResetsTheRest) {
  Field field{};
  build_falloff_table(field);
  std::memset(field.field_grid, 0, sizeof field.field_grid);
  const BallCentre near_far_corner[5] = {
      {7.5f, 7.5f, 7.5f}, {7.0f, 7.0f, 7.0f}, {6.5f, 7.5f, 7.0f}, {7.5f, 6.0f, 7.5f}, {7.5f, 7.5f, 6.0f}};
  evaluate_field(field, near_far_corner);
  EXPECT_GT(field.field_grid[field_index(15, 15, 15)], 1.35f);
  for (int i = 0; i < kGridSamples; ++i) {
    for (int j = 0; j < kGridSamples; ++j) {
      for (int k = 0; k < kGridSamples; ++k) {
        if (i == 16 || j == 16 || k == 16) {
          ASSERT_EQ(field.field_grid[field_index(i, j, k)], 0.0f) << i << " " << j << " " << k;
        }
      }
    }
  }
  clear_field_grid(field);
  for (int n = 0; n < kFieldSize; ++n) ASSERT_EQ(field.field_grid[n], 0.0f) << n;
}

TEST(VolblobTables, PublishedEntriesAndSymmetry) {
  const uint16_t first[16] = {0x0,   0x109, 0x203, 0x30a, 0x406, 0x50f, 0x605, 0x70c,
                              0x80c, 0x905, 0xa0f, 0xb06, 0xc0a, 0xd03, 0xe09, 0xf00};
  for (int n = 0; n < 16; ++n) EXPECT_EQ(edge_table[n], first[n]) << n;
  for (int n = 0; n < 256; ++n) EXPECT_EQ(edge_table[n], edge_table[255 - n]) << n;

  struct Row {
    int index;
    std::vector<int> edges;
  };
  const Row rows[] = {
      {0, {}},
      {1, {0, 8, 3}},
      {2, {0, 1, 9}},
      {3, {1, 8, 3, 9, 8, 1}},
      {4, {1, 2, 10}},
      {5, {0, 8, 3, 1, 2, 10}},
      {6, {9, 2, 10, 0, 2, 9}},
      {7, {2, 8, 3, 2, 10, 8, 10, 9, 8}},
      {8, {3, 11, 2}},
      {9, {0, 11, 2, 8, 11, 0}},
      {254, {0, 3, 8}},
      {255, {}},
  };
  for (const auto& r : rows) {
    std::vector<int> got;
    for (int t = 0; t < 16 && triangle_table[r.index][t] != -1; ++t) got.push_back(triangle_table[r.index][t]);
    EXPECT_EQ(got, r.edges) << "row " << r.index;
  }
}

TEST(VolblobTables, RowsUseExactlyTheCutEdges) {
  for (int n = 0; n < 256; ++n) {
    int cut = 0;
    for (int e = 0; e < 12; ++e) {
      bool a = (n >> kEdge[e][0]) & 1;
      bool b = (n >> kEdge[e][1]) & 1;
      if (a != b) cut |= 1 << e;
    }
    EXPECT_EQ(edge_table[n], cut) << "entry " << n;

    int used = 0, length = 0;
    while (length < 16 && triangle_table[n][length] != -1) {
      int e = triangle_table[n][length];
      ASSERT_GE(e, 0);
      ASSERT_LT(e, 12);
      used |= 1 << e;
      ++length;
    }
    EXPECT_EQ(length % 3, 0) << "row " << n;
    EXPECT_LE(length, 15) << "row " << n;
    for (int t = length; t < 16; ++t) EXPECT_EQ(triangle_table[n][t], -1) << "row " << n;
    EXPECT_EQ(used, cut) << "row " << n;
  }
}

// Writes a field value into every sample so the sample can be read back
// from the value: i * 10000 + j * 100 + k.
void fill_grid_with_addresses(Field& field) {
  for (int i = 0; i < kGridSamples; ++i)
    for (int j = 0; j < kGridSamples; ++j)
      for (int k = 0; k < kGridSamples; ++k)
        field.field_grid[field_index(i, j, k)] = static_cast<float>(i * 10000 + j * 100 + k);
}

TEST(VolblobCells, CornerNumberingOfGather) {
  Field field{};
  fill_grid_with_addresses(field);
  const int cells[][3] = {{0, 0, 0}, {3, 5, 7}, {15, 15, 15}, {15, 0, 9}};
  for (const auto& cell : cells) {
    CellCorners c = gather_cell_corners(field, cell[0], cell[1], cell[2]);
    for (int corner = 0; corner < 8; ++corner) {
      int si = cell[0] + kCorner[corner][0];
      int sj = cell[1] + kCorner[corner][1];
      int sk = cell[2] + kCorner[corner][2];
      EXPECT_EQ(c.value[corner], si * 10000 + sj * 100 + sk) << "corner " << corner;
      EXPECT_EQ(c.position[corner].x, 20.0 * si) << "corner " << corner;
      EXPECT_EQ(c.position[corner].y, 20.0 * sj) << "corner " << corner;
      EXPECT_EQ(c.position[corner].z, 20.0 * sk) << "corner " << corner;
    }
  }
}

// A cell whose corner values are 2.0 except one corner at 1.0 below the iso
// level (or the other way round): one triangle, its vertices 0.35 of the way from that corner
// towards each of its three neighbours.
TEST(VolblobCells, OneCornerApartGivesOneTriangleAroundIt) {
  Field field{};
  const int ci = 4, cj = 9, ck = 2;
  for (int lone = 0; lone < 8; ++lone) {
    for (bool lone_below : {true, false}) {
      std::memset(field.field_grid, 0, sizeof field.field_grid);
      for (int corner = 0; corner < 8; ++corner) {
        bool is_lone = corner == lone;
        float value = (is_lone == lone_below) ? 1.0f : 2.0f;
        field.field_grid[field_index(ci + kCorner[corner][0], cj + kCorner[corner][1], ck + kCorner[corner][2])] =
            value;
      }
      CellCorners c = gather_cell_corners(field, ci, cj, ck);
      int expected_index = lone_below ? (1 << lone) : (255 - (1 << lone));
      EXPECT_EQ(cube_index(c, iso_level), expected_index);

      WorldTriangle tris[12];
      ASSERT_EQ(polygonise_cell(c, iso_level, tris), 1) << "corner " << lone;
      const WorldVertex p = c.position[lone];
      // The lone corner's value decides how far along each edge the cut is.
      double along = lone_below ? 0.35 : 0.65;
      std::set<int> neighbours;
      for (int n = 0; n < 3; ++n) {
        WorldVertex v = tris[0].v[n];
        double d[3] = {v.x - p.x, v.y - p.y, v.z - p.z};
        int axis = -1;
        for (int a = 0; a < 3; ++a) {
          if (std::fabs(d[a]) > 1e-9) {
            ASSERT_EQ(axis, -1) << "vertex off the cell's edges";
            axis = a;
          }
        }
        ASSERT_NE(axis, -1);
        EXPECT_NEAR(std::fabs(d[axis]), 20.0 * along, 1e-9);
        // The vertex moves towards the neighbour, not away from the cell.
        int offset = kCorner[lone][axis];
        EXPECT_EQ(d[axis] > 0, offset == 0) << "corner " << lone << " axis " << axis;
        neighbours.insert(axis);
      }
      EXPECT_EQ(neighbours.size(), 3u) << "corner " << lone;
    }
  }
}

TEST(VolblobCells, UniformCellsGiveNothing) {
  const double levels[] = {0.0, 1.0, 1.3499999, 1.35, 1.36, 5.0};
  for (double level : levels) {
    CellCorners c{};
    for (int corner = 0; corner < 8; ++corner) c.value[corner] = level;
    WorldTriangle tris[12];
    EXPECT_EQ(polygonise_cell(c, iso_level, tris), 0) << level;
  }
}

// Edge 3 runs from corner 3 to corner 0 and edge 7 from corner 7 to corner
// 4: the vertex is the first corner plus mu times the way to the second,
// which differs in the last bits from the same point reached from the other end.
TEST(VolblobCells, BackwardEdgesInterpolateFromTheirFirstCorner) {
  struct Case {
    int cube;  // corners below iso
    int edge;  // edge under test
  };
  const Case cases[] = {{1, 3}, {16, 7}, {8, 2}, {128, 11}};
  for (const auto& cs : cases) {
    CellCorners c{};
    // In cell (0, 0, 0) every edge under test runs from 20 down to 0 on its
    // axis; these values put the two readings one bit apart.
    const double below = 1.0 / 2.0, above = 1.35 + 1.0 / 4.0;
    for (int corner = 0; corner < 8; ++corner) {
      c.position[corner] = {20.0 * kCorner[corner][0], 20.0 * kCorner[corner][1], 20.0 * kCorner[corner][2]};
      c.value[corner] = (cs.cube >> corner) & 1 ? below : above;
    }
    int a = kEdge[cs.edge][0], b = kEdge[cs.edge][1];
    WorldVertex forward = interpolate_vertex(iso_level, c.position[a], c.position[b], c.value[a], c.value[b]);
    WorldVertex backward = interpolate_vertex(iso_level, c.position[b], c.position[a], c.value[b], c.value[a]);
    ASSERT_FALSE(forward.x == backward.x && forward.y == backward.y && forward.z == backward.z)
        << "fixture does not tell the directions apart, edge " << cs.edge;

    WorldTriangle tris[12];
    int count = polygonise_cell(c, iso_level, tris);
    ASSERT_GT(count, 0);
    bool found = false;
    for (int t = 0; t < count; ++t) {
      for (int n = 0; n < 3; ++n) {
        const WorldVertex& v = tris[t].v[n];
        if (v.x == forward.x && v.y == forward.y && v.z == forward.z) found = true;
        EXPECT_FALSE(v.x == backward.x && v.y == backward.y && v.z == backward.z) << "edge " << cs.edge;
      }
    }
    EXPECT_TRUE(found) << "edge " << cs.edge;
  }
}

TEST(VolblobCells, InterpolateVertexEpsilonRules) {
  const WorldVertex pa{20, 40, 60}, pb{40, 40, 60};
  struct Case {
    const char* what;
    double va, vb;
    WorldVertex expected;
  };
  const Case cases[] = {
      {"va within epsilon of iso: pa", 1.350009, 0.2, pa},
      {"vb within epsilon of iso: pb", 0.2, 1.349991, pb},
      {"both within: pa wins", 1.350001, 1.349999, pa},
      {"va and vb within epsilon of each other: pa", 1.2, 1.200009, pa},
      {"just outside epsilon: interpolated", 1.34998, 2.34998, {20.0004, 40, 60}},
      {"halfway", 1.0, 1.7, {30, 40, 60}},
      {"a quarter, backwards", 2.35, -1.65, {25, 40, 60}},
  };
  for (const auto& c : cases) {
    WorldVertex v = interpolate_vertex(iso_level, pa, pb, c.va, c.vb);
    EXPECT_NEAR(v.x, c.expected.x, 1e-9) << c.what;
    EXPECT_EQ(v.y, c.expected.y) << c.what;
    EXPECT_EQ(v.z, c.expected.z) << c.what;
  }
  // The early returns hand back the corner itself, bit for bit.
  WorldVertex odd{1.0 / 3.0, 2.0 / 3.0, 0.1};
  WorldVertex v = interpolate_vertex(iso_level, odd, pb, 1.35, 0.0);
  EXPECT_EQ(std::memcmp(&v, &odd, sizeof v), 0);
}

}  // namespace
