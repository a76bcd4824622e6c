// vermiq's views between frames: the segments view holds every line the
// frame just drew in the curve's colour, segment by segment, the points view
// the control points it was drawn through, and drawing them changes no frame.
#include <gtest/gtest.h>

#include <vector>

#include "vermiq_saver.h"
#include "vermiq_views.h"
#include "view_pictures.h"

namespace {

using namespace vermiq;

// The lines of a frame: each set_colour starts a run, each line_to ends a
// piece at (x, y).
struct Piece {
  int colour, run, x, y;
};
class PiecePen final : public LinePen {
 public:
  std::vector<Piece> pieces;
  void set_colour(int colour) override { colour_ = colour, ++run_; }
  void move_to(int, int) override {}
  void line_to(int x, int y) override { pieces.push_back({colour_, run_, x, y}); }

 private:
  int colour_ = 0, run_ = -1;
};

TEST(VermiqViews, ShowTheFrameJustDrawn) {
  State state;
  start(state, 4242);
  for (int n = 1; n <= 200; ++n) {
    PiecePen pen;
    frame(state, pen);
    if (n != 1 && n != 11 && n != 200) continue;
    std::vector<vgafx::Rgb> segments = testkit::draw_view(kViews[1], state);
    int drawn = 0;
    for (const Piece& p : pen.pieces) {
      if (p.run < kControlPoints) continue;  // the erasing of the curve ten frames back
      ++drawn;
      if (p.x < 0 || p.x >= kScreenWidth || p.y < 0 || p.y >= kScreenHeight) continue;
      const int segment = p.run - kControlPoints + 1;
      const int read = static_cast<int>(kViews[1].probe(state, p.x, p.y).value[0]);
      ASSERT_GE(read, 1) << n << " " << p.x << "," << p.y;
      ASSERT_LE(read, segment) << n << " " << p.x << "," << p.y;
      const vgafx::Rgb& c = segments[p.y * kScreenWidth + p.x];
      ASSERT_GT(c.red + c.green + c.blue, 0) << n << " " << p.x << "," << p.y;
    }
    EXPECT_EQ(drawn, kControlPoints * kSegmentPieces) << n;
    std::vector<vgafx::Rgb> points = testkit::draw_view(kViews[0], state);
    for (int k = 0; k < kControlPoints; ++k) {
      const ScreenPoint& p = state.control_points[k];
      const vgafx::Reading r = kViews[0].probe(state, p.x + 1, p.y);
      EXPECT_EQ(r.value[0], k + 1) << n;
      EXPECT_EQ(r.value[1], p.x) << n;
      EXPECT_EQ(r.value[2], p.y) << n;
      // A pixel of its mark, on the side away from the nearer edge.
      const int mark_y = p.y + (p.y < kScreenHeight / 2 ? 2 : -2), mark_x = p.x + (p.x < kScreenWidth / 2 ? 2 : -2);
      const vgafx::Rgb& c = points[mark_y * kScreenWidth + mark_x];
      EXPECT_GT(c.red + c.green + c.blue, 0) << n << " point " << k;
    }
  }
  EXPECT_EQ(kViews[1].probe(state, 0, 0).value[0], 0) << "a corner no curve reaches";
}

TEST(VermiqViews, LeaveEveryFrameAsItIs) {
  State state;
  start(state, 7);
  auto step = [](State& s) {
    PiecePen pen;
    frame(s, pen);
    std::vector<uint8_t> bytes;
    for (const Piece& p : pen.pieces)
      for (int v : {p.colour, p.x, p.y})
        bytes.push_back(static_cast<uint8_t>(v)), bytes.push_back(static_cast<uint8_t>(v >> 8));
    return bytes;
  };
  EXPECT_EQ(testkit::first_frame_changed_by_views<State>(state, kViews, 100, step), 0);
}

}  // namespace
