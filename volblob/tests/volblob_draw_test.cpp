// volblob_draw_test.cpp - projection and step division of volblob, and the edge
// walking and span filling of the two-pass filler the fast one is held to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "volblob_draw.h"
#include "volblob_reference.h"

using namespace volblob;
// The two-pass filler is the reference kernels' own.
using volblob_reference::draw_triangle;
using volblob_reference::edge_rows;
using volblob_reference::EdgeSide;
using volblob_reference::fill_span;
using volblob_reference::walk_edge;

namespace {

struct DrawFixture : ::testing::Test {
  std::unique_ptr<Canvas> owned_canvas = std::make_unique<Canvas>();
  Canvas& canvas = *owned_canvas;

  void SetUp() override {
    clear_screen_buffer(canvas);
    clear_depth_buffer(canvas);
    std::memset(canvas.texture_image, 7, sizeof canvas.texture_image);
    // Stale rows from an earlier triangle: a fill of a row this triangle did
    // not walk would show as a full-width span.
    for (auto& row : edge_rows) {
      row[0] = {0, -500, 0, 0};
      row[1] = {319, -500, 0, 0};
    }
  }
  int drawn_pixels() const {
    return static_cast<int>(
        std::count_if(canvas.depth_buffer, canvas.depth_buffer + 64000, [](int32_t d) { return d != empty_depth; }));
  }
};

TEST(VolblobProjection, TheTwoDocumentedVertices) {
  struct Case {
    WorldVertex w;
    float sx, sy, depth, u, v;
    int X, Y, U, V;
  };
  const Case cases[] = {
      {{320, 160, 320}, 57.6f, 100.0f, -500.0f, 58.98f, 102.4f, 57, 100, 58, 102},
      {{160, 160, 0}, 160.0f, 100.0f, -820.0f, 99.90f, 62.44f, 160, 100, 99, 62},
  };
  for (const auto& c : cases) {
    ScreenVertex s = project_vertex(c.w);
    EXPECT_EQ(s.sx, c.sx);
    EXPECT_EQ(s.sy, c.sy);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_NEAR(s.u, c.u, 0.005);
    EXPECT_NEAR(s.v, c.v, 0.005);
    EXPECT_EQ(static_cast<int>(s.sx), c.X);
    EXPECT_EQ(static_cast<int>(s.sy), c.Y);
    EXPECT_EQ(static_cast<int>(s.u), c.U);
    EXPECT_EQ(static_cast<int>(s.v), c.V);
  }
}

// Every step of the projection is a float operation: here x' * 320 / z' + 160
// is 219.99998 in exact arithmetic, but the rounded product and quotient land
// on 220, so the vertex is at column 220, not 219.
TEST(VolblobProjection, EveryStepIsAFloatOperation) {
  ScreenVertex s = project_vertex({6.2500266666666668, 160, 0});
  EXPECT_EQ(s.sx, 220.0f);
  EXPECT_EQ(static_cast<int>(s.sx), 220);
  EXPECT_EQ(s.sy, 100.0f);
}

TEST(VolblobProjection, AxesAndExtremesOfTheGrid) {
  // Larger world x goes left, larger world y goes up; nearer is larger depth.
  ScreenVertex a = project_vertex({200, 160, 100});
  ScreenVertex b = project_vertex({240, 200, 100});
  EXPECT_LT(b.sx, a.sx);
  EXPECT_LT(b.sy, a.sy);
  EXPECT_GT(project_vertex({200, 160, 300}).depth, a.depth);
  // Every corner of the grid volume lands inside the ranges the filler expects.
  for (double x : {0.0, 320.0})
    for (double y : {0.0, 320.0})
      for (double z : {0.0, 320.0}) {
        ScreenVertex s = project_vertex({x, y, z});
        EXPECT_GE(s.sx, 57.5f);
        EXPECT_LE(s.sx, 262.5f);
        EXPECT_GE(s.sy, -2.5f);
        EXPECT_LE(s.sy, 202.5f);
        EXPECT_GE(s.u, 58.9f);
        EXPECT_LE(s.u, 268.8f);
        EXPECT_GE(s.v, -2.5f);
        EXPECT_LE(s.v, 207.4f);
      }
}

ScreenVertex at(float sx, float sy, float depth = -600.0f, float u = 0.0f, float v = 0.0f) {
  return {sx, sy, depth, u, v};
}

TEST_F(DrawFixture, RightEndAndBottomRowAreNotDrawn) {
  draw_triangle(canvas, at(10, 10), at(30, 10), at(10, 30));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = y >= 10 && y <= 29 && x >= 10 && x < 40 - y;
      ASSERT_EQ(canvas.screen_buffer[y * 320 + x], inside ? 7 : 0) << x << "," << y;
      ASSERT_EQ(canvas.depth_buffer[y * 320 + x], inside ? -600 : empty_depth) << x << "," << y;
    }
  }
}

