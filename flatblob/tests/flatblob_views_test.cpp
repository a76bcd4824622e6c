// flatblob's views between frames: the field view reads the sums that painted
// the frame just drawn, the blocks view the blocks its picture was smoothed
// from, and drawing them changes no frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "flatblob.h"
#include "flatblob_views.h"
#include "view_pictures.h"

namespace {

using flatblob::kViews;

// Runs the given number of frames and returns the state as it stands between frames. drawn
// receives the balls behind the last picture; with frames at 0 it would stay unset.
std::unique_ptr<flatblob::State> after_frames(int frames, std::vector<uint8_t>& image, flatblob::Blob (&drawn)[3]) {
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  image.assign(64000, 0);
  for (int n = 0; n < frames; ++n) {
    // Copied before the call because frame() ends by moving the balls: afterwards state->blobs
    // holds the next frame's places, while field_grid still holds the sums of these.
    std::copy(std::begin(state->blobs), std::end(state->blobs), drawn);
    flatblob::frame(*state, {image.data(), 320});
  }
  return state;
}

// The field of the balls at a point, in double: close to the program's sum.
double field_of(const flatblob::Blob (&blobs)[3], int x, int y) {
  double sum = 0;
  // At a ball's exact centre the divisor is 0 and a positive strength gives infinity, which the
  // caller tests for separately.
  for (const flatblob::Blob& b : blobs) sum += b.strength / ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y));
  return sum;
}

TEST(Views, ShowTheFrameJustDrawn) {
  // Frame 1 has all balls on the lattice point (0, 0), which exercises the infinite case; frame
  // 120 is the last of a turn, drawn at 357 degrees.
  for (int frames : {1, 2, 37, 120}) {
    std::vector<uint8_t> image;
    flatblob::Blob drawn[3];
    auto state = after_frames(frames, image, drawn);
    int painted = 0;
    for (int y = 0; y < 200; y += 2)
      for (int x = 0; x < 320; x += 2) {
        double sum = field_of(drawn, x, y);
        // Probing the odd corner of the block checks that the view leads every pixel back to its
        // even lattice point.
        double field = kViews[0].probe(*state, x + 1, y + 1).value[0];
        double index = kViews[1].probe(*state, x + 1, y + 1).value[0];
        if (std::isinf(sum)) {
          ASSERT_TRUE(std::isinf(field)) << frames << " " << x << "," << y;
        } else if (sum > 1.001) {
          // Sums from 0.999 to 1.001 fall in neither branch, since float rounding may put them on
          // either side of the painting threshold.
          ++painted;
          ASSERT_NEAR(field, sum, 1e-4 * sum) << frames << " " << x << "," << y;
          // The index is 20 times the field, truncated, so a field just above 1 already gives 20.
          ASSERT_GE(index, 20) << frames << " " << x << "," << y;
        } else if (sum < 0.999) {
          // Only an upper bound is checked here, because a point that no ball could lift to 1 may
          // hold 0 instead of its sum.
          ASSERT_LT(field, 1.0) << frames << " " << x << "," << y;
          ASSERT_EQ(index, 0) << frames << " " << x << "," << y;
        }
      }
    EXPECT_GT(painted, 50) << frames;
    // The frame's picture is the four-tap average of the blocks the view reads.
    for (int i = 0; i < 63680; i += 97) {
      // Turns a linear offset into a probe position. The loop stops at 63680, the start of row
      // 199, so the farthest tap is 63679 + 320 = 63999, the last pixel. The stride of 97 shares
      // no factor with 320, so the samples drift across the columns.
      auto at = [&](int k) { return static_cast<int>(kViews[1].probe(*state, k % 320, k / 320).value[0]); };
      ASSERT_EQ(image[i], (at(i) + at(i + 1) + at(i + 319) + at(i + 320)) / 4) << frames << " " << i;
    }
  }
}

TEST(Views, PicturesAreWhatTheProbesRead) {
  std::vector<uint8_t> image;
  flatblob::Blob drawn[3];
  auto state = after_frames(50, image, drawn);
  std::vector<vgafx::Rgb> field = testkit::draw_view(kViews[0], *state);
  std::vector<vgafx::Rgb> blocks = testkit::draw_view(kViews[1], *state);
  // Odd strides reach both even and odd coordinates, and so all four pixels of a block.
  for (int y = 0; y < 200; y += 3)
    for (int x = 0; x < 320; x += 5) {
      vgafx::Rgb want = vgafx::heat(kViews[0].probe(*state, x, y).value[0] / flatblob::kFieldForWhite);
      vgafx::Rgb got = field[y * 320 + x];
      ASSERT_EQ(got.red, want.red) << x << "," << y;
      ASSERT_EQ(got.green, want.green) << x << "," << y;
      ASSERT_EQ(got.blue, want.blue) << x << "," << y;
      int r, g, b;
      flatblob::palette_entry(static_cast<int>(kViews[1].probe(*state, x, y).value[0]), &r, &g, &b);
      ASSERT_EQ(blocks[y * 320 + x].blue, b * 255 / 63) << x << "," << y;
    }
}

TEST(Views, LeaveEveryFrameAsItIs) {
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  auto step = [](flatblob::State& s) {
    // A new zeroed image for every frame keeps row 199, which frame() leaves alone, from carrying
    // anything over between frames.
    std::vector<uint8_t> image(64000);
    flatblob::frame(s, {image.data(), 320});
    return image;
  };
  // 130 frames go past the 120 of a whole turn, so the angle's return to 0 is covered too.
  EXPECT_EQ(testkit::first_frame_changed_by_views<flatblob::State>(*state, kViews, 130, step), 0);
}

}  // namespace
