// lumaric's views between frames: the bins view counts what the frame's
// sorting put in each bin, the mesh view the facets it drew, the shading view
// the shade map coordinates the frame's filler read at each pixel, and
// drawing them changes no frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_frame.h"
#include "lumaric_transform.h"
#include "lumaric_views.h"
#include "view_pictures.h"

using namespace lumaric;

namespace {

std::unique_ptr<State> shaded_ball() {
  auto state = lumtest::started_state(lumtest::write_small_data_set(lumtest::ball_mesh(8, 12)));
  enter_look(*state, kShadedLook);
  render_frame(*state);
  return state;
}

TEST(LumaricViews, ShowTheFrameJustDrawn) {
  auto state = shaded_ball();
  auto copy = std::make_unique<State>();
  for (int n = 1; n <= 60; ++n) {
    frame(*state);
    if (n != 1 && n != 33 && n != 60) continue;
    // The frame's own sorting, on a copy that stops before drawing.
    *copy = *state;
    sort_into_bins(*copy);
    int sorted = 0;
    for (int bin = 0; bin < kBinCount; ++bin) {
      const vgafx::Reading r = kViews[1].probe(*state, bin * 4 + 2, 100);
      ASSERT_EQ(r.value[0], bin);
      ASSERT_EQ(r.value[1], copy->bin_counts[bin]) << n << " bin " << bin;
      sorted += copy->bin_counts[bin];
    }
    EXPECT_GT(sorted, 20) << n;
    EXPECT_EQ(kViews[0].probe(*state, 0, 0).value[0], sorted) << n << ": every facing facet lands in a bin";
    // Each facing facet's corners are on the mesh view, where the frame drew.
    std::vector<vgafx::Rgb> mesh = testkit::draw_view(kViews[0], *state);
    for (int f = 0; f < state->facet_count; ++f) {
      const ScreenVertex& a = state->screen_vertices[state->facets[f].a];
      if (a.x < 0 || a.x >= 320 || a.y < 0 || a.y >= 200) continue;
      ASSERT_NE(mesh[a.y * 320 + a.x].red, 0) << n << " facet " << f;
    }
  }
}

// The frame's own filler, run again on a copy of the State whose shade map
// holds at each place 1 + its row (or its column) and whose picture starts
// black: afterwards each pixel of the model holds where the filler read the
// map there, and every other pixel is 0.
std::vector<uint8_t> read_places(const State& state, bool rows) {
  auto copy = std::make_unique<State>(state);
  copy->look = kShadedLook;
  copy->bump_on = 0;
  copy->bin_range_hook = nullptr;
  for (int i = 0; i < 65536; ++i) copy->shade_map[i] = static_cast<uint8_t>(1 + (rows ? i >> 8 : i & 0xFF));
  std::memset(copy->back_buffer, 0, 64000);
  sort_into_bins(*copy);
  draw_bins(*copy);
  const uint8_t* picture = copy->back_buffer;
  return std::vector<uint8_t>(picture, picture + 64000);
}

// A small ball inside a large one: the frame draws the inner ball's facing
// facets first and covers them with the outer ball's, so a pixel of both
// shows the outer one only if the bins are walked far to near.
std::unique_ptr<State> ball_in_ball() {
  lumtest::MeshFiles mesh = lumtest::ball_mesh(8, 12), inner = lumtest::ball_mesh(6, 10, 7000);
  const auto first = static_cast<uint16_t>(mesh.vertices.size());
  mesh.vertices.insert(mesh.vertices.end(), inner.vertices.begin(), inner.vertices.end());
  mesh.normals.insert(mesh.normals.end(), inner.normals.begin(), inner.normals.end());
  mesh.tex_coords.insert(mesh.tex_coords.end(), inner.tex_coords.begin(), inner.tex_coords.end());
  for (auto f : inner.facets)
    mesh.facets.push_back({uint16_t(f[0] + first), uint16_t(f[1] + first), uint16_t(f[2] + first)});
  auto state = lumtest::started_state(lumtest::write_small_data_set(mesh));
  enter_look(*state, kShadedLook);
  render_frame(*state);
  return state;
}

TEST(LumaricViews, ShadingIsWhereTheFrameReadTheShadeMap) {
  auto state = ball_in_ball();
  for (int n = 1; n <= 50; ++n) {
    frame(*state);
    if (n != 1 && n != 25 && n != 50) continue;
    const std::vector<uint8_t> rows = read_places(*state, true), cols = read_places(*state, false);
    const std::vector<vgafx::Rgb> view = testkit::draw_view(kViews[2], *state);
    int model = 0, wrong = 0;
    for (int p = 0; p < 64000; ++p) {
      const vgafx::Rgb v = view[p];
      const bool on_model = v.blue != 0;
      model += on_model;
      if (!on_model) wrong += rows[p] != 0 || v.red != 0 || v.green != 0;
      else wrong += uint8_t(v.red + 1) != rows[p] || uint8_t(v.green + 1) != cols[p] || v.blue != kShadingBlue;
    }
    EXPECT_GT(model, 2000) << n;
    EXPECT_EQ(wrong, 0) << "frame " << n << ": pixels whose shading is not where the frame read the map";
    for (int y = 30; y < 170; y += 9)
      for (int x = 40; x < 280; x += 11) {
        const vgafx::Reading r = kViews[2].probe(*state, x, y);
        const vgafx::Rgb v = view[y * 320 + x];
        ASSERT_EQ(r.value[0], v.blue ? v.red : -1) << n << " " << x << "," << y;
        ASSERT_EQ(r.value[1], v.blue ? v.green : -1) << n << " " << x << "," << y;
      }
  }
}

TEST(LumaricViews, LeaveEveryFrameAsItIs) {
  auto state = shaded_ball();
  auto step = [](State& s) {
    frame(s);
    const uint8_t* picture = s.back_buffer;
    return std::vector<uint8_t>(picture, picture + 64000);
  };
  EXPECT_EQ(testkit::first_frame_changed_by_views<State>(*state, kViews, 40, step), 0);
}

}  // namespace