TEST_F(DrawFixture, VertexOrderDoesNotMatter) {
  const ScreenVertex v[3] = {at(100.7f, 20.2f, -700, 10, 40), at(180.1f, 60.9f, -520, 90, 30),
                             at(120.4f, 140.5f, -610, 50, 120)};
  for (int a = 0; a < 65536; ++a) canvas.texture_image[a] = static_cast<uint8_t>(a * 31 + (a >> 8) * 7);
  draw_triangle(canvas, v[0], v[1], v[2]);
  std::vector<uint8_t> screen(canvas.screen_buffer, canvas.screen_buffer + 64000);
  std::vector<int32_t> depth(canvas.depth_buffer, canvas.depth_buffer + 64000);
  ASSERT_GT(drawn_pixels(), 1000);
  const int orders[][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : orders) {
    clear_screen_buffer(canvas);
    clear_depth_buffer(canvas);
    draw_triangle(canvas, v[o[0]], v[o[1]], v[o[2]]);
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), canvas.screen_buffer)) << o[0] << o[1] << o[2];
    EXPECT_TRUE(std::equal(depth.begin(), depth.end(), canvas.depth_buffer)) << o[0] << o[1] << o[2];
  }
}

TEST_F(DrawFixture, DegenerateTrianglesDrawNothing) {
  struct Case {
    const char* what;
    ScreenVertex a, b, c;
  };
  const Case cases[] = {
      {"all three on one truncated row", at(100, 10.2f), at(150, 10.9f), at(120, 10.5f)},
      {"zero width rows", at(100, 10), at(100.9f, 30), at(100.5f, 50)},
      {"a point", at(50, 50), at(50, 50), at(50, 50)},
  };
  for (const auto& c : cases) {
    draw_triangle(canvas, c.a, c.b, c.c);
    EXPECT_EQ(drawn_pixels(), 0) << c.what;
    EXPECT_EQ(std::count(canvas.screen_buffer, canvas.screen_buffer + 64000, 0), 64000) << c.what;
  }
}

TEST_F(DrawFixture, DepthTestNearerWinsEqualLaterWins) {
  struct Case {
    const char* what;
    float first_depth, second_depth;
    uint8_t expected;  // colour of the first draw is 1, of the second 2
  };
  const Case cases[] = {
      {"nearer second", -700, -600, 2},
      {"nearer first", -600, -700, 1},
      {"equal depths: later wins", -650, -650, 2},
  };
  for (const auto& c : cases) {
    clear_screen_buffer(canvas);
    clear_depth_buffer(canvas);
    std::memset(canvas.texture_image, 1, sizeof canvas.texture_image);
    draw_triangle(canvas, at(60, 20, c.first_depth), at(200, 20, c.first_depth), at(60, 150, c.first_depth));
    std::memset(canvas.texture_image, 2, sizeof canvas.texture_image);
    draw_triangle(canvas, at(60, 20, c.second_depth), at(200, 20, c.second_depth), at(60, 150, c.second_depth));
    EXPECT_EQ(canvas.screen_buffer[50 * 320 + 80], c.expected) << c.what;
    EXPECT_EQ(canvas.depth_buffer[50 * 320 + 80], static_cast<int32_t>(std::max(c.first_depth, c.second_depth)))
        << c.what;
  }
}

// Depth steps from the span's left end to its right end, whichever side of
// the triangle is on the left: the two sides are exchanged as a whole.
TEST_F(DrawFixture, DepthRunsLeftToRightWhicheverSideIsLeft) {
  struct Case {
    const char* what;
    ScreenVertex top, middle, bottom;
    int left_depth;  // at x = 100 on row 70
    int step;        // per pixel to the right
  };
  const Case cases[] = {
      {"long edge on the left", at(100, 50, -800), at(140, 70, -600), at(100, 90, -800), -800, 5},
      {"long edge on the right", at(140, 50, -800), at(100, 70, -600), at(140, 90, -800), -600, -5},
  };
  for (const auto& c : cases) {
    clear_depth_buffer(canvas);
    draw_triangle(canvas, c.top, c.middle, c.bottom);
    for (int x = 100; x < 140; ++x) {
      EXPECT_EQ(canvas.depth_buffer[70 * 320 + x], c.left_depth + c.step * (x - 100)) << c.what << " x " << x;
    }
    EXPECT_EQ(canvas.depth_buffer[70 * 320 + 140], empty_depth) << c.what;
  }
}

TEST(VolblobEdges, WholePartsRoundTowardMinusInfinity) {
  // x from 0 to -1 over two rows: the second row is at -0.5, stored as -1.
  walk_edge({0, 10, -600, 0, 0}, {-1, 12, -601, -1, 1}, 0);
  EXPECT_EQ(edge_rows[10][0].x, 0);
  EXPECT_EQ(edge_rows[11][0].x, -1);
  EXPECT_EQ(edge_rows[11][0].depth, -601);
  EXPECT_EQ(edge_rows[11][0].u, -1);
  EXPECT_EQ(edge_rows[11][0].v, 0);
}

