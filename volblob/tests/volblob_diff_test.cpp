// volblob_diff_test.cpp - the program's frame kernels against the straightforward
// reference ones: field and pictures must agree bit for bit, frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "volblob_draw.h"
#include "volblob_scene.h"
#include "volblob_reference.h"

using namespace volblob;

namespace {

struct Snapshot {
  std::vector<float> field;
  std::vector<uint8_t> screen;
  std::vector<int32_t> depth;
  std::vector<Ball> balls;
};

Snapshot take_snapshot(const State& state) {
  const Canvas& canvas = state.canvas;
  return {std::vector<float>(state.field.field_grid, state.field.field_grid + kFieldSize),
          std::vector<uint8_t>(canvas.screen_buffer, canvas.screen_buffer + 64000),
          std::vector<int32_t>(canvas.depth_buffer, canvas.depth_buffer + 64000),
          std::vector<Ball>(state.balls, state.balls + kBallCount)};
}

bool same_bits(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(a.field.data(), b.field.data(), a.field.size() * sizeof(float)) == 0 && a.screen == b.screen &&
         a.depth == b.depth && std::memcmp(a.balls.data(), b.balls.data(), a.balls.size() * sizeof(Ball)) == 0;
}

std::unique_ptr<State> started(const std::vector<uint8_t>& texture, const Ball* start_balls) {
  auto state = std::make_unique<State>();
  std::memcpy(state->canvas.texture_image, texture.data(), kTextureBytes);
  start(*state);
  if (start_balls) std::memcpy(state->balls, start_balls, sizeof state->balls);
  return state;
}

std::vector<uint8_t> texture_of(int kind) {
  std::vector<uint8_t> t(kTextureBytes);
  for (int a = 0; a < kTextureBytes; ++a) {
    switch (kind) {
      case 0: t[a] = static_cast<uint8_t>(a ^ (a >> 8)); break;
      case 1: t[a] = static_cast<uint8_t>((a * 2654435761u) >> 24); break;
      default: t[a] = static_cast<uint8_t>(1 + (a >> 8)); break;
    }
  }
  return t;
}

// Runs `frames` frames with one pair of kernels, snapshot after every picture.
template <typename Render, typename Finish>
std::vector<Snapshot> run(const std::vector<uint8_t>& texture, const Ball* start_balls, int frames, Render render,
                          Finish finish) {
  auto state = started(texture, start_balls);
  std::vector<Snapshot> shots;
  for (int n = 0; n < frames; ++n) {
    render(*state);
    shots.push_back(take_snapshot(*state));
    finish(*state);
  }
  return shots;
}

TEST(VolblobDifferential, FastFramesEqualTheReference) {
  // The program's own ball path over more than a full turn of every ball,
  // and two other sets of centres and turns that reach further out (the far
  // faces of the grid, squares past the table).
  const Ball wide[kBallCount] = {{-7.5f, 6.9f, -2.2f, 3, 11, 2},
                                 {7.2f, -7.9f, 7.6f, 9, 1, 13},
                                 {0.3f, 0.2f, -0.4f, 1, 1, 1},
                                 {9.5f, 0.0f, 0.0f, 2, 3, 5},
                                 {0.0f, -30.0f, 0.0f, 1, 0, 0}};
  const Ball close[kBallCount] = {{0.5f, 0.5f, 0.5f, 17, 0, 0},
                                  {0.7f, 0.5f, 0.5f, 0, 17, 0},
                                  {1.5f, 0.5f, 0.5f, 0, 0, 17},
                                  {0.5f, 2.5f, 0.5f, 5, 5, 5},
                                  {0.5f, 0.5f, 3.5f, 359, 1, 358}};
  struct Case {
    const char* what;
    const Ball* balls;
    int frames;
    int texture;
  };
  const Case cases[] = {{"program path", nullptr, 400, 0}, {"wide path", wide, 150, 1}, {"close path", close, 150, 2}};
  for (const auto& c : cases) {
    auto texture = texture_of(c.texture);
    auto fast = run(texture, c.balls, c.frames, frame, finish_frame);
    auto reference = run(texture, c.balls, c.frames, volblob_reference::render_frame, volblob_reference::finish_frame);
    int drawn_frames = 0;
    for (int n = 0; n < c.frames; ++n) {
      ASSERT_TRUE(same_bits(fast[n], reference[n])) << c.what << " frame " << n + 1;
      for (uint8_t p : fast[n].screen) {
        if (p) {
          ++drawn_frames;
          break;
        }
      }
    }
    EXPECT_GT(drawn_frames, c.frames / 2) << c.what;
  }
}

// draw_surface fills with fill_triangle, which takes each row's sides straight
// from the edge walkers and draws one-pixel spans without steps. Against the
// reference draw_triangle on triangles the grid does not produce: rows above
// and below the screen, spans reaching both ends of a row, long spans and
// edges, flat tops and bottoms, equal sy, negative and large u and v, depths
// that tie and cross.
TEST(VolblobDifferential, FillTriangleEqualsTheReferenceTriangle) {
  auto texture = texture_of(1);
  auto owned = std::make_unique<Canvas>();
  Canvas& canvas = *owned;
  std::memcpy(canvas.texture_image, texture.data(), kTextureBytes);
  std::mt19937 random(20240611);
  auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  auto vertex = [&](int kind) {
    ScreenVertex s;
    s.sx = kind == 0 ? uniform(0.0f, 320.0f) : uniform(150.0f, 162.0f);
    s.sy = kind == 0 ? uniform(-30.0f, 230.0f) : uniform(95.0f, 103.0f);
    s.depth = static_cast<float>(static_cast<int>(uniform(-830.0f, -490.0f)));
    if (kind == 2) s.depth = -600.0f;
    s.u = uniform(-400.0f, 700.0f);
    s.v = uniform(-400.0f, 700.0f);
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<ScreenVertex> triangles;
    int kind = round % 3;  // whole screen; many short spans; small spans at one depth
    for (int t = 0; t < 60; ++t) {
      ScreenVertex v[3] = {vertex(kind), vertex(kind), vertex(kind)};
      if (t % 7 == 1) v[1].sy = v[0].sy;            // flat top or bottom
      if (t % 7 == 2) v[2].sy = v[1].sy = v[0].sy;  // no rows at all
      if (t % 7 == 3) v[1].sx = v[0].sx;            // a vertical edge
      if (t % 7 == 4) v[2].sx = 320.0f;             // a span ending at the row's end
      triangles.insert(triangles.end(), v, v + 3);
    }
    clear_screen_buffer(canvas);
    clear_depth_buffer(canvas);
    for (size_t t = 0; t < triangles.size(); t += 3) {
      volblob_reference::draw_triangle(canvas, triangles[t], triangles[t + 1], triangles[t + 2]);
    }
    std::vector<uint8_t> screen(canvas.screen_buffer, canvas.screen_buffer + 64000);
    std::vector<int32_t> depth(canvas.depth_buffer, canvas.depth_buffer + 64000);
    std::vector<volblob_reference::EdgeSide> rows_before(&volblob_reference::edge_rows[0][0],
                                                         &volblob_reference::edge_rows[0][0] + 2 * kEdgeRows);
    clear_screen_buffer(canvas);
    clear_depth_buffer(canvas);
    for (size_t t = 0; t < triangles.size(); t += 3) {
      fill_triangle(canvas, triangles[t], triangles[t + 1], triangles[t + 2]);
    }
    ASSERT_TRUE(std::equal(screen.begin(), screen.end(), canvas.screen_buffer)) << "round " << round;
    ASSERT_TRUE(std::equal(depth.begin(), depth.end(), canvas.depth_buffer)) << "round " << round;
    ASSERT_GT(std::count_if(depth.begin(), depth.end(), [](int32_t d) { return d != empty_depth; }), 0);
    // edge_rows is left as the reference walk left it.
    ASSERT_EQ(std::memcmp(rows_before.data(), volblob_reference::edge_rows, sizeof volblob_reference::edge_rows), 0)
        << "round " << round;
  }
}

}  // namespace
