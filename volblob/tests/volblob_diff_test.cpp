// volblob_diff_test.cpp - the program's frame kernels against the straightforward
// reference ones: field and pictures must agree bit for bit, frame after frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "volblob_draw.h"
#include "volblob_driver.h"
#include "volblob_reference.h"

namespace {

struct Snapshot {
  std::vector<float> field;
  std::vector<uint8_t> screen;
  std::vector<int32_t> depth;
  std::vector<Ball> balls;
};

Snapshot take_snapshot() {
  return {std::vector<float>(field_grid, field_grid + kFieldSize),
          std::vector<uint8_t>(screen_buffer, screen_buffer + 64000),
          std::vector<int32_t>(depth_buffer, depth_buffer + 64000), std::vector<Ball>(balls, balls + kBallCount)};
}

bool same_bits(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(a.field.data(), b.field.data(), a.field.size() * sizeof(float)) == 0 && a.screen == b.screen &&
         a.depth == b.depth && std::memcmp(a.balls.data(), b.balls.data(), a.balls.size() * sizeof(Ball)) == 0;
}

void start(const std::vector<uint8_t>& texture, const Ball* start_balls) {
  std::memcpy(texture_image, texture.data(), kTextureBytes);
  build_falloff_table();
  clear_field_grid();
  init_balls();
  if (start_balls) std::memcpy(balls, start_balls, sizeof balls);
  build_angle_tables();
  clear_screen_buffer();
  clear_depth_buffer();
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
  start(texture, start_balls);
  std::vector<Snapshot> shots;
  for (int n = 0; n < frames; ++n) {
    render();
    shots.push_back(take_snapshot());
    finish();
  }
  return shots;
}

TEST(VolblobDifferential, FastFramesEqualTheReference) {
  // The program's own ball path over more than a full turn of every ball,
  // and two other sets of centres and turns that reach further out (the far
  // faces of the grid, squares past the table).
  const Ball wide[kBallCount] = {{-7.5f, 6.9f, -2.2f, 3, 11, 2}, {7.2f, -7.9f, 7.6f, 9, 1, 13},
                                 {0.3f, 0.2f, -0.4f, 1, 1, 1},   {9.5f, 0.0f, 0.0f, 2, 3, 5},
                                 {0.0f, -30.0f, 0.0f, 1, 0, 0}};
  const Ball close[kBallCount] = {{0.5f, 0.5f, 0.5f, 17, 0, 0}, {0.7f, 0.5f, 0.5f, 0, 17, 0},
                                  {1.5f, 0.5f, 0.5f, 0, 0, 17}, {0.5f, 2.5f, 0.5f, 5, 5, 5},
                                  {0.5f, 0.5f, 3.5f, 359, 1, 358}};
  struct Case {
    const char* what;
    const Ball* balls;
    int frames;
    int texture;
  };
  const Case cases[] = {{"program path", nullptr, 400, 0},
                        {"wide path", wide, 150, 1},
                        {"close path", close, 150, 2}};
  for (const auto& c : cases) {
    auto texture = texture_of(c.texture);
    auto fast = run(texture, c.balls, c.frames, [] { render_frame(); }, [] { finish_frame(); });
    auto reference = run(texture, c.balls, c.frames, [] { volblob_reference::render_frame(); },
                         [] { volblob_reference::finish_frame(); });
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

}  // namespace
