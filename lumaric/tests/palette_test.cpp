// Palettes and median cut: the ramps, the shaded texture colours, the cut.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_palette.h"

using namespace lumaric;

namespace {

struct DacCase {
  int index;
  int red, green, blue;
};

TEST(RampPalette, KnownEntries) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  build_ramp_palette(state);
  const DacCase cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {128, 7, 17, 31}, {255, 58, 63, 63}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(state.ramp_palette[c.index * 3 + 0], c.red);
    EXPECT_EQ(state.ramp_palette[c.index * 3 + 1], c.green);
    EXPECT_EQ(state.ramp_palette[c.index * 3 + 2], c.blue);
  }
}

TEST(RampPalette, BrightensTowardsTheTopAndBlueLeads) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  build_ramp_palette(state);
  for (int n = 2; n < 256; ++n) {
    for (int k = 0; k < 3; ++k) EXPECT_GE(state.ramp_palette[n * 3 + k], state.ramp_palette[(n - 1) * 3 + k]) << n;
    EXPECT_GE(state.ramp_palette[n * 3 + 2], state.ramp_palette[n * 3 + 1]) << n;
    EXPECT_GE(state.ramp_palette[n * 3 + 1], state.ramp_palette[n * 3 + 0]) << n;
  }
}

TEST(GreyRamp, QuarterOfTheIndexAndOverwritesTheRamp) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  build_ramp_palette(state);
  build_grey_ramp(state);
  const DacCase cases[] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {4, 1, 1, 1}, {130, 32, 32, 32}, {255, 63, 63, 63}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(state.ramp_palette[c.index * 3 + 0], c.red);
    EXPECT_EQ(state.ramp_palette[c.index * 3 + 1], c.green);
    EXPECT_EQ(state.ramp_palette[c.index * 3 + 2], c.blue);
  }
}

TEST(ShadeCurve, HighlightOnlyInsideFortyFiveDegreesAndClamped) {
  // Weight 0: only the highlight term, 0.83 * 0.9 at theta 0, none past 45 degrees.
  EXPECT_FLOAT_EQ(shade_curve(0.0f, 1.0f, 0.83f, 0.0f, 0.0f, 75), static_cast<float>(0.83 * 0.9f));
  EXPECT_EQ(shade_curve(0.0f, 1.0f, 0.83f, 0.0f, 0.80f, 75), 0.0f);
  // Weight 1 at theta 0 would be 0.83 * 1.9: clamped to 1.
  EXPECT_EQ(shade_curve(1.0f, 1.0f, 0.83f, 0.0f, 0.0f, 75), 1.0f);
  // A negative weight is clamped to 0.
  EXPECT_EQ(shade_curve(-1.0f, 0.0f, 0.83f, 0.0f, 1.0f, 75), 0.0f);
}

class ColourSamples : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  void SetUp() override { std::memset(state.texture_palette, 0, sizeof state.texture_palette); }
  const uint8_t* sample(int colour, int level) { return state.colour_samples[colour * kLightLevels + level]; }
};

TEST_F(ColourSamples, BlackColourKeepsOnlyTheHighlight) {
  build_colour_samples(state);
  struct Case {
    int level, value;
  } cases[] = {{127, 47}, {126, 46}, {100, 0}, {50, 0}, {0, 0}};
  for (const auto& c : cases) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sample(0, c.level)[k], c.value) << "level " << c.level;
  }
  // The highlight is the same for every colour, so it is never darker than black's.
  for (int l = 0; l < kLightLevels; ++l) EXPECT_EQ(sample(5, l)[0], sample(0, l)[0]);
}

