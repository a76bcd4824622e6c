// dotflare_test.cpp - dotflare's palette and the reach of its projected dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "dotblur.h"
#include "dotflare.h"

namespace {

using namespace dotblur;

TEST(DotflarePalette, SampleEntries) {
  struct Case {
    int index, red, green, blue;
  };
  const Case cases[] = {
      {0, 0, 0, 0},      {50, 0, 6, 2},     {100, 3, 26, 17},
      {140, 33, 52, 48}, {51, 0, 7, 2},  // 63 * (51 / 153)^2 is exactly 7: extended precision keeps it
      {153, 63, 63, 63}, {163, 63, 63, 63},
  };
  for (const Case& c : cases) {
    DacEntry e = dotflare::palette_entry(c.index);
    EXPECT_EQ(e.red, c.red) << "entry " << c.index;
    EXPECT_EQ(e.green, c.green) << "entry " << c.index;
    EXPECT_EQ(e.blue, c.blue) << "entry " << c.index;
  }
}

TEST(DotflarePalette, RampsRiseToWhite) {
  for (int i = 1; i < dotflare::kPaletteEntries; ++i) {
    DacEntry a = dotflare::palette_entry(i - 1), b = dotflare::palette_entry(i);
    EXPECT_LE(a.red, b.red) << i;
    EXPECT_LE(a.green, b.green) << i;
    EXPECT_LE(a.blue, b.blue) << i;
    // red climbs slowest: black through dark green and teal to white
    EXPECT_LE(b.red, b.blue) << i;
    EXPECT_LE(b.blue, b.green) << i;
  }
}

// Over all 720 angle indices: the projected positions, and the angles at which
// some stamp row (sy + 1 ... sy + 5) lies below row 199.
TEST(DotflareProjection, RangesOverAllAngles) {
  AngleTables angles;
  build_trig_tables(angles);
  int min_sx = 1000, max_sx = -1000, min_sy = 1000, max_sy = -1000, low_angles = 0;
  for (int k = 0; k < kAngleSteps; ++k) {
    bool low = false;
    for (int i = 0; i < dotflare::kPointCount; ++i) {
      ScreenPoint p = dotflare::project_table_point(angles, i, k);
      min_sx = std::min<int>(min_sx, p.sx);
      max_sx = std::max<int>(max_sx, p.sx);
      min_sy = std::min<int>(min_sy, p.sy);
      max_sy = std::max<int>(max_sy, p.sy);
      if (p.sy + 5 > 199) low = true;
    }
    low_angles += low;
  }
  EXPECT_EQ(min_sx, 61);
  EXPECT_EQ(max_sx, 280);
  EXPECT_EQ(min_sy, 2);
  EXPECT_EQ(max_sy, 204);
  EXPECT_EQ(low_angles, 75);
}

TEST(DotflareFrame, SixStepsAFrameAndTheTrailStaysWithinTheLimit) {
  auto state = std::make_unique<dotflare::State>();
  dotflare::start(*state);
  const uint8_t* buffer = state->work_buffer;
  int brightest = 0;
  for (int f = 0; f < 130; ++f) {
    dotflare::frame(*state);
    brightest = std::max<int>(brightest, *std::max_element(buffer, buffer + kWorkBytes));
  }
  EXPECT_EQ(state->t, 130 * 6);
  EXPECT_LE(brightest, dotflare::stamp_limit - 1);  // the blur follows the stamps
  EXPECT_GT(brightest, 100);                        // overlapping dots do build up
}

}  // namespace
