// Shading maps and frame composition.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

struct MapCase {
  const char* name;
  void (*compute)(State&);
  int centre, max_value;
};
// Both maps peak at the centre, so centre and max_value agree in each row.
const MapCase kMaps[] = {{"highlight", compute_highlight_map, 254, 254}, {"light", compute_light_map, 127, 127}};

TEST(ShadingMaps, MirrorSymmetricWithKnownCentreAndRim) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  auto at = [&](int row, int col) { return state.shade_map[row * 256 + col]; };
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.name);
    std::memset(state.shade_map, 0xCC, kBlockBytes);
    m.compute(state);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(255, 255), 0);
    EXPECT_EQ(at(127, 127), m.centre);
    EXPECT_EQ(at(128, 128), m.centre);
    int highest = 0;
    for (int i = 0; i < 256; ++i) {
      for (int j = 0; j < 256; ++j) {
        ASSERT_EQ(at(i, j), at(255 - i, j)) << i << "," << j;
        ASSERT_EQ(at(i, j), at(i, 255 - j)) << i << "," << j;
        ASSERT_EQ(at(i, j), at(255 - i, 255 - j)) << i << "," << j;
        highest = std::max<int>(highest, at(i, j));
      }
    }
    EXPECT_EQ(highest, m.max_value);
  }
}

TEST(ShadingMaps, HighlightIsOneAboveTheRampIndexOfTheNormalsAngle) {
  auto owned = lumtest::new_state();
  State& state = *owned;
  auto at = [&](int row, int col) { return state.shade_map[row * 256 + col]; };
  // Row 127 runs from the centre (normal at the viewer) out to the rim; along
  // it the highlight falls and reaches 0 where no unit normal lands.
  compute_highlight_map(state);
  for (int j = 1; j < 128; ++j) EXPECT_LE(at(127, j - 1), at(127, j)) << j;
  EXPECT_EQ(at(127, 0), 0);  // past the rim
  EXPECT_GE(at(127, 1), 1);  // on the rim the smallest values
  // The light map is the same angle on a 0..127 scale.
  static uint8_t highlight[65536];
  std::memcpy(highlight, state.shade_map, 65536);
  compute_light_map(state);
  for (int i = 0; i < 65536; i += 97) {
    if (highlight[i] == 0) {
      EXPECT_EQ(state.shade_map[i], 0);
    } else {
      EXPECT_NEAR(state.shade_map[i] * 255.0 / 128, highlight[i] - 1, 2.5) << i;
    }
  }
}

class CopyRect : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  void SetUp() override {
    for (int i = 0; i < 64000; ++i) state.backdrop[i] = static_cast<uint8_t>(1 + i % 200);
    std::memset(state.back_buffer, 0, kBlockBytes);
  }
  int copied_in_row(int y, int& first, int& last) {
    int n = 0;
    first = -1;
    last = -1;
    for (int x = 0; x < 320; ++x) {
      if (state.back_buffer[y * 320 + x] != 0) {
        if (first < 0) first = x;
        last = x;
        ++n;
      }
    }
    return n;
  }
};