TEST_F(ColourSamples, ComponentsAreScaledByOnePointTwoAndLimited) {
  // 53 * 1.2 = 63.6 and 63 * 1.2 = 75.6 both become 63; 52 * 1.2 = 62.4 becomes 62.
  state.texture_palette[3 * 3 + 0] = 63;
  state.texture_palette[3 * 3 + 1] = 53;
  state.texture_palette[3 * 3 + 2] = 52;
  build_colour_samples(state);
  bool blue_differs = false;
  for (int l = 0; l < kLightLevels; ++l) {
    EXPECT_EQ(sample(3, l)[0], sample(3, l)[1]) << l;
    blue_differs |= sample(3, l)[2] != sample(3, l)[0];
    float theta = static_cast<float>((127 - l) / 128.0 * M_PI / 2);
    int expected_blue = static_cast<int>(63.0 * shade_curve(62.0f / 63.0f, 1.0f, 0.83f, 0.0f, theta, 75));
    EXPECT_EQ(sample(3, l)[2], expected_blue) << l;
  }
  EXPECT_TRUE(blue_differs);
  // At the middle level a full component gives 63 * 0.83 * cos(63/128 * 90 degrees) = 37.
  EXPECT_EQ(sample(3, 64)[0], 37);
}

// ---- median cut ---------------------------------------------------------------

void fill_samples(State& state, const uint8_t colour[3]) {
  for (auto& s : state.colour_samples) std::memcpy(s, colour, 3);
}

TEST(MedianCut, SplitOfSamplesSharingTheAxisValueIsOneAbove) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  const uint8_t colour[3] = {10, 20, 30};
  fill_samples(state, colour);
  state.colour_samples[7][0] = 12;  // a second red value, so red is not shared
  ColourBox box{{0, 0, 0}, {64, 64, 64}};
  EXPECT_EQ(split_box(state, box, 2), 31);  // all blue values are 30
  EXPECT_EQ(split_box(state, box, 0), 11);  // median red is 10
  ColourBox none{{40, 40, 40}, {41, 41, 41}};
  EXPECT_EQ(split_box(state, none, 1), 1);  // no sample inside
}

// Half the samples at one value and half at another: the median is the last
// value of the lower half, so the lower box takes exactly that half.
TEST(MedianCut, AnEvenSplitEndsJustAboveTheLowerHalf) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  const uint8_t colour[3] = {10, 20, 30};
  fill_samples(state, colour);
  for (int s = 0; s < kColourSamples / 2; ++s) state.colour_samples[s][1] = 40;
  ColourBox box{{0, 0, 0}, {64, 64, 64}};
  EXPECT_EQ(split_box(state, box, 1), 21);
  state.colour_samples[0][1] = 20;  // one more in the lower half
  EXPECT_EQ(split_box(state, box, 1), 21);
  state.colour_samples[0][1] = 40;
  state.colour_samples[kColourSamples - 1][1] = 40;  // one fewer
  EXPECT_EQ(split_box(state, box, 1), 41);
}

TEST(MedianCut, ShrinkTightensAndExchangesAnEmptyBox) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  const uint8_t colour[3] = {10, 20, 30};
  fill_samples(state, colour);
  state.colour_samples[0][1] = 25;
  ColourBox box{{0, 0, 0}, {64, 64, 64}};
  shrink_box(state, box);
  const uint8_t lower[3] = {10, 20, 30}, upper[3] = {11, 26, 31};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(box.lower[k], lower[k]);
    EXPECT_EQ(box.upper[k], upper[k]);
  }
  ColourBox empty{{40, 41, 42}, {50, 51, 52}};
  shrink_box(state, empty);
  const uint8_t exchanged_lower[3] = {50, 51, 52}, exchanged_upper[3] = {40, 41, 42};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(empty.lower[k], exchanged_lower[k]);
    EXPECT_EQ(empty.upper[k], exchanged_upper[k]);
  }
}

