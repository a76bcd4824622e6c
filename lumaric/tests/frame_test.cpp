// Shading maps and frame composition.
#include <gtest/gtest.h>

#include <cstring>

#include "lumaric_data.h"
#include "lumaric_fixture.h"
#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"

using namespace lumaric;

namespace {

// Checks the two shading maps and the composition of frames, all through global buffers that
// ensure_blocks provides. Both map functions write to the same shade_map, so the tests read one
// result, or save it, before computing the next. The rectangle tests mark the backdrop and look
// for the marks in back_buffer. The frame tests load a small ball and compare the pixels and the
// two rectangles that render_frame leaves from call to call.
uint8_t at(int row, int col) { return shade_map[row * 256 + col]; }

struct MapCase {
  const char* name;
  void (*compute)();
  int centre, max_value;
};
// Both maps peak at the centre, so centre and max_value agree in each row.
const MapCase kMaps[] = {{"highlight", compute_highlight_map, 254, 254}, {"light", compute_light_map, 127, 127}};

TEST(ShadingMaps, MirrorSymmetricWithKnownCentreAndRim) {
  lumtest::ensure_blocks();
  for (const auto& m : kMaps) {
    SCOPED_TRACE(m.name);
    // 0xCC is 204, so a corner that compute leaves unwritten fails the zero checks below.
    std::memset(shade_map, 0xCC, kBlockBytes);
    m.compute();
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(255, 255), 0);
    // With 256 cells there is no single middle one: 127 and 128 mirror each other, as 255 - 127 =
    // 128.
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
  // Row 127 runs from the centre (normal at the viewer) out to the rim; along
  // it the highlight falls and reaches 0 where no unit normal lands.
  lumtest::ensure_blocks();
  compute_highlight_map();
  for (int j = 1; j < 128; ++j) EXPECT_LE(at(127, j - 1), at(127, j)) << j;
  EXPECT_EQ(at(127, 0), 0);  // past the rim
  EXPECT_GE(at(127, 1), 1);  // on the rim the smallest values
  // The light map is the same angle on a 0..127 scale.
  static uint8_t highlight[65536];
  // compute_light_map overwrites shade_map, so the highlight values must be saved first.
  std::memcpy(highlight, shade_map, 65536);
  compute_light_map();
  // The step 97 is odd, so the samples drift across the columns instead of staying in a few.
  for (int i = 0; i < 65536; i += 97) {
    if (highlight[i] == 0) {
      EXPECT_EQ(shade_map[i], 0);
    } else {
      // At the centre 127 * 255 / 128 is about 253, and 254 - 1 is 253. One light step is worth
      // about 2 highlight steps, hence the tolerance.
      EXPECT_NEAR(shade_map[i] * 255.0 / 128, highlight[i] - 1, 2.5) << i;
    }
  }
}

class CopyRect : public ::testing::Test {
 protected:
  void SetUp() override {
    lumtest::ensure_blocks();
    // The values run from 1 to 200 and are never 0, so any nonzero byte in back_buffer was copied.
    for (int i = 0; i < 64000; ++i) backdrop[i] = static_cast<uint8_t>(1 + i % 200);
    std::memset(back_buffer, 0, kBlockBytes);
  }
  // Returns the number of copied pixels; first and last stay -1 in an untouched row. A count equal
  // to last - first + 1 shows that there is no gap.
  static int copied_in_row(int y, int& first, int& last) {
    int n = 0;
    first = -1;
    last = -1;
    for (int x = 0; x < 320; ++x) {
      if (back_buffer[y * 320 + x] != 0) {
        if (first < 0) first = x;
        last = x;
        ++n;
      }
    }
    return n;
  }
};

TEST_F(CopyRect, ColumnsWidenToGroupsOfFour) {
  // The rectangles list min_x, min_y, max_y, max_x. The left edge rounds down to a multiple of
  // four and max_x rounds up to an exclusive end: 5 to 9 would give columns 4 to 11.
  struct Case {
    UpdateRect rect;
    int first, last;
  } cases[] = {
      {{5, 20, 22, 8}, 4, 7},      // max_x 8 itself is not copied
      {{4, 20, 22, 9}, 4, 11},
      {{0, 20, 22, 319}, 0, 319},
      {{317, 20, 22, 317}, 316, 319},
  };
  for (const auto& c : cases) {
    std::memset(back_buffer, 0, 64000);
    copy_rect(backdrop, back_buffer, c.rect);
    int first, last;
    EXPECT_EQ(copied_in_row(21, first, last), c.last - c.first + 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(copied_in_row(19, first, last), 0);
    // Row 22 is max_y and is copied, so rows include their upper limit although columns do not.
    EXPECT_EQ(copied_in_row(22, first, last), c.last - c.first + 1);
    EXPECT_EQ(copied_in_row(23, first, last), 0);
    EXPECT_EQ(std::memcmp(back_buffer + 21 * 320 + c.first, backdrop + 21 * 320 + c.first, c.last - c.first + 1), 0);
  }
}

TEST_F(CopyRect, EmptyAndOffScreenRectangles) {
  copy_rect(backdrop, back_buffer, kEmptyRect);
  int first, last;
  for (int y = 0; y < 200; ++y) ASSERT_EQ(copied_in_row(y, first, last), 0);
  // Partly off the screen: the part on it, nothing outside the buffer.
  std::memset(back_buffer + 64000, 0xAB, kBlockBytes - 64000);
  // Clipped to the screen, this rectangle covers all 320 x 200 pixels, so the result must equal
  // the full backdrop.
  copy_rect(backdrop, back_buffer, UpdateRect{-50, -20, 250, 400});
  EXPECT_EQ(std::memcmp(back_buffer, backdrop, 64000), 0);
  for (std::size_t i = 64000; i < kBlockBytes; ++i) ASSERT_EQ(back_buffer[i], 0xAB);
  ScreenSpan span;
  // One rectangle lies right of column 319, the other below row 199.
  EXPECT_FALSE(clip_rect(UpdateRect{330, 10, 20, 400}, span));
  EXPECT_FALSE(clip_rect(UpdateRect{10, 210, 300, 20}, span));
}

class RenderFrame : public ::testing::Test {
 protected:
  // The globals outlive each test, so the mesh, pose and rectangles are all set again here.
  // Whole-screen rectangles make the first union cover everything, wherever the ball lands.
  void SetUp() override {
    lumtest::ensure_blocks();
    clear_mesh();
    auto dir = lumtest::write_small_data_set(lumtest::ball_mesh(8, 12));
    lumtest::enter_folder(dir);
    load_mesh();
    load_backdrop();
    build_asin_table();
    compute_highlight_map();
    copy_screen(backdrop, back_buffer);
    look = 0;
    bump_on = 0;
    view_distance = 200;
    angle_a = 127;
    angle_b = 20;
    current_rect = kWholeScreen;
    previous_rect = kWholeScreen;
  }
};

TEST_F(RenderFrame, LeavesTheUnionOfOldAndNewAreas) {
  render_frame();  // the first frame restores the whole screen
  // The next render_frame replaces current_rect, so the first area is copied now.
  UpdateRect first = current_rect;
  EXPECT_EQ(previous_rect.min_x, 0);
  EXPECT_EQ(previous_rect.max_x, 319);
  angle_a = static_cast<int16_t>(angle_a + 40);
  angle_b = static_cast<int16_t>(angle_b + 100);
  render_frame();
  UpdateRect second = current_rect;
  EXPECT_EQ(previous_rect.min_x, std::min(first.min_x, second.min_x));
  EXPECT_EQ(previous_rect.min_y, std::min(first.min_y, second.min_y));
  EXPECT_EQ(previous_rect.max_x, std::max(first.max_x, second.max_x));
  EXPECT_EQ(previous_rect.max_y, std::max(first.max_y, second.max_y));
  // Outside the new area the backdrop is back: the model of the first frame is erased.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= second.min_x && x <= second.max_x && y >= second.min_y && y <= second.max_y;
      if (!inside) {
        ASSERT_EQ(back_buffer[y * 320 + x], backdrop[y * 320 + x]) << x << "," << y;
      }
    }
  }
}

TEST_F(RenderFrame, StillModelRestoresAndPresentsTheSameArea) {
  render_frame();
  // The first frame's union is still the whole screen; only from the second on does it shrink to
  // the model's area.
  render_frame();
  UpdateRect a = previous_rect;
  static uint8_t first[64000];
  std::memcpy(first, back_buffer, 64000);
  render_frame();
  UpdateRect b = previous_rect;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&a, &current_rect, sizeof a), 0);
  EXPECT_EQ(std::memcmp(first, back_buffer, 64000), 0);
  // The model is drawn: some pixels inside differ from the backdrop.
  EXPECT_NE(std::memcmp(back_buffer, backdrop, 64000), 0);
}

}  // namespace
