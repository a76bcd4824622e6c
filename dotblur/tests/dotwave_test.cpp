// dotwave_test.cpp - dotwave's palette, swing, point table and the reach of
// its projected dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstring>

#include "dotblur.h"
#include "dotwave.h"

namespace {

using namespace dotblur;

TEST(DotwavePalette, SampleEntries) {
  struct Case {
    int index, red, green, blue;
  };
  const Case cases[] = {
      {0, 0, 0, 0}, {30, 32, 0, 0}, {50, 53, 32, 12}, {55, 58, 63, 24}, {59, 63, 63, 39}, {63, 63, 63, 63},
  };
  for (const Case& c : cases) {
    DacEntry e = dotwave::palette_entry(c.index);
    EXPECT_EQ(e.red, c.red) << "entry " << c.index;
    EXPECT_EQ(e.green, c.green) << "entry " << c.index;
    EXPECT_EQ(e.blue, c.blue) << "entry " << c.index;
  }
}

TEST(DotwaveSwing, CentreRunsRoundTheEllipse) {
  AngleTables angles;
  build_trig_tables(angles);
  struct Case {
    int u, cx, cy;
  };
  const Case cases[] = {{0, 160, 120},  {180, 237, 100}, {360, 160, 80},
                        {540, 83, 100}, {720, 160, 120}, {900, 237, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(dotwave::centre_x(angles, c.u), c.cx) << "u = " << c.u;
    EXPECT_EQ(dotwave::centre_y(angles, c.u), c.cy) << "u = " << c.u;
  }
  EXPECT_GT(dotwave::centre_x(angles, 10), 160);  // it starts by moving right
}

// The points listed for the table, as given for the ball.
struct Listed {
  int index, x, y, z;
};
const Listed kListed[] = {
    {0, 0, 74, 0},
    {1, -70, -25, 2},
    {2, 37, -25, 60},
    {3, 33, -25, -62},
    // edge V0 -> V1
    {4, -10, 74, 0},
    {5, -21, 71, 0},
    {6, -31, 67, 1},
    {7, -41, 62, 1},
    {8, -50, 55, 1},
    {9, -57, 47, 1},
    {10, -64, 38, 2},
    {11, -69, 28, 2},
    {12, -72, 18, 2},
    {13, -74, 7, 2},
    {14, -75, -3, 2},
    {15, -73, -14, 2},
    // rows 2 ... 5 of face (V0, V1, V2)
    {76, -5, 74, 9},
    {77, -16, 72, 10},
    {78, 0, 72, 19},
    {79, -27, 68, 11},
    {80, -11, 71, 20},
    {81, 5, 68, 29},
    {82, -37, 63, 12},
    {83, -22, 67, 22},
    {84, -6, 67, 31},
    {85, 10, 63, 38},
    // first rows of face (V1, V3, V2)
    {274, -66, -35, 2},
    {275, -62, -40, -7},
    {276, -62, -40, 11},
    {277, -58, -45, -16},
    {278, -59, -46, 2},
    {279, -56, -45, 20},
    // row 12 of face (V1, V3, V2)
    {329, 30, -38, -57},
    {330, 36, -44, -48},
    {331, 41, -50, -38},
    {332, 45, -54, -26},
    {333, 48, -56, -14},
    {334, 49, -57, -1},
    {335, 49, -56, 10},
    {336, 47, -54, 23},
    {337, 44, -50, 35},
    {338, 40, -44, 45},
    {339, 34, -38, 55},
};

TEST(DotwaveTable, HoldsTheListedPoints) {
  for (const Listed& p : kListed) {
    EXPECT_EQ(dotwave::point_table[p.index][0], p.x) << "point " << p.index;
    EXPECT_EQ(dotwave::point_table[p.index][1], p.y) << "point " << p.index;
    EXPECT_EQ(dotwave::point_table[p.index][2], p.z) << "point " << p.index;
  }
}

TEST(DotwaveTable, RebuildsFromItsConstruction) {
  static int16_t rebuilt[dotwave::kPointCount][3];
  dotwave::construct_point_table(rebuilt, true);
  for (int i = 0; i < dotwave::kPointCount; ++i)
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(rebuilt[i][c], dotwave::point_table[i][c]) << "point " << i << " coordinate " << c;
}

TEST(DotwaveTable, ConstructionAloneComesWithinOneUnitOfTheListedPoints) {
  static int16_t built[dotwave::kPointCount][3];
  dotwave::construct_point_table(built, false);
  int exact = 0, total = 0;
  for (const Listed& p : kListed) {
    const int listed[3] = {p.x, p.y, p.z};
    for (int c = 0; c < 3; ++c) {
      EXPECT_LE(std::abs(built[p.index][c] - listed[c]), 1) << "point " << p.index;
      exact += built[p.index][c] == listed[c];
      ++total;
    }
  }
  EXPECT_GT(exact, total * 3 / 4);  // most coordinates come out exactly
}

TEST(DotwaveTable, EveryPointLiesOnTheSphere) {
  for (int i = 0; i < dotwave::kPointCount; ++i) {
    const int16_t* p = dotwave::point_table[i];
    double r = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
    EXPECT_NEAR(r, 74.5, 1.2) << "point " << i;
  }
  // No two points coincide: every edge and face point is a point of its own.
  for (int i = 0; i < dotwave::kPointCount; ++i)
    for (int j = i + 1; j < dotwave::kPointCount; ++j)
      EXPECT_NE(std::memcmp(dotwave::point_table[i], dotwave::point_table[j], 6), 0) << "points " << i << " and " << j;
}

// Over the whole 720-frame cycle (k = 2f mod 720, u = f). With the table of
// the construction the ball reaches sx 6 ... 314 and sy 3 ... 196, and in 80
// frames some stamp rows lie below row 199, down to row 201. The dots never
// cross the left or right edge.
TEST(DotwaveProjection, RangesOverTheWholeCycle) {
  AngleTables angles;
  build_trig_tables(angles);
  int min_sx = 1000, max_sx = -1000, min_sy = 1000, max_sy = -1000, low_frames = 0;
  for (int f = 0; f < kAngleSteps; ++f) {
    int k = angle_index(2 * f), cx = dotwave::centre_x(angles, f), cy = dotwave::centre_y(angles, f);
    bool low = false;
    for (int i = 0; i < dotwave::kPointCount; ++i) {
      ScreenPoint p = dotwave::project_table_point(angles, i, k, cx, cy);
      min_sx = std::min<int>(min_sx, p.sx);
      max_sx = std::max<int>(max_sx, p.sx);
      min_sy = std::min<int>(min_sy, p.sy);
      max_sy = std::max<int>(max_sy, p.sy);
      if (p.sy + 5 > 199) low = true;
    }
    low_frames += low;
  }
  EXPECT_EQ(min_sx, 6);
  EXPECT_EQ(max_sx, 314);
  EXPECT_GE(min_sx + 1, 0);    // the leftmost stamp column stays on the screen
  EXPECT_LE(max_sx + 5, 319);  // and so does the rightmost
  EXPECT_EQ(min_sy, 3);
  EXPECT_EQ(max_sy + 5, 201);
  EXPECT_EQ(low_frames, 80);
}

TEST(DotwaveFrame, AdvancesBothCountersAndStaysWithinTheLimit) {
  auto state = std::make_unique<dotwave::State>();
  dotwave::start(*state);
  const uint8_t* buffer = state->work_buffer;
  int brightest = 0;
  for (int f = 0; f < 100; ++f) {
    dotwave::frame(*state);
    brightest = std::max<int>(brightest, *std::max_element(buffer, buffer + kWorkBytes));
  }
  EXPECT_EQ(state->t, 200);
  EXPECT_EQ(state->u, 100);
  EXPECT_LE(brightest, dotwave::stamp_limit - 1);
  EXPECT_GT(brightest, 40);
}

}  // namespace
