// Transform, shade coordinates and depth bins.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

// Runs the mesh transform and the depth sort on a State filled by hand and compares the results
// with integers worked out on paper. The first fixture pushes vertices and normals through
// transform_mesh and reads back screen positions, shade coordinates and the covered rectangle. The
// second skips the transform, writes screen vertices directly, then follows facets through
// sort_into_bins and on to draw_bins. Both build the arcsine table before anything else, since
// shade coordinates are looked up in it. Sorting must come before drawing, and bin contents must
// be read between the two, because drawing empties the bins.
class Transform : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  // Bound to the object owned holds, so owned has to stay declared above it: members are
  // initialised in declaration order.
  State& state = *owned;
  void SetUp() override {
    build_asin_table(state);
    state.angle_a = 0;
    state.angle_b = 0;
    // With this distance a vertex at depth 0 is divided by exactly 200, which keeps the expected
    // positions easy to work out.
    state.view_distance = 200;
    state.current_rect = kEmptyRect;
  }
  // Transforms a mesh of a single vertex, so results land in screen_vertices[0]. Angles and view
  // distance are left as the test set them. The rectangle is emptied again so that nothing from an
  // earlier call counts.
  void one_vertex(MeshVertex v, MeshNormal n = {0, 0, -256}) {
    state.mesh_vertices[0] = v;
    state.mesh_normals[0] = n;
    state.vertex_count = 1;
    state.current_rect = kEmptyRect;
    transform_mesh(state);
  }
};

// Entry 128 stands for a zero component and gives 127. The rising order matters because a larger
// normal component must never get a smaller shade coordinate.
TEST_F(Transform, AsinTableEnds) {
  EXPECT_EQ(state.asin_table[0], 0);
  EXPECT_EQ(state.asin_table[128], 127);
  EXPECT_EQ(state.asin_table[255], 244);
  for (int k = 1; k < 256; ++k) EXPECT_GE(state.asin_table[k], state.asin_table[k - 1]);
}

// The distance is d = (z >> 8) + 200, and the screen position is x / d + 160, y / d + 100. For the
// second case 12000 / 200 = 60 gives 220 and -6000 / 200 = -30 gives 70. In the third, -1000 / 198
// truncates to -5 and gives 155, where a floored quotient would give 154.
TEST_F(Transform, UnrotatedProjection) {
  struct Case {
    MeshVertex v;
    int x, y, z;
  } cases[] = {
      {{0, 0, 0}, 160, 100, 0},
      {{12000, -6000, 0}, 220, 70, 0},
      {{-1000, 999, -300}, 155, 105, -300},  // -300 >> 8 = -2: d = 198; quotients truncate
      {{399, -399, 256}, 161, 99, 256},      // d = 201
      // d = -128 + 200 = 72: -32000 / 72 = -444 and 32000 / 72 = 444, off the screen
      {{-32000, 32000, -32768}, -284, 544, -32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.x);
    one_vertex(c.v);
    EXPECT_EQ(state.screen_vertices[0].x, c.x);
    EXPECT_EQ(state.screen_vertices[0].y, c.y);
    EXPECT_EQ(state.screen_vertices[0].z, c.z);
  }
}

// A full turn is 512 angle steps, so 128 is a quarter and 448 is an eighth short of full. In the
// fourth case the rotated depth is 18100, so d = (18100 >> 8) + 200 = 270, and 18100 / 270 = 67
// puts y at 167.
TEST_F(Transform, RotationDirectionsAndTruncatedSines) {
  struct Case {
    int a, b;
    MeshVertex v;
    int x, y, z;
  } cases[] = {
      {128, 0, {0, 0, 1000}, 160, 95, 0},        // quarter turn about x: z goes to -y
      {0, 128, {0, 0, 1000}, 155, 100, 0},       // quarter turn about y: z goes to -x
      {0, 128, {1000, 0, 0}, 160, 100, 1000},    // and x goes to z
      {448, 0, {0, 0, 25600}, 160, 167, 18100},  // sin = -181.02 truncates to -181, not -182
      {64, 0, {0, -1, 0}, 160, 100, -1},         // -181 >> 8 is -1: the shifts floor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
    state.angle_a = static_cast<int16_t>(c.a);
    state.angle_b = static_cast<int16_t>(c.b);
    one_vertex(c.v);
    EXPECT_EQ(state.screen_vertices[0].x, c.x);
    EXPECT_EQ(state.screen_vertices[0].y, c.y);
    EXPECT_EQ(state.screen_vertices[0].z, c.z);
  }
}

