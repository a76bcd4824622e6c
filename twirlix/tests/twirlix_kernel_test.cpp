// twirlix_kernel_test.cpp - the fast frame kernels against the straightforward
// reference: every angle of the turn over several texture sets must give the
// same buffer, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testkit.h"
#include "twirlix.h"
#include "twirlix_reference.h"

using namespace twirlix;

namespace {

struct TextureSet {
  const char* name;
  void (*fill)(State& state);
};

uint32_t lcg(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

void fill_generated(State& state) { ASSERT_EQ(start(state, testkit::data_set("twirlix")).load, TextureLoad::Ok); }

void fill_random(State& state) {
  uint32_t seed = 99;
  for (int i = 0; i < kTextureTexels; ++i) state.texture_a[i] = lcg(seed) >> 8;
  for (int i = 0; i < kTextureTexels; ++i) state.texture_b[i] = lcg(seed) >> 8;
}

// Full 32-bit values, as no file can give: the kernels must still agree
// (the blend's shift brings the top byte into play).
void fill_random_full_words(State& state) {
  uint32_t seed = 7;
  for (int i = 0; i < kTextureTexels; ++i) state.texture_a[i] = lcg(seed);
  for (int i = 0; i < kTextureTexels; ++i) state.texture_b[i] = lcg(seed);
}

// Each texel names itself, so a wrong index anywhere shows.
void fill_index(State& state) {
  for (int i = 0; i < kTextureTexels; ++i) {
    state.texture_a[i] = static_cast<uint32_t>(i) << 2;
    state.texture_b[i] = static_cast<uint32_t>(kTextureTexels - 1 - i) << 8;
  }
}

const TextureSet kSets[] = {
    {"generated data set", fill_generated},
    {"random texels", fill_random},
    {"random 32-bit words", fill_random_full_words},
    {"index texels", fill_index},
};

TEST(TwirlixKernels, FastAndScalarFramesEqualTheReferenceAtEveryAngle) {
  auto state = std::make_unique<State>();
  build_trig_tables(*state);
  std::vector<uint32_t> expected(kFramePixels), fast(kFramePixels), scalar(kFramePixels);
  for (const TextureSet& set : kSets) {
    set.fill(*state);
    for (int angle = 0; angle < kAngles; ++angle) {
      SCOPED_TRACE(testing::Message() << set.name << ", angle " << angle
                                      << (frame_uses_avx2() ? " (AVX2)" : " (no AVX2)"));
      twirlix_reference::draw_frame(*state, expected.data(), angle);
      std::memset(fast.data(), 0xA5, fast.size() * 4);
      std::memset(scalar.data(), 0x5A, scalar.size() * 4);
      draw_frame(*state, {fast.data(), kFrameWidth}, angle);
      draw_frame_scalar(*state, {scalar.data(), kFrameWidth}, angle);
      ASSERT_TRUE(fast == expected);
      ASSERT_TRUE(scalar == expected);
    }
  }
}

}  // namespace
