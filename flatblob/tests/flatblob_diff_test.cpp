// The fast field kernel against the straightforward reference: the same
// blocks, bit for bit, over every angle of the motion and over placements
// that put ball centres on, near and between lattice points.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "flatblob.h"
#include "flatblob_reference.h"

namespace {

std::vector<uint8_t> blocks_of(void (*kernel)(flatblob::State&), flatblob::State& state) {
  flatblob::clear_buffers(state);
  kernel(state);
  return std::vector<uint8_t>(state.draw_buffer, state.draw_buffer + 64000);
}

std::unique_ptr<flatblob::State> started() {
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  return state;
}

TEST(FastField, MatchesTheReferenceOverAWholeTurn) {
  auto state = started();
  for (int frame = 0; frame < 120; ++frame) {
    ASSERT_EQ(blocks_of(flatblob::evaluate_field_and_blocks, *state),
              blocks_of(flatblob_reference::evaluate_field_and_blocks, *state))
        << "angle " << state->animation_angle;
    flatblob::advance_motion(*state);
  }
}

TEST(FastField, MatchesTheReferenceForRandomPlacementsAndStrengths) {
  std::mt19937 rng(1997);
  std::uniform_real_distribution<float> x(-40, 360), y(-40, 240), s(1, 5000);
  auto state = started();
  for (int trial = 0; trial < 200; ++trial) {
    for (auto& b : state->blobs) {
      b.x = x(rng);
      b.y = y(rng);
      b.strength = s(rng);
      if (trial % 4 == 0) {  // exactly on a lattice point: an infinite field
        b.x = 2.0f * static_cast<int>(b.x / 2);
        b.y = 2.0f * static_cast<int>(b.y / 2);
      }
    }
    ASSERT_EQ(blocks_of(flatblob::evaluate_field_and_blocks, *state),
              blocks_of(flatblob_reference::evaluate_field_and_blocks, *state))
        << "trial " << trial;
  }
}

// Points whose field sits right at the threshold decide between the two
// paths: one ball of strength d^2 at distance d gives exactly 1 (unpainted),
// and slightly more strength paints.
TEST(FastField, MatchesTheReferenceAtTheThreshold) {
  auto state = started();
  for (float strength : {400.0f, 400.00003f, 399.99997f, 900.0f, 900.0001f}) {
    state->blobs[0] = {100.0f, 100.0f, strength};
    state->blobs[1] = {100.0f, 100.0f, 0.0f};
    state->blobs[2] = {100.0f, 100.0f, 0.0f};
    ASSERT_EQ(blocks_of(flatblob::evaluate_field_and_blocks, *state),
              blocks_of(flatblob_reference::evaluate_field_and_blocks, *state))
        << strength;
  }
}

}  // namespace