TEST_F(Transform, ShortViewDistanceProjectsOffTheScreenWithoutDividingByZero) {
  state.view_distance = 50;
  one_vertex({300, -300, -12800});  // -12800 >> 8 = -50: the distance is 0, taken as 1
  EXPECT_EQ(state.screen_vertices[0].x, 300 + 160);
  EXPECT_EQ(state.screen_vertices[0].y, -300 + 100);
  one_vertex({300, -300, -12544});  // d = 1
  EXPECT_EQ(state.screen_vertices[0].x, 300 + 160);
  // Only a distance of exactly 0 is replaced. A negative one divides as it is, so 300 / -50 = -6
  // lands on the other side of the centre.
  one_vertex({300, -300, -25600});  // d = -50
  EXPECT_EQ(state.screen_vertices[0].x, -6 + 160);
}

// With no rotation, the normal's x selects the row and its y the column. The table index is half
// the component plus 128: -256 gives entry 0, 0 gives entry 128, and 255 gives entry 255, whose
// value is 244.
TEST_F(Transform, ShadeCoordinatesOfNormals) {
  struct Case {
    MeshNormal n;
    int row, col;
  } cases[] = {
      {{0, 0, -256}, 127, 127}, {{-256, 0, 0}, 0, 127}, {{255, 0, 0}, 244, 127},
      {{0, 255, 0}, 127, 244},  {{0, -256, 0}, 127, 0}, {{256, 0, 0}, 244, 127},  // index 256 is clamped to entry 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n.x << "," << c.n.y);
    one_vertex({0, 0, 0}, c.n);
    EXPECT_EQ(state.screen_vertices[0].env_row, c.row);
    EXPECT_EQ(state.screen_vertices[0].env_col, c.col);
  }
  // A component of -257 (reachable through the floored shifts) uses entry 0.
  EXPECT_EQ(shade_coordinate(state, -257), state.asin_table[0]);
  EXPECT_EQ(shade_coordinate(state, -256), state.asin_table[0]);
  // 257 halves to 128, so the index would be 256, one past the table, and is held at 255.
  EXPECT_EQ(shade_coordinate(state, 257), state.asin_table[255]);
  EXPECT_EQ(shade_coordinate(state, 1), state.asin_table[128]);
}

// Texture coordinates are stored in the same screen vertices that the transform rewrites on each
// call, so it must leave those two fields alone.
TEST_F(Transform, TextureFieldsAreKeptAndRectCoversEveryVertex) {
  const MeshVertex vs[] = {{12000, -6000, 0}, {-4000, 8000, 0}, {0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    state.mesh_vertices[i] = vs[i];
    state.screen_vertices[i].tex_row = static_cast<int16_t>(10 + i);
    state.screen_vertices[i].tex_col = static_cast<int16_t>(200 + i);
  }
  state.vertex_count = 3;
  transform_mesh(state);
  // The three vertices project to (220, 70), (140, 140) and (160, 100); the left and right limits
  // come from different vertices.
  EXPECT_EQ(state.current_rect.min_x, 140);
  EXPECT_EQ(state.current_rect.max_x, 220);
  EXPECT_EQ(state.current_rect.min_y, 70);
  EXPECT_EQ(state.current_rect.max_y, 140);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(state.screen_vertices[i].tex_row, 10 + i);
    EXPECT_EQ(state.screen_vertices[i].tex_col, 200 + i);
  }
  // One vertex alone sets both sides of the rectangle.
  one_vertex({12000, -6000, 0});
  EXPECT_EQ(state.current_rect.min_x, 220);
  EXPECT_EQ(state.current_rect.max_x, 220);
  EXPECT_EQ(state.current_rect.min_y, 70);
  EXPECT_EQ(state.current_rect.max_y, 70);
}

// ---- back faces and bins ---------------------------------------------------------