TEST_F(CopyRect, ColumnsWidenToGroupsOfFour) {
  struct Case {
    UpdateRect rect;
    int first, last;
  } cases[] = {
      {{5, 20, 22, 8}, 4, 7},  // max_x 8 itself is not copied
      {{4, 20, 22, 9}, 4, 11},
      {{0, 20, 22, 319}, 0, 319},
      {{317, 20, 22, 317}, 316, 319},
  };
  for (const auto& c : cases) {
    std::memset(state.back_buffer, 0, 64000);
    copy_rect(state.backdrop, state.back_buffer, c.rect);
    int first, last;
    EXPECT_EQ(copied_in_row(21, first, last), c.last - c.first + 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(copied_in_row(19, first, last), 0);
    EXPECT_EQ(copied_in_row(22, first, last), c.last - c.first + 1);
    EXPECT_EQ(copied_in_row(23, first, last), 0);
    EXPECT_EQ(
        std::memcmp(state.back_buffer + 21 * 320 + c.first, state.backdrop + 21 * 320 + c.first, c.last - c.first + 1),
        0);
  }
}

TEST_F(CopyRect, EmptyAndOffScreenRectangles) {
  copy_rect(state.backdrop, state.back_buffer, kEmptyRect);
  int first, last;
  for (int y = 0; y < 200; ++y) ASSERT_EQ(copied_in_row(y, first, last), 0);
  // Partly off the screen: the part on it, nothing outside the buffer.
  std::memset(state.back_buffer + 64000, 0xAB, kBlockBytes - 64000);
  copy_rect(state.backdrop, state.back_buffer, UpdateRect{-50, -20, 250, 400});
  EXPECT_EQ(std::memcmp(state.back_buffer, state.backdrop, 64000), 0);
  for (std::size_t i = 64000; i < kBlockBytes; ++i) ASSERT_EQ(state.back_buffer[i], 0xAB);
  ScreenSpan span;
  EXPECT_FALSE(clip_rect(UpdateRect{330, 10, 20, 400}, span));
  EXPECT_FALSE(clip_rect(UpdateRect{10, 210, 300, 20}, span));
}

class RenderFrame : public ::testing::Test {
 protected:
  std::unique_ptr<State> owned = lumtest::new_state();
  State& state = *owned;
  // Started as the program starts, in the shaded look.
  void SetUp() override {
    state = std::move(*lumtest::started_state(lumtest::write_small_data_set(lumtest::ball_mesh(8, 12))));
    enter_look(state, kShadedLook);
  }
};

TEST_F(RenderFrame, LeavesTheUnionOfOldAndNewAreas) {
  render_frame(state);  // the first frame restores the whole screen
  UpdateRect first = state.current_rect;
  EXPECT_EQ(state.previous_rect.min_x, 0);
  EXPECT_EQ(state.previous_rect.max_x, 319);
  state.angle_a = static_cast<int16_t>(state.angle_a + 40);
  state.angle_b = static_cast<int16_t>(state.angle_b + 100);
  render_frame(state);
  UpdateRect second = state.current_rect;
  EXPECT_EQ(state.previous_rect.min_x, std::min(first.min_x, second.min_x));
  EXPECT_EQ(state.previous_rect.min_y, std::min(first.min_y, second.min_y));
  EXPECT_EQ(state.previous_rect.max_x, std::max(first.max_x, second.max_x));
  EXPECT_EQ(state.previous_rect.max_y, std::max(first.max_y, second.max_y));
  // Outside the new area the backdrop is back: the model of the first frame is erased.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= second.min_x && x <= second.max_x && y >= second.min_y && y <= second.max_y;
      if (!inside) {
        ASSERT_EQ(state.back_buffer[y * 320 + x], state.backdrop[y * 320 + x]) << x << "," << y;
      }
    }
  }
}

TEST_F(RenderFrame, StillModelRestoresAndPresentsTheSameArea) {
  render_frame(state);
  render_frame(state);
  UpdateRect a = state.previous_rect;
  static uint8_t first[64000];
  std::memcpy(first, state.back_buffer, 64000);
  render_frame(state);
  UpdateRect b = state.previous_rect;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&a, &state.current_rect, sizeof a), 0);
  EXPECT_EQ(std::memcmp(first, state.back_buffer, 64000), 0);
  // The model is drawn: some pixels inside differ from the backdrop.
  EXPECT_NE(std::memcmp(state.back_buffer, state.backdrop, 64000), 0);
}

// A State is the whole show: a copy taken between two frames draws the same
// frames as the original goes on to draw, through a change of look and the
// bumps, and drawing from the copy leaves the original's buffers alone.
TEST_F(RenderFrame, ACopyDrawsOnAsTheOriginal) {
  for (int n = 0; n < 20; ++n) frame(state);
  auto copy = std::make_unique<State>(state);
  auto advance = [](State& s, int n) {
    if (n == 10) s.bump_on = 1;
    if (n == 20) {
      s.bump_on = 0;
      enter_look(s, kTextureLook);
      render_frame(s);
    }
    frame(s);
  };
  std::vector<std::vector<uint8_t>> frames;
  std::vector<UpdateRect> rects;
  for (int n = 0; n < 30; ++n) {
    advance(state, n);
    frames.emplace_back(state.back_buffer + 0, state.back_buffer + 64000);
    rects.push_back(state.previous_rect);
  }
  for (int n = 0; n < 30; ++n) {
    advance(*copy, n);
    ASSERT_EQ(std::memcmp(copy->back_buffer, frames[n].data(), 64000), 0) << "frame " << 21 + n;
    ASSERT_EQ(std::memcmp(&copy->previous_rect, &rects[n], sizeof rects[n]), 0) << "frame " << 21 + n;
  }
  EXPECT_EQ(std::memcmp(state.back_buffer, frames.back().data(), 64000), 0);
  EXPECT_NE(frames[0], frames[29]);
}

}  // namespace
