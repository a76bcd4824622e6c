// twirlix's layer views between frames: every pixel of the frame just drawn
// is the blend of the two texels the views show there, and drawing the views
// changes no frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "twirlix.h"
#include "twirlix_views.h"
#include "view_pictures.h"

namespace {

using namespace twirlix;

// The seed is fixed, so each run tests the same texels, and it runs on from texture_a into
// texture_b so the two layers differ. The shift by 8 leaves the top byte 0, as in the 0x00RRGGBB
// texels of a loaded file.
std::unique_ptr<State> random_textures() {
  auto state = std::make_unique<State>();
  build_trig_tables(*state);
  uint32_t seed = 12345;
  for (int i = 0; i < kTextureTexels; ++i) state->texture_a[i] = (seed = seed * 1103515245u + 12345u) >> 8;
  for (int i = 0; i < kTextureTexels; ++i) state->texture_b[i] = (seed = seed * 1103515245u + 12345u) >> 8;
  return state;
}

// Each call moves the state's angle on by one and returns that frame as 256000 bytes.
std::vector<uint8_t> step(State& state) {
  std::vector<uint32_t> pixels(kFramePixels);
  frame(state, {pixels.data(), kFrameWidth});
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
  return std::vector<uint8_t>(bytes, bytes + 4 * kFramePixels);
}

TEST(LayerViews, BlendToTheFrameJustDrawn) {
  auto state = random_textures();
  std::vector<uint32_t> pixels(kFramePixels);
  for (int n = 1; n <= 360; ++n) {
    frame(*state, {pixels.data(), kFrameWidth});
    // Checks frames 1, 60, 119 and so on to 355, plus 90, where the sine peaks at 65536, and 360,
    // where the angle wraps to 0 and draw_frame fills with one colour.
    if (n % 59 != 1 && n != 90 && n != 360) continue;
    std::vector<vgafx::Rgb> first = testkit::draw_view(kViews[0], *state);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        auto a = static_cast<uint32_t>(kViews[0].probe(*state, x, y).value[2]);
        auto b = static_cast<uint32_t>(kViews[1].probe(*state, x, y).value[2]);
        ASSERT_EQ(pixels[y * kFrameWidth + x], blend_texels(a, b)) << n << " " << x << "," << y;
        const vgafx::Rgb& shown = first[y * kFrameWidth + x];
        // The blend drops the low two bits of each channel, so only this comparison covers all 24
        // bits of the first layer's texel.
        ASSERT_EQ((uint32_t{shown.red} << 16) | (uint32_t{shown.green} << 8) | shown.blue, a);
      }
  }
}

TEST(LayerViews, ReadTheTexelAtTheirCoordinates) {
  auto state = random_textures();
  // Set directly, with no frame drawn: the probes must work from the state alone.
  state->angle = 77;
  for (int y = 0; y < kFrameHeight; y += 9)
    for (int x = 0; x < kFrameWidth; x += 13) {
      vgafx::Reading a = kViews[0].probe(*state, x, y), b = kViews[1].probe(*state, x, y);
      ASSERT_EQ(a.count, 3);
      // The reading holds u, v and the texel, in that order.
      ASSERT_EQ(a.value[2], state->texture_a[static_cast<int>(a.value[1]) * 256 + static_cast<int>(a.value[0])]);
      ASSERT_EQ(b.value[2], state->texture_b[static_cast<int>(b.value[1]) * 256 + static_cast<int>(b.value[0])]);
    }
}

TEST(LayerViews, LeaveEveryFrameAsItIs) {
  auto state = random_textures();
  EXPECT_EQ(testkit::first_frame_changed_by_views<State>(*state, kViews, 40, step), 0);
}

}  // namespace
