// The bump programs' views between frames: each pixel the frame just drew is
// the shading rule applied to the height slopes and the light place the views
// read, and drawing the views changes no frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "bumpmap.h"
#include "bumpmap_views.h"
#include "view_pictures.h"

namespace {

using namespace bumpmap;

struct Program {
  const char* name;
  Setup setup;
};
// One entry for each branch of shade_from_views. TheFrameHasNoSlopes takes entry 1 by position.
const Program kPrograms[] = {
    {"phongbump", {90, Shading::light_map, nullptr, nullptr}},
    {"lightbump", {128, Shading::computed, nullptr, nullptr}},
};

// Random heights and light map, as a harness that brings its own.
void prepare_random(State& state, const Setup& setup) {
  ASSERT_EQ(prepare(state, setup, zeroed_block).code, 0);
  uint32_t seed = 99;
  // Bits 16 to 23 are taken because the low bits of such a generator repeat after short periods.
  // The fixed seed gives the same bytes on every run.
  auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  for (int i = 0; i < kScreenBytes; ++i) state.height_map.data()[i] = next();
  for (std::size_t i = 0; i < state.light_map.size(); ++i) state.light_map.data()[i] = next();
}

// The pixel at (x, y) by the program's rule, from what the views read there.
int shade_from_views(const State& state, int x, int y) {
  const vgafx::Reading slope = kViews[1].probe(state, x, y), light = kViews[2].probe(state, x, y);
  const int across = static_cast<int>(slope.value[0]), down = static_cast<int>(slope.value[1]);
  const int tx = x - static_cast<int>(light.value[0]), ty = y - 1 - static_cast<int>(light.value[1]);
  if (state.shading == Shading::light_map) {
    // The byte cast wraps at one end: a slope of 255 gives -128 + 127 = -1, which becomes 255,
    // while 0 gives 127 and -255 gives 254.
    const int u = tx + static_cast<uint8_t>((-across >> 1) + 127);
    const int v = ty + static_cast<uint8_t>((-down >> 1) + 127);
    // One test covers both coordinates: a negative value or one above 255 has a bit set outside
    // the low eight.
    return (u | v) & ~0xFF ? 0 : state.light_map.data()[(u << 8) | v];
  }
  // The peak, where both slopes equal the distances to the light, is 128 * 128 / 192 = 85. Both
  // factors are tested because two negative ones would give a positive product.
  const int a = 128 - std::abs(across - tx), b = 128 - std::abs(down - ty);
  return a > 0 && b > 0 ? a * b / 192 : 0;
}

TEST(BumpViews, ShowTheFrameJustDrawn) {
  for (const Program& program : kPrograms) {
    State state;
    prepare_random(state, program.setup);
    for (int n = 1; n <= 100; ++n) {
      frame(state, {state.output_picture.data(), kScreenWidth});
      // The other frames are still drawn, so the later checks see a state that has run on.
      if (n != 1 && n != 2 && n != 67 && n != 100) continue;
      int lit = 0;
      for (int y = kFirstInnerY; y <= kLastInnerY; ++y)
        for (int x = kFirstInnerX; x <= kLastInnerX; ++x) {
          const int shown = state.output_picture.data()[y * kScreenWidth + x];
          ASSERT_EQ(shown, shade_from_views(state, x, y)) << program.name << " " << n << " " << x << "," << y;
          lit += shown != 0;
          const vgafx::Reading h = kViews[0].probe(state, x, y);
          ASSERT_EQ(h.value[0], state.height_map.data()[y * kScreenWidth + x]);
          ASSERT_EQ(h.value[1], kViews[1].probe(state, x, y).value[0]);
        }
      // Guards against a black frame, which would pass the comparison if the rule also gave 0
      // everywhere.
      EXPECT_GT(lit, 1000) << program.name << " " << n;
    }
  }
}

// The points lie on the four screen edges. With random heights around them, zero slopes cannot be
// put down to a flat map.
TEST(BumpViews, TheFrameHasNoSlopes) {
  State state;
  prepare_random(state, kPrograms[1].setup);
  for (auto [x, y] : {std::pair{0, 0}, {319, 5}, {7, 199}, {0, 100}}) {
    const vgafx::Reading s = kViews[1].probe(state, x, y);
    EXPECT_EQ(s.value[0], 0) << x << "," << y;
    EXPECT_EQ(s.value[1], 0) << x << "," << y;
  }
}

TEST(BumpViews, LeaveEveryFrameAsItIs) {
  for (const Program& program : kPrograms) {
    State state;
    prepare_random(state, program.setup);
    // Returns a copy, since the next frame draws over output_picture.
    auto step = [](State& s) {
      frame(s, {s.output_picture.data(), kScreenWidth});
      return std::vector<uint8_t>(s.output_picture.data(), s.output_picture.data() + kScreenBytes);
    };
    EXPECT_EQ(testkit::first_frame_changed_by_views<State>(state, kViews, 30, step), 0) << program.name;
  }
}

}  // namespace
