// lumaric's views between frames: the bins view counts what the frame's
// sorting put in each bin, the mesh view the facets it drew, and drawing
// them changes no frame.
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