// Every sample (10, 20, 30), cut to depth 2 by hand:
//   root -> tight box A = (10,20,30)-(11,21,31), split on blue at 31;
//   A     -> leaf 0 = A (all samples), leaf 1 = the empty upper half, exchanged;
//   upper half E = (10,20,31)-(11,21,31) is empty: shrink exchanges it to
//     (11,21,31)-(10,20,31), blue is chosen (extent 0), split 1;
//   its lower half (11,21,31)-(10,20,1) is empty again and exchanges into the
//     real box (10,20,1)-(11,21,31): it holds every sample -> leaf 2, centre (10,20,16);
//   its upper half (11,21,1)-(10,20,31) exchanges into (10,20,31)-(11,21,1): leaf 3.
// The samples were placed in leaf 0 and are placed again in leaf 2.
TEST(MedianCut, ExchangedEmptyBoxCanTakeSamplesAlreadyPlaced) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  const uint8_t colour[3] = {10, 20, 30};
  fill_samples(state, colour);
  median_cut_box(state, ColourBox{{0, 0, 0}, {64, 64, 64}}, 2);
  EXPECT_EQ(cut_leaf_count(state), 4);
  const DacCase leaves[] = {{0, 10, 20, 30}, {1, 11, 21, 31}, {2, 10, 20, 16}, {3, 10, 20, 16}};
  for (const auto& leaf : leaves) {
    SCOPED_TRACE(leaf.index);
    EXPECT_EQ(state.cut_palette[leaf.index * 3 + 0], leaf.red);
    EXPECT_EQ(state.cut_palette[leaf.index * 3 + 1], leaf.green);
    EXPECT_EQ(state.cut_palette[leaf.index * 3 + 2], leaf.blue);
  }
  for (int s = 0; s < kColourSamples; ++s) ASSERT_EQ(state.colour_table[s], 2) << s;
}

TEST(MedianCut, FullDepthMakes256LeavesEvenForOneColour) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  const uint8_t colour[3] = {10, 20, 30};
  fill_samples(state, colour);
  median_cut(state);
  EXPECT_EQ(cut_leaf_count(state), 256);
  // Leaf 0 is the tight box of the one colour; the samples end in a later leaf.
  EXPECT_EQ(state.cut_palette[0], 10);
  EXPECT_EQ(state.cut_palette[1], 20);
  EXPECT_EQ(state.cut_palette[2], 30);
  EXPECT_NE(state.colour_table[0], 0);
  for (int s = 1; s < kColourSamples; ++s) ASSERT_EQ(state.colour_table[s], state.colour_table[0]);
}

class MedianCutOfATexture : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  void SetUp() override {
    auto pal = lumtest::texture_palette_file();
    std::memcpy(state.texture_palette, pal.data(), sizeof state.texture_palette);
    build_colour_samples(state);
    std::memset(state.colour_table, 0xEE, kColourSamples);
    median_cut(state);
  }
};

TEST_F(MedianCutOfATexture, EverySampleGetsAnEntryNearItsColour) {
  EXPECT_EQ(cut_leaf_count(state), 256);
  int total = 0, far = 0;
  for (int s = 0; s < kColourSamples; ++s) {
    int index = state.colour_table[s];
    int worst = 0;
    for (int k = 0; k < 3; ++k) {
      int error = std::abs(state.cut_palette[index * 3 + k] - state.colour_samples[s][k]);
      worst = std::max(worst, error);
      total += error;
    }
    far += worst > 8;
  }
  // 256 boxes over 4096 samples: near on average. A few hundred samples are
  // placed again by leaves made of exchanged empty boxes and lie far from
  // their entry; the cut keeps that, but most samples stay close.
  EXPECT_LT(total / (3.0 * kColourSamples), 3.0);
  EXPECT_LT(far, kColourSamples / 10);
  for (int i = 0; i < 768; ++i) EXPECT_LE(state.cut_palette[i], 63);
}

TEST_F(MedianCutOfATexture, IdenticalSamplesShareTheirIndex) {
  // The dark levels of every colour are black (0, 0, 0): one index for all.
  std::set<int> black_indices;
  for (int s = 0; s < kColourSamples; ++s) {
    const uint8_t* c = state.colour_samples[s];
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) black_indices.insert(state.colour_table[s]);
  }
  ASSERT_FALSE(black_indices.empty());
  EXPECT_EQ(black_indices.size(), 1u);
  for (int a = 0; a < kColourSamples; a += 7) {
    for (int b = a + 1; b < kColourSamples; ++b) {
      if (std::memcmp(state.colour_samples[a], state.colour_samples[b], 3) == 0) {
        ASSERT_EQ(state.colour_table[a], state.colour_table[b]) << a << " " << b;
      }
    }
  }
}

TEST_F(MedianCutOfATexture, RecolouredBackdropIsColourThirtyAtHalfTheBrightness) {
  for (int i = 0; i < 64000; ++i) state.backdrop[i] = static_cast<uint8_t>(i % 256);
  recolour_backdrop(state);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(state.backdrop[i], state.colour_table[30 * 128 + (i % 256) / 2]) << i;
}

}  // namespace
