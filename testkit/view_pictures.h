// view_pictures.h - drawing a program's views in tests.
//
//   std::vector<vgafx::Rgb> rgb = draw_view(kViews[0], state);
//   EXPECT_TRUE(views_leave_frames_alone(...));   // see below
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "view.h"

namespace testkit {

template <class State>
std::vector<vgafx::Rgb> draw_view(const vgafx::View<State>& view, const State& state) {
  std::vector<vgafx::Rgb> rgb(static_cast<size_t>(view.width) * view.height);
  view.draw(state, {rgb.data(), view.width, view.height});
  return rgb;
}

inline bool same_pictures(const std::vector<vgafx::Rgb>& a, const std::vector<vgafx::Rgb>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(vgafx::Rgb)) == 0;
}

// Runs two copies of `state` for `frames` frames, drawing and probing every
// view of one of them after each frame, and returns the first frame (1, 2 ...)
// whose picture differs between the two, or 0. step(state) draws a frame and
// returns its picture as bytes.
template <class State, class Step>
int first_frame_changed_by_views(const State& state, std::span<const vgafx::View<State>> views, int frames, Step step) {
  auto plain = std::make_unique<State>(state);
  auto viewed = std::make_unique<State>(state);
  for (int n = 1; n <= frames; ++n) {
    std::vector<uint8_t> a = step(*plain);
    std::vector<uint8_t> b = step(*viewed);
    for (const auto& view : views) {
      draw_view(view, *viewed);
      view.probe(*viewed, view.width / 2, view.height / 2);
    }
    if (a != b) return n;
  }
  return 0;
}

}  // namespace testkit