TEST(VolblobEdges, RowsOffTheScreenAreNotStored) {
  const EdgeSide sentinel{-12345, -12345, -12345, -12345};
  struct Case {
    const char* what;
    EdgePoint a, b;
    int first_row, last_row;  // rows that get written
  };
  const Case cases[] = {
      {"starts above the screen", {0, -3, -600, 0, 0}, {60, 3, -600, 0, 0}, 0, 2},
      {"ends below the screen", {0, 197, -600, 0, 0}, {80, 205, -600, 0, 0}, 197, 199},
      {"wholly above", {0, -30, -600, 0, 0}, {80, -1, -600, 0, 0}, 1, 0},
  };
  for (const auto& c : cases) {
    for (auto& row : edge_rows) row[0] = row[1] = sentinel;
    walk_edge(c.a, c.b, 1);
    int dy = c.b.y - c.a.y;
    for (int y = 0; y < kEdgeRows; ++y) {
      bool written = y >= c.first_row && y <= c.last_row;
      EXPECT_EQ(edge_rows[y][0].x, sentinel.x) << c.what << " row " << y;
      if (written) {
        // Exact here: the x difference is a multiple of dy.
        EXPECT_EQ(edge_rows[y][1].x, c.a.x + (c.b.x - c.a.x) / dy * (y - c.a.y)) << c.what << " row " << y;
      } else {
        EXPECT_EQ(edge_rows[y][1].x, sentinel.x) << c.what << " row " << y;
      }
    }
  }
}

TEST_F(DrawFixture, SpansOffTheScreenAreIgnored) {
  for (auto& row : edge_rows) {
    row[0] = {10, -600, 0, 0};
    row[1] = {300, -600, 0, 0};
  }
  fill_span(canvas, -1);
  fill_span(canvas, 200);
  fill_span(canvas, -100000);
  EXPECT_EQ(drawn_pixels(), 0);
  fill_span(canvas, 0);
  fill_span(canvas, 199);
  EXPECT_EQ(drawn_pixels(), 2 * 290);
}

TEST_F(DrawFixture, SpanDepthIsFlooredPerPixel) {
  edge_rows[5][0] = {20, -601, 0, 0};
  edge_rows[5][1] = {22, -600, 0, 0};
  fill_span(canvas, 5);
  EXPECT_EQ(canvas.depth_buffer[5 * 320 + 20], -601);
  EXPECT_EQ(canvas.depth_buffer[5 * 320 + 21], -601);  // -600.5
  EXPECT_EQ(canvas.depth_buffer[5 * 320 + 22], empty_depth);
}

// The texture address is row * 256 + column modulo 65536: a column of 256 or
// more reads the next row, and the address wraps at both ends of the image.
TEST_F(DrawFixture, TextureAddressWraps) {
  for (int a = 0; a < 65536; ++a) canvas.texture_image[a] = static_cast<uint8_t>(1 + (a >> 8) % 200);  // row number + 1
  for (int c = 0; c < 16; ++c) {
    canvas.texture_image[11 * 256 + c] = static_cast<uint8_t>(200 + c);  // row after 10
    canvas.texture_image[0 * 256 + c] = static_cast<uint8_t>(220 + c);   // row after 255
    canvas.texture_image[255 * 256 + 250 + (c % 6)] = static_cast<uint8_t>(240 + (c % 6));
  }
  struct Case {
    const char* what;
    int v;
    int first_u;
    // Expected colour for u = first_u + n.
    int (*colour)(int u);
  };
  const Case cases[] = {
      {"column past 255 reads the next row", 10, 250, [](int u) { return u < 256 ? 11 : 200 + (u - 256); }},
      {"past the last byte wraps to the first row", 255, 250,
       [](int u) { return u < 256 ? 240 + (u - 250) : 220 + (u - 256); }},
      {"row -1 reads the last row", -1, 100, [](int) { return 1 + 255 % 200; }},
  };
  int y = 40;
  for (const auto& c : cases) {
    // u steps by exactly 1 a pixel: 12 columns over 12 pixels.
    edge_rows[y][0] = {100, -600, c.first_u, c.v};
    edge_rows[y][1] = {112, -600, c.first_u + 12, c.v};
    fill_span(canvas, y);
    for (int n = 0; n < 12; ++n) {
      EXPECT_EQ(canvas.screen_buffer[y * 320 + 100 + n], c.colour(c.first_u + n)) << c.what << " u " << c.first_u + n;
    }
    ++y;
  }
}

}  // namespace

namespace {

// The filler's steps take a multiply-and-shift path for the counts the grid
// produces; every numerator it can meet there must give the truncated quotient.
TEST(VolblobSteps, EqualTheTruncatedDivisionEverywhere) {
  long mismatches = 0;
  for (int32_t count = 1; count <= 1024; ++count) {
    for (int32_t difference = -32767; difference <= 32767; ++difference) {
      int32_t expected = static_cast<int32_t>(static_cast<int64_t>(difference) * 65536 / count);
      if (fixed_step(difference, count) != expected) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Past the table or the fast range: the plain division.
  struct Case {
    int32_t difference, count, expected;
  };
  const Case cases[] = {{1, 3, 21845},
                        {-1, 3, -21845},
                        {-32767, 1024, -2097088},
                        {32767, 1025, 2095042},
                        {-40000, 7, -374491428},
                        {30000, 100000, 19660},
                        {0, 5, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(fixed_step(c.difference, c.count), c.expected) << c.difference << "/" << c.count;
}

}  // namespace
