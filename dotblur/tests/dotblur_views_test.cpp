// The dots and levels views of dotflare and dotwave between frames: the dots
// view holds what the frame just drawn stamped, the levels view the buffer
// the frame presented, and drawing them changes no frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dotblur_views.h"
#include "view_pictures.h"

namespace {

template <class ProgramState>
struct Program {
  const vgafx::View<ProgramState> (&views)[2];
  uint8_t limit;
};

template <class ProgramState>
void check_views_show_frame(const Program<ProgramState>& program) {
  auto state = std::make_unique<ProgramState>();
  start(*state);
  auto before = std::make_unique<ProgramState>();
  for (int n = 1; n <= 90; ++n) {
    *before = *state;
    frame(*state);
    if (n != 1 && n != 2 && n != 45 && n != 90) continue;
    // What this frame's stamps added to the buffer, wherever the sum stayed
    // clear of the cap, is the dots view's level there.
    auto stamped = std::make_unique<ProgramState>(*before);
    stamp_frame(*stamped);
    int lit = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        int i = y * 320 + x;
        // Every pixel this frame lit, and a sample of the rest (a probe
        // stamps the frame again).
        if (stamped->work_buffer[i] == before->work_buffer[i] && i % 11 != 0) continue;
        int dots = static_cast<int>(program.views[0].probe(*state, x, y).value[0]);
        if (stamped->work_buffer[i] < program.limit) {
          ASSERT_EQ(dots, stamped->work_buffer[i] - before->work_buffer[i]) << n << " " << x << "," << y;
        }
        lit += dots > 0;
      }
    for (int i = 0; i < 64000; ++i)
      ASSERT_EQ(program.views[1].probe(*state, i % 320, i / 320).value[0], state->work_buffer[i]) << n;
    EXPECT_GT(lit, 100) << n;
  }
}

template <class ProgramState>
void check_views_leave_frames(const Program<ProgramState>& program) {
  auto state = std::make_unique<ProgramState>();
  start(*state);
  auto step = [](ProgramState& s) {
    frame(s);
    return std::vector<uint8_t>(s.work_buffer, s.work_buffer + 64000);
  };
  EXPECT_EQ(testkit::first_frame_changed_by_views<ProgramState>(*state, program.views, 60, step), 0);
  // The dots view is what its probe reads, in the palette.
  std::vector<vgafx::Rgb> dots = testkit::draw_view(program.views[0], *state);
  int dark = 0;
  for (int i = 0; i < 64000; i += 7)
    if (program.views[0].probe(*state, i % 320, i / 320).value[0] == 0) {
      ++dark;
      ASSERT_EQ(dots[i].red + dots[i].green + dots[i].blue, 0) << i;
    }
  EXPECT_GT(dark, 0);
}

const Program<dotflare::State> flare{dotflare::kViews, dotflare::stamp_limit};
const Program<dotwave::State> wave{dotwave::kViews, dotwave::stamp_limit};

TEST(DotViews, ShowTheFrameJustDrawn) {
  check_views_show_frame(flare);
  check_views_show_frame(wave);
}

TEST(DotViews, LeaveEveryFrameAsItIs) {
  check_views_leave_frames(flare);
  check_views_leave_frames(wave);
}

}  // namespace
