// flatblob: the palette, the ball radii, the smoothing and the motion of the core.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "flatblob.h"
#include "resume.h"

namespace {

// A state started as the program starts it; large, so on the heap.
std::unique_ptr<flatblob::State> started() {
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  return state;
}

TEST(Palette, SamplesAndFirstFullChannels) {
  struct Case {
    int i, r, g, b;
  };
  const Case cases[] = {{0, 0, 0, 0},      {64, 24, 27, 49},  {128, 44, 51, 63},
                        {192, 58, 63, 63}, {224, 63, 63, 63}, {255, 63, 63, 63}};
  for (const Case& c : cases) {
    int r, g, b;
    flatblob::palette_entry(c.i, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.i;
    EXPECT_EQ(g, c.g) << c.i;
    EXPECT_EQ(b, c.b) << c.i;
  }
  int first[3] = {-1, -1, -1};
  for (int i = 0; i < 256; ++i) {
    int c[3];
    flatblob::palette_entry(i, &c[0], &c[1], &c[2]);
    for (int k = 0; k < 3; ++k)
      if (c[k] == 63 && first[k] < 0) first[k] = i;
  }
  EXPECT_EQ(first[0], 220);
  EXPECT_EQ(first[1], 173);
  EXPECT_EQ(first[2], 83);
}

// One ball alone at the centre of an even pixel: the painted radius is where
// strength / d^2 exceeds 1; the outermost block holds 20 x strength / d^2,
// truncated.
TEST(Field, SingleBallRadii) {
  struct Case {
    float strength;
    int radius;
    int edge;
  };
  const Case cases[] = {{400.0f, 20, 24},   // 20 x 400 / 18^2 = 24.69
                        {1225.0f, 35, 21},  // 20 x 1225 / 34^2 = 21.19
                        {625.0f, 25, 21}};  // 20 x 625 / 24^2 = 21.70
  for (const Case& c : cases) {
    auto state = started();
    for (auto& b : state->blobs) b = {1000.0f, 1000.0f, 0.0f};
    state->blobs[0] = {160.0f, 100.0f, c.strength};
    flatblob::evaluate_field_and_blocks(*state);
    int widest = 0;
    for (int x = 160; x < 320; x += 2)
      if (state->draw_buffer[100 * 320 + x]) widest = x - 160;
    // The widest painted lattice point is the last even distance below the
    // radius: at the radius itself the field is exactly 1, which does not paint.
    EXPECT_EQ(widest, (c.radius - 1) / 2 * 2) << c.strength;
    EXPECT_EQ(state->draw_buffer[100 * 320 + 160], 255) << "an infinite field paints 255";
    // Blocks are 2 x 2 with the intensity of their lattice point.
    EXPECT_EQ(state->draw_buffer[100 * 320 + 160 + widest], c.edge) << c.strength;
    EXPECT_EQ(state->draw_buffer[101 * 320 + 161 + widest], c.edge) << c.strength;
  }
}

TEST(Smoothing, FourTapsWithBelowLeftRunningOnLinearly) {
  auto state = started();
  static uint8_t image[64000];
  state->draw_buffer[319] = 100;  // the last pixel of row 0
  flatblob::smooth_into(*state, {image, 320});
  EXPECT_EQ(image[0], 25) << "the below-left tap of (0, 0) is offset 319";
  EXPECT_EQ(image[318], 25);
  EXPECT_EQ(image[319], 25);
  EXPECT_EQ(image[1], 0);
  // Row 198 is the last one written: its last pixel reads the last of the
  // buffer below it; row 199 keeps what the image held.
  state->draw_buffer[63999] = 100;
  std::fill(image + 63680, image + 64000, 7);
  flatblob::smooth_into(*state, {image, 320});
  EXPECT_EQ(image[198 * 320 + 319], 25);
  EXPECT_EQ(image[198 * 320 + 318], 0);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(image[199 * 320 + x], 7) << "row 199, column " << x;
}

TEST(Motion, FirstFrameHasAllBallsAtTheOriginThenTheRuleHolds) {
  auto state = started();
  for (const auto& b : state->blobs) {
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
  }
  // The balls after 1 step (3 degrees, to the last bit of each float) and
  // after 30 (90 degrees: every sine 1, every cosine 0).
  struct Place {
    int steps;
    float x[3], y[3];
  };
  const Place places[] = {
      // x: 60 sin 3 + 160, 40 sin 3 + 160, 80 cos 3 + 160 (163.14, 162.09, 239.89)
      // y: 40 cos 3 + 100, 50 sin 3 + 100, 50 sin 6 + 100 (139.95, 102.62, 105.23)
      {1, {0x1.4647c2p+7f, 0x1.442fd8p+7f, 0x1.dfc7dep+7f}, {0x1.17e3eep+7f, 0x1.9a779ap+6f, 0x1.a4e7dcp+6f}},
      {30, {220, 200, 160}, {100, 150, 100}},
  };
  int steps = 0;
  for (const Place& p : places) {
    for (; steps < p.steps; ++steps) flatblob::advance_motion(*state);
    EXPECT_EQ(state->animation_angle, 3 * steps);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(state->blobs[k].x, p.x[k]) << "ball " << k << " after " << steps;
      EXPECT_EQ(state->blobs[k].y, p.y[k]) << "ball " << k << " after " << steps;
    }
  }
  for (; steps < 120; ++steps) flatblob::advance_motion(*state);
  EXPECT_EQ(state->animation_angle, 0) << "120 steps of 3 make a turn";
}

// A target wider than the screen takes each row at its pitch and nothing
// beyond column 319 nor below row 198.
TEST(Smoothing, RowsGoToTheTargetAtItsPitch) {
  auto state = started();
  static uint8_t narrow[64000];
  flatblob::frame(*state, {narrow, 320});
  flatblob::start(*state);
  constexpr int kPitch = 336;
  std::vector<uint8_t> wide(kPitch * 200, 7);
  flatblob::frame(*state, {wide.data(), kPitch});
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < kPitch; ++x) {
      const int want = y < 199 && x < 320 ? narrow[y * 320 + x] : 7;
      ASSERT_EQ(wide[y * kPitch + x], want) << "(" << x << ", " << y << ")";
    }
}

TEST(State, ACopyDrawsOnAsTheRunItWasCopiedFrom) {
  auto state = started();
  static uint8_t image[64000];
  EXPECT_EQ(testkit::first_frame_a_copy_draws_otherwise(*state, 40, 30,
                                                        [](flatblob::State& s) {
                                                          flatblob::frame(s, {image, 320});
                                                          return std::vector<uint8_t>(image, image + 64000);
                                                        }),
            0);
}

}  // namespace