class Bins : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  std::vector<std::pair<int, int>> reports;
  // The hook's lambda captures nothing, so it finds the running fixture through this pointer,
  // which SetUp points at the new object for each test.
  static Bins* current;

  void SetUp() override {
    build_asin_table(state);
    current = this;
    state.bin_range_hook = [](int facet, int key) { current->reports.push_back({facet, key}); };
  }
  // Facet f over three fresh screen vertices.
  void set_facet(int f, ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    // Facet f owns vertices 3f to 3f + 2, so facets never share a vertex and one can be changed
    // without moving another.
    state.screen_vertices[3 * f] = a;
    state.screen_vertices[3 * f + 1] = b;
    state.screen_vertices[3 * f + 2] = c;
    state.facets[f] = {static_cast<uint16_t>(3 * f), static_cast<uint16_t>(3 * f + 1),
                       static_cast<uint16_t>(3 * f + 2)};
    // The count only grows, so setting facet 0 again replaces it. Fill indices from 0 without
    // gaps, or the sort will also take in facets that were never set.
    if (f >= state.facet_count) state.facet_count = f + 1;
  }
  static ScreenVertex at(int x, int y, int z = 0) {
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z), 0, 0, 0, 0};
  }
  // Copies just the slots in use, in stored order; slots past bin_counts[key] are not part of the
  // bin.
  std::vector<int> bin(int key) const {
    return std::vector<int>(state.bin_table + key * kBinSlots,
                            state.bin_table + key * kBinSlots + state.bin_counts[key]);
  }
};
Bins* Bins::current = nullptr;

// A facet is kept when its cross product, cut to 16 bits, is zero or positive. In the fourth case
// -199 * 200 = -39800, and adding 65536 gives 25736, so the wrapped sign decides and not the true
// one.
TEST_F(Bins, BackFaceRuleWithSixteenBitCross) {
  struct Case {
    ScreenVertex a, b, c;
    bool kept;
  } cases[] = {
      {at(10, 10), at(10, 20), at(20, 10), true},   // counter-clockwise on screen
      {at(10, 10), at(20, 10), at(10, 20), false},  // clockwise
      {at(10, 10), at(20, 20), at(30, 30), true},   // zero area
      {at(0, 199), at(0, 0), at(200, 199), true},   // -39800 wraps to 25736
      {at(0, 199), at(200, 199), at(0, 0), false},  // 39800 wraps to -25736: dropped
  };
  EXPECT_EQ(facet_cross(cases[3].a, cases[3].b, cases[3].c), 25736);
  for (int f = 0; f < 5; ++f) set_facet(f, cases[f].a, cases[f].b, cases[f].c);
  sort_into_bins(state);
  std::vector<int> expected;
  for (int f = 0; f < 5; ++f) {
    if (cases[f].kept) expected.push_back(f);
  }
  // All depths are 0, so the kept facets share key 40 and must appear in list order.
  EXPECT_EQ(bin(40), expected);
}

// The key is the sum of the three depths, each shifted right by 11, plus 40. Shifting before
// adding matters: three depths of -1 give -3 + 40 = 37, while shifting their sum would give 39.
// Keys 0 to 79 have a bin; others go to the hook with the facet number and are not stored.
TEST_F(Bins, DepthKeysAndTheirRange) {
  struct Case {
    int za, zb, zc, key;
  } cases[] = {
      {0, 0, 0, 40},
      {-1, -1, -1, 37},              // -1 >> 11 is -1
      {2047, 2048, 4096, 43},        // 0 + 1 + 2
      {28672, 26624, 26624, 80},     // 14 + 13 + 13: out of range
      {-28672, -28672, -26624, -1},  // out of range
      {-32768, -32768, -32768, -8},
  };
  for (int f = 0; f < 6; ++f) {
    set_facet(f, at(10, 10, cases[f].za), at(10, 20, cases[f].zb), at(20, 10, cases[f].zc));
    EXPECT_EQ(facet_depth_key(state.screen_vertices[3 * f], state.screen_vertices[3 * f + 1],
                              state.screen_vertices[3 * f + 2]),
              cases[f].key)
        << f;
  }
  sort_into_bins(state);
  EXPECT_EQ(bin(40), std::vector<int>{0});
  EXPECT_EQ(bin(37), std::vector<int>{1});
  EXPECT_EQ(bin(43), std::vector<int>{2});
  const std::vector<std::pair<int, int>> expected_reports = {{3, 80}, {4, -1}, {5, -8}};
  EXPECT_EQ(reports, expected_reports);
  // Counting over all bins shows that the three reported facets were not put into some other bin.
  int stored = 0;
  for (int k = 0; k < kBinCount; ++k) stored += state.bin_counts[k];
  EXPECT_EQ(stored, 3);
}

