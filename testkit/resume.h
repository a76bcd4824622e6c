// resume.h - whether a core's State carries the whole of a run: a copy taken
// at frame N must draw on exactly as the run it was copied from.
//
//   auto state = std::make_unique<flatblob::State>();
//   flatblob::start(*state);
//   EXPECT_EQ(testkit::first_frame_a_copy_draws_otherwise(*state, 40, 30, [&](flatblob::State& s) {
//     flatblob::frame(s, {image, 320});
//     return std::vector<uint8_t>(image, image + 64000);
//   }), 0);
//
// The original runs on past the copy before the copy draws, so state kept
// anywhere but in the State (or shared between a State and its copy) shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace testkit {

// Draws `at` frames on state and copies it; draws `after` more frames on the
// original, keeping what draw returns for each, then `after` frames on the
// copy. Returns the number (at + 1, at + 2, ...) of the first frame the copy
// draws otherwise, or 0 when every frame agrees.
template <class State, class DrawFrame>
int first_frame_a_copy_draws_otherwise(State& state, int at, int after, DrawFrame draw) {
  for (int i = 0; i < at; ++i) draw(state);
  auto copy = std::make_unique<State>(state);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < after; ++i) frames.push_back(draw(state));
  for (int i = 0; i < after; ++i)
    if (draw(*copy) != frames[i]) return at + 1 + i;
  return 0;
}

}  // namespace testkit
