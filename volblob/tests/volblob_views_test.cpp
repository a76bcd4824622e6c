// volblob's views between frames: the slice holds the samples of the balls
// the frame was drawn for, the wireframe as many triangles as the frame's
// cells cut, the depth view the depth buffer the frame was drawn against
// (which the frame clears once shown), and drawing them changes no frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "view_pictures.h"
#include "volblob_field.h"
#include "volblob_scene.h"
#include "volblob_views.h"

namespace {

using namespace volblob;

// A started state with a texture that paints every texel, so the frame's
// surface shows.
std::unique_ptr<State> started() {
  auto state = std::make_unique<State>();
  for (int i = 0; i < kTextureBytes; ++i) state->canvas.texture_image[i] = static_cast<uint8_t>(1 + i % 250);
  start(*state);
  return state;
}

// The triangles of a field, counted from the case table: a third of the
// entries of each cell's row.
int triangles_in(const Field& field) {
  int count = 0;
  for (int i = 0; i < kGridCells; ++i)
    for (int j = 0; j < kGridCells; ++j)
      for (int k = 0; k < kGridCells; ++k) {
        const int8_t* row = triangle_table[cube_index(gather_cell_corners(field, i, j, k), iso_level)];
        for (int t = 0; t < 16 && row[t] != -1; ++t) ++count;
      }
  return count / 3;
}

TEST(VolblobViews, ShowTheFrameJustDrawn) {
  auto state = started();
  auto fresh = std::make_unique<Field>();
  build_falloff_table(*fresh);
  for (int n = 1; n <= 120; ++n) {
    BallCentre centres[kBallCount];
    ball_centres(*state, centres);
    frame(*state);
    finish_frame(*state);
    if (n != 1 && n != 2 && n != 60 && n != 120) continue;
    evaluate_field(*fresh, centres);  // the field of the balls this frame was drawn for
    for (int y = 0; y < 256; y += 5)
      for (int x = 0; x < 256; x += 3)
        ASSERT_EQ(kViews[0].probe(*state, x, y).value[0], fresh->field_grid[field_index(x / 16, y / 16, kSliceLayer)])
            << n << " " << x << "," << y;
    const int triangles = triangles_in(*fresh);
    EXPECT_GT(triangles, 100) << n;
    EXPECT_EQ(kViews[1].probe(*state, 0, 0).value[0], triangles) << n;
    std::vector<vgafx::Rgb> wire = testkit::draw_view(kViews[1], *state);
    int lit = 0;
    for (const vgafx::Rgb& p : wire) lit += p.green != 0;
    EXPECT_GT(lit, 1000) << n;
  }
}

TEST(VolblobViews, DepthIsTheBufferTheFrameWasDrawnAgainst) {
  auto state = started();
  std::vector<int32_t> depths(64000);
  for (int n = 1; n <= 90; ++n) {
    frame(*state);
    depths.assign(state->canvas.depth_buffer, state->canvas.depth_buffer + 64000);
    finish_frame(*state);  // the buffer is empty again, as the view finds it
    if (n != 1 && n != 45 && n != 90) continue;
    ASSERT_EQ(state->canvas.depth_buffer[32100], empty_depth);
    std::vector<vgafx::Rgb> picture = testkit::draw_view(kViews[2], *state);
    int covered = 0, wrong = 0;
    for (int p = 0; p < 64000; ++p) {
      covered += depths[p] != empty_depth;
      const vgafx::Rgb want = depth_colour(depths[p]), got = picture[p];
      wrong += got.red != want.red || got.green != want.green || got.blue != want.blue;
    }
    EXPECT_GT(covered, 3000) << n;
    EXPECT_EQ(wrong, 0) << "frame " << n << ": pixels whose colour is not their depth's";
    // The probe, across the blob and off it.
    for (int y = 40; y < 160; y += 7)
      for (int x = 60; x < 260; x += 13)
        ASSERT_EQ(kViews[2].probe(*state, x, y).value[0], depths[y * 320 + x]) << n << " " << x << "," << y;
  }
}

TEST(VolblobViews, LeaveEveryFrameAsItIs) {
  auto state = started();
  auto step = [](State& s) {
    frame(s);
    std::vector<uint8_t> picture(s.canvas.screen_buffer, s.canvas.screen_buffer + 64000);
    finish_frame(s);
    return picture;
  };
  EXPECT_EQ(testkit::first_frame_changed_by_views<State>(*state, kViews, 30, step), 0);
}

}  // namespace