// A bin holds 128 facets. Facets are sorted in list order, so 128 and 129 spill into bin 41 before
// facet 130 arrives there with its own key, (2048 >> 11) + 40 = 41.
TEST_F(Bins, FullBinPushesFacetsFarther) {
  // 130 facets of key 40 and one of key 41: the 129th and 130th go to 41 first.
  for (int f = 0; f < 130; ++f) set_facet(f, at(10, 10), at(10, 20), at(20, 10));
  set_facet(130, at(10, 10, 2048), at(10, 20), at(20, 10));
  sort_into_bins(state);
  ASSERT_EQ(state.bin_counts[40], 128);
  EXPECT_EQ(bin(40).front(), 0);
  EXPECT_EQ(bin(40).back(), 127);
  EXPECT_EQ(bin(41), (std::vector<int>{128, 129, 130}));
}

TEST_F(Bins, FacetPushedPastTheLastBinIsDropped) {
  // Key 79 = 13 + 13 + 13 + 40: 129 such facets, one more than bin 79 holds.
  const int z = 13 * 2048;
  for (int f = 0; f < 129; ++f) set_facet(f, at(10, 10, z), at(10, 20, z), at(20, 10, z));
  sort_into_bins(state);
  EXPECT_EQ(state.bin_counts[79], 128);
  EXPECT_EQ(bin(79).back(), 127);
  // The hook reports keys outside the range, not lack of room: key 79 is valid, so the 129th facet
  // disappears without a report.
  EXPECT_TRUE(reports.empty());
  int stored = 0;
  for (int k = 0; k < kBinCount; ++k) stored += state.bin_counts[k];
  EXPECT_EQ(stored, 128);
}

// Depths of -4096 give key 3 * -2 + 40 = 34 and depths of 4096 give 46. Higher keys are painted
// first, so the near facet must end on top although it comes first in the list.
TEST_F(Bins, DrawBinsPaintsFarToNearAndEmptiesTheBins) {
  // Two overlapping facets, the nearer one first in the list; each reads a
  // different shade value through its shade coordinates.
  std::memset(state.shade_map, 0, kBlockBytes);
  state.shade_map[10 * 256 + 10] = 11;
  state.shade_map[20 * 256 + 20] = 22;
  ScreenVertex near_a = at(10, 10, -4096), near_b = at(10, 40, -4096), near_c = at(40, 10, -4096);
  ScreenVertex far_a = at(10, 10, 4096), far_b = at(10, 40, 4096), far_c = at(40, 10, 4096);
  // Equal coordinates at all three corners make the whole facet read a single shade map cell, here
  // row 10, column 10.
  for (ScreenVertex* v : {&near_a, &near_b, &near_c}) v->env_row = v->env_col = 10;
  for (ScreenVertex* v : {&far_a, &far_b, &far_c}) v->env_row = v->env_col = 20;
  set_facet(0, near_a, near_b, near_c);
  set_facet(1, far_a, far_b, far_c);
  std::memset(state.back_buffer, 0, 64000);
  state.look = 0;
  state.bump_on = 0;
  sort_into_bins(state);
  draw_bins(state);
  // Pixel (15, 15) lies inside both triangles; painting in list order would leave 22 here.
  EXPECT_EQ(state.back_buffer[15 * 320 + 15], 11);
  for (int k = 0; k < kBinCount; ++k) EXPECT_EQ(state.bin_counts[k], 0);
}

// Checks both ends of the drawing loop, where a bound wrong by one would skip a bin and leave its
// facet for the next frame.
TEST_F(Bins, TheNearestAndTheFarthestBinsAreDrawnAndEmptied) {
  struct Case {
    int z[3];
    int key;
  } cases[] = {
      {{-26624, -26624, -28672}, 0},  // -13 - 13 - 14 + 40
      {{26624, 26624, 26624}, 79},    // 13 + 13 + 13 + 40
  };
  std::memset(state.shade_map, 0, kBlockBytes);
  state.shade_map[10 * 256 + 10] = 33;
  state.look = 0;
  state.bump_on = 0;
  for (const Case& c : cases) {
    ScreenVertex a = at(10, 10, c.z[0]), b = at(10, 40, c.z[1]), d = at(40, 10, c.z[2]);
    for (ScreenVertex* v : {&a, &b, &d}) v->env_row = v->env_col = 10;
    set_facet(0, a, b, d);
    // Without this clearing, the 33 drawn by the first case would let the second pass even if bin
    // 79 were never drawn.
    std::memset(state.back_buffer, 0, 64000);
    sort_into_bins(state);
    ASSERT_EQ(bin(c.key), std::vector<int>{0}) << "key " << c.key;
    draw_bins(state);
    EXPECT_EQ(state.back_buffer[15 * 320 + 15], 33) << "key " << c.key;
    EXPECT_EQ(state.bin_counts[c.key], 0) << "key " << c.key;
  }
}

}  // namespace
