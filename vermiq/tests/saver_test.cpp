// saver_test.cpp - the screen saver's generator, motion and frames, drawn
// in-process through a pen in memory and compared pixel by pixel with the
// independent model of saver_model.h.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <set>

#include "resume.h"
#include "saver_model.h"
#include "vermiq_reference.h"
#include "vermiq_saver.h"

using namespace vermiq;
using vermiq_reference::MemoryPen;

namespace {

// The published first values of the C standard's example generator, seed 1.
TEST(VermiqRandom, ExampleGeneratorSequence) {
  State state;
  seed_random(state, 1);
  const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
  for (int value : expected) EXPECT_EQ(next_random(state), value);
}

TEST(VermiqRandom, PicksCoverTheirRangeExactly) {
  struct Case {
    int n, k;
  };
  for (const Case c : {Case{15, 1}, Case{620, 10}, Case{460, 10}}) {
    State state;
    seed_random(state, 12345);
    int low = 1 << 30, high = -1;
    for (int i = 0; i < 200000; ++i) {
      const int v = random_in(state, c.n, c.k);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    EXPECT_EQ(low, c.k) << "n=" << c.n;
    EXPECT_EQ(high, c.k + c.n - 1) << "n=" << c.n;
  }
}

TEST(VermiqPoints, InitPointDrawsXYDxDyInOrder) {
  for (uint32_t seed : {0u, 1u, 30602u, 65535u}) {
    State state;
    seed_random(state, seed);
    SaverModel m;
    m.seed_state = seed;
    for (int k = 0; k < 7; ++k) {
      ScreenPoint p;
      Velocity v;
      init_point(state, p, v);
      EXPECT_EQ(p.x, model_pick(m, 620, 10)) << "seed " << seed;
      EXPECT_EQ(p.y, model_pick(m, 460, 10)) << "seed " << seed;
      EXPECT_EQ(v.dx, model_pick(m, 15, 1)) << "seed " << seed;
      EXPECT_EQ(v.dy, model_pick(m, 15, 1)) << "seed " << seed;
    }
  }
}

// Each case: where the point is, its velocity, and what the generator must
// give: the new velocities are the seeded draws in the order x low, x high,
// y low, y high, taken only when a bounce happens.
TEST(VermiqPoints, MovePointBounces) {
  enum Bounce { kNone, kUp, kDown };  // kUp: fresh 1..15, kDown: fresh -1..-15
  struct Case {
    const char* name;
    ScreenPoint p;
    Velocity v;
    Bounce bx, by;
  };
  const Case cases[] = {
      {"x = 5, dx = -8", {5, 100}, {-8, 3}, kUp, kNone},
      {"x = 636, dx = 7", {636, 100}, {7, 3}, kDown, kNone},
      {"y = 3, dy = -4", {300, 3}, {2, -4}, kNone, kUp},
      {"y = 475, dy = 5 reaches 480", {300, 475}, {2, 5}, kNone, kDown},
      {"x = 632, dx = 7 reaches 639", {632, 100}, {7, 1}, kNone, kNone},
      {"x = 633, dx = 7 reaches 640", {633, 100}, {7, 1}, kDown, kNone},
      {"x = 8, dx = -8 reaches 0", {8, 100}, {-8, 1}, kNone, kNone},
      {"x = 7, dx = -8 reaches -1", {7, 100}, {-8, 1}, kUp, kNone},
      {"y = 472, dy = 7 reaches 479", {100, 472}, {1, 7}, kNone, kNone},
      {"corner: x low then y high", {2, 478}, {-8, 4}, kUp, kDown},
      {"corner: x high then y low", {639, 0}, {1, -1}, kDown, kUp},
  };
  for (uint32_t seed : {7u, 30602u, 99u}) {
    for (const Case& c : cases) {
      State state;
      seed_random(state, seed);
      SaverModel m;
      m.seed_state = seed;
      ScreenPoint p = c.p;
      Velocity v = c.v;
      move_point(state, p, v);
      int16_t dx = c.v.dx, dy = c.v.dy;
      if (c.bx != kNone) dx = static_cast<int16_t>((c.bx == kUp ? 1 : -1) * model_pick(m, 15, 1));
      if (c.by != kNone) dy = static_cast<int16_t>((c.by == kUp ? 1 : -1) * model_pick(m, 15, 1));
      EXPECT_EQ(v.dx, dx) << c.name << " seed " << seed;
      EXPECT_EQ(v.dy, dy) << c.name << " seed " << seed;
      EXPECT_EQ(p.x, c.p.x + dx) << c.name;
      EXPECT_EQ(p.y, c.p.y + dy) << c.name;
      EXPECT_TRUE(p.x >= 0 && p.x < 640 && p.y >= 0 && p.y < 480) << c.name;
      // Exactly the draws of the bounces were taken.
      EXPECT_EQ(next_random(state), model_random(m)) << c.name << " seed " << seed;
    }
  }
}

TEST(VermiqPoints, BounceRangesOverManySeeds) {
  std::set<int> low_x, high_x;
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    State state;
    seed_random(state, seed);
    ScreenPoint a{5, 200};
    Velocity va{-8, 1};
    move_point(state, a, va);
    ASSERT_TRUE(a.x >= 6 && a.x <= 20) << a.x;
    low_x.insert(a.x);
    ScreenPoint b{636, 200};
    Velocity vb{7, 1};
    move_point(state, b, vb);
    ASSERT_TRUE(b.x >= 621 && b.x <= 635) << b.x;
    high_x.insert(b.x);
  }
  EXPECT_EQ(low_x.size(), 15u);
  EXPECT_EQ(high_x.size(), 15u);
}

TEST(VermiqSaver, StartPlacesPointsAndClearsTheTrail) {
  for (uint32_t seed : {0u, 30602u, 65535u}) {
    State state;
    state.trail[4][3] = ScreenPoint{9, 9};
    state.trail_head = 6;
    start(state, seed);
    SaverModel m;
    model_start(m, seed);
    for (int k = 0; k < kControlPoints; ++k) {
      EXPECT_EQ(state.control_points[k].x, m.x[k]);
      EXPECT_EQ(state.control_points[k].y, m.y[k]);
      EXPECT_EQ(state.velocities[k].dx, m.dx[k]);
      EXPECT_EQ(state.velocities[k].dy, m.dy[k]);
      EXPECT_TRUE(state.control_points[k].x >= 10 && state.control_points[k].x <= 629);
      EXPECT_TRUE(state.control_points[k].y >= 10 && state.control_points[k].y <= 469);
    }
    EXPECT_EQ(state.curve_colour, m.colour);
    EXPECT_EQ(state.trail_head, 0);
    for (auto& slot : state.trail)
      for (auto& p : slot) EXPECT_TRUE(p.x == 0 && p.y == 0);
  }
}

int lit_pixels(const std::vector<uint8_t>& screen) {
  int n = 0;
  for (int i = 0; i < 640 * 480; ++i) n += screen[i] != 0;
  return n;
}

TEST(VermiqSaver, DegenerateSegmentIsOnePixel) {
  MemoryPen pen;
  const ScreenPoint p{321, 123};
  pen.set_colour(9);
  draw_segment(pen, p, p, p, p);
  EXPECT_EQ(lit_pixels(pen.screen), 1);
  EXPECT_EQ(pen.screen[123 * 640 + 321], 9);
}

TEST(VermiqSaver, SegmentStaysInsideItsControlPointsBox) {
  MemoryPen pen;
  const ScreenPoint a{0, 479}, b{639, 0}, c{639, 479}, d{0, 0};
  pen.set_colour(3);
  draw_segment(pen, a, b, c, d);
  const std::vector<uint8_t>& s = pen.screen;
  EXPECT_GT(lit_pixels(s), 20);
  // The segment runs from (a + 4b + c) / 6 to (b + 4c + d) / 6.
  EXPECT_EQ(s[159 * 640 + 532], 3);
  EXPECT_EQ(s[319 * 640 + 532], 3);
}

// u = i * 0.05 is formed in double: 9 * 0.05f, 13 * 0.05f and 18 * 0.05f are
// one step above it. Control points are searched for whose curve point then
// truncates to another pixel, and the drawn segment must follow the double u.
TEST(VermiqSaver, SegmentParameterIsFormedInDouble) {
  SaverModel m;
  m.seed_state = 2024;
  int found = 0;
  for (int attempt = 0; attempt < 2000000 && found < 3; ++attempt) {
    int16_t xs[7], ys[7];
    for (int j = 0; j < 4; ++j) {
      xs[j] = static_cast<int16_t>(model_pick(m, 640, 0));
      ys[j] = static_cast<int16_t>(model_pick(m, 480, 0));
    }
    const float gx[4] = {float(xs[0]), float(xs[1]), float(xs[2]), float(xs[3])};
    const float gy[4] = {float(ys[0]), float(ys[1]), float(ys[2]), float(ys[3])};
    bool differs = false;
    for (int i : {9, 13, 18}) {
      int ax, ay, bx, by;
      model_curve_point(m, gx, gy, static_cast<float>(i * 0.05), ax, ay);
      model_curve_point(m, gx, gy, i * 0.05f, bx, by);
      differs = differs || ax != bx || ay != by;
    }
    if (!differs) continue;
    ++found;
    for (int j = 4; j < 7; ++j) xs[j] = ys[j] = 0;
    MemoryPen pen;
    pen.set_colour(5);
    draw_segment(pen, ScreenPoint{xs[0], ys[0]}, ScreenPoint{xs[1], ys[1]}, ScreenPoint{xs[2], ys[2]},
                 ScreenPoint{xs[3], ys[3]});
    std::fill(m.screen.begin(), m.screen.end(), 0);
    m.pen = 5;
    model_segment(m, xs, ys, 0);
    EXPECT_EQ(std::memcmp(pen.screen.data(), m.screen.data(), 640 * 480), 0) << "attempt " << attempt;
  }
  EXPECT_GT(found, 0) << "no control points told the two parameters apart";
}

// Frames of the saver against the model, pixel for pixel, and the trail
// checked on its own terms: every lit pixel belongs to one of the last ten
// curves, and the newest curve stands whole in the current colour.
TEST(VermiqSaver, FramesMatchTheModel) {
  int total_bounces = 0, total_changes = 0;
  for (uint32_t seed : {30602u, 1u, 4242u}) {
    MemoryPen pen;
    State state;
    start(state, seed);
    SaverModel m;
    model_start(m, seed);
    for (int frame = 0; frame < 400; ++frame) {
      vermiq::frame(state, pen);
      model_frame(m);
      ASSERT_EQ(state.curve_colour, m.colour) << "seed " << seed << " frame " << frame;
      ASSERT_TRUE(state.curve_colour >= 1 && state.curve_colour <= 15);
      for (int k = 0; k < kControlPoints; ++k) {
        ASSERT_EQ(state.control_points[k].x, m.x[k]) << "seed " << seed << " frame " << frame;
        ASSERT_EQ(state.control_points[k].y, m.y[k]) << "seed " << seed << " frame " << frame;
      }
      const uint8_t* s = pen.screen.data();
      ASSERT_EQ(std::memcmp(s, m.screen.data(), 640 * 480), 0) << "seed " << seed << " frame " << frame;

      std::vector<uint8_t> in_trail(640 * 480, 0);
      for (int f = std::max(0, frame - 9); f <= frame; ++f)
        for (int pixel : m.curves[f]) in_trail[pixel] = 1;
      for (int i = 0; i < 640 * 480; ++i) {
        ASSERT_TRUE(s[i] == 0 || in_trail[i]) << "pixel " << i << " frame " << frame;
      }
      for (int pixel : m.curves[frame]) ASSERT_EQ(s[pixel], state.curve_colour);
    }
    EXPECT_FALSE(m.point_left_screen) << "seed " << seed;
    EXPECT_FALSE(m.pixel_clipped) << "seed " << seed;
    total_bounces += m.bounces;
    total_changes += m.colour_changes;
  }
  // The runs are long enough to have exercised bounces and colour changes.
  EXPECT_GT(total_bounces, 0);
  EXPECT_GT(total_changes, 0);
}

// What a frame asks of the pen, as bytes: each call and its arguments.
class RecordingPen final : public LinePen {
 public:
  std::vector<uint8_t> calls;
  void set_colour(int colour) override { record('c', colour, 0); }
  void move_to(int x, int y) override { record('m', x, y); }
  void line_to(int x, int y) override { record('l', x, y); }

 private:
  void record(char what, int a, int b) {
    calls.push_back(static_cast<uint8_t>(what));
    for (int v : {a, b}) {
      calls.push_back(static_cast<uint8_t>(v));
      calls.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
};

// A State copied at frame N draws on as the run it came from: the generator,
// the points, the trail and the colour all travel with it. 400 frames hold
// bounces and colour changes (FramesMatchTheModel).
TEST(VermiqSaver, ACopyOfTheStateDrawsOnAsTheRunItCameFrom) {
  State state;
  start(state, 30602);
  EXPECT_EQ(testkit::first_frame_a_copy_draws_otherwise(state, 150, 250,
                                                        [](State& s) {
                                                          RecordingPen pen;
                                                          frame(s, pen);
                                                          return pen.calls;
                                                        }),
            0);
}

}  // namespace
