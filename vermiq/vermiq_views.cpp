// vermiq_views.cpp - the points and segments views (see vermiq_views.h).
#include "vermiq_views.h"

namespace vermiq {

namespace {

// One colour per control point and per segment.
constexpr vgafx::Rgb kColours[kControlPoints] = {{255, 80, 80},  {255, 190, 60},  {230, 255, 80}, {80, 255, 120},
                                                 {80, 220, 255}, {120, 120, 255}, {230, 110, 255}};

// Segment k runs through control points k ... k + 3 (wrapping), as frame draws it.
void draw_curve_segment(const State& state, int k, LinePen& pen) {
  // The modulo closes the curve: k = 5 takes points 5, 6, 0 and 1. Only the later three indices
  // are wrapped, so k itself must be 0 to 6.
  const ScreenPoint* p = state.control_points;
  draw_segment(pen, p[k], p[(k + 1) % kControlPoints], p[(k + 2) % kControlPoints], p[(k + 3) % kControlPoints]);
}

// The pen of the segments view: lines straight into the picture.
class PicturePen final : public LinePen {
 public:
  PicturePen(vgafx::Picture picture, vgafx::Rgb colour) : picture_(picture), colour_(colour) {}
  // The colour is fixed when the pen is made, so a request for a palette colour has no effect on
  // the segment's own.
  void set_colour(int) override {}
  void move_to(int x, int y) override { x_ = x, y_ = y; }
  void line_to(int x, int y) override {
    vgafx::draw_line(picture_, x_, y_, x, y, colour_);
    move_to(x, y);
  }

 private:
  vgafx::Picture picture_;
  vgafx::Rgb colour_;
  int x_ = 0, y_ = 0;
};

// A pen that draws into a one-pixel picture at (x, y): it tells whether a
// segment passes through that pixel.
class HitPen final : public LinePen {
 public:
  HitPen(int x, int y) : x_(x), y_(y) {}
  bool hit() const { return pixel_.red != 0; }
  void set_colour(int) override {}
  void move_to(int x, int y) override { from_x_ = x, from_y_ = y; }
  void line_to(int x, int y) override {
    // Shifting by (-x, -y) puts the probed pixel at (0, 0), the only one draw_line does not clip.
    // Its stepping depends only on coordinate differences, so a hit matches what PicturePen would
    // paint. Probing (100, 50), a line from (98, 50) to (103, 50) becomes (-2, 0) to (3, 0) and
    // marks it.
    vgafx::draw_line({&pixel_, 1, 1}, from_x_ - x_, from_y_ - y_, x - x_, y - y_, {255, 0, 0});
    move_to(x, y);
  }

 private:
  int x_, y_;
  int from_x_ = 0, from_y_ = 0;
  vgafx::Rgb pixel_{0, 0, 0};
};

void draw_points(const State& state, vgafx::Picture picture) {
  vgafx::fill(picture, {0, 0, 0});
  const ScreenPoint* p = state.control_points;
  for (int k = 0; k < kControlPoints; ++k) {
    const ScreenPoint& a = p[k];
    const ScreenPoint& b = p[(k + 1) % kControlPoints];
    vgafx::draw_line(picture, a.x, a.y, b.x, b.y, {90, 90, 90});
  }
  // Drawn after the whole polygon, so no grey line crosses a marker.
  for (int k = 0; k < kControlPoints; ++k) {
    const ScreenPoint& a = p[k];
    const Velocity& v = state.velocities[k];
    // The step is drawn three times as long to be visible: (5, -2) ends 15 right and 6 up. The 7 x
    // 7 square then covers its start.
    vgafx::draw_line(picture, a.x, a.y, a.x + 3 * v.dx, a.y + 3 * v.dy, {255, 255, 255});
    for (int dy = -3; dy <= 3; ++dy) vgafx::draw_line(picture, a.x - 3, a.y + dy, a.x + 3, a.y + dy, kColours[k]);
  }
}

vgafx::Reading probe_points(const State& state, int x, int y) {
  int nearest = 0;
  long best = -1;
  for (int k = 0; k < kControlPoints; ++k) {
    const long dx = state.control_points[k].x - x, dy = state.control_points[k].y - y;
    // Squared distances order the points as well as true ones. The strict comparison lets the
    // lower number win a tie; -1 means nothing measured yet.
    if (best < 0 || dx * dx + dy * dy < best) best = dx * dx + dy * dy, nearest = k;
  }
  return {{static_cast<double>(nearest + 1), static_cast<double>(state.control_points[nearest].x),
           static_cast<double>(state.control_points[nearest].y)},
          3};
}

void draw_segments(const State& state, vgafx::Picture picture) {
  vgafx::fill(picture, {0, 0, 0});
  for (int k = 0; k < kControlPoints; ++k) {
    PicturePen pen(picture, kColours[k]);
    draw_curve_segment(state, k, pen);
  }
}

vgafx::Reading probe_segments(const State& state, int x, int y) {
  for (int k = 0; k < kControlPoints; ++k) {
    HitPen pen(x, y);
    draw_curve_segment(state, k, pen);
    // Where segments share a pixel, the lowest number is returned.
    if (pen.hit()) return {{static_cast<double>(k + 1)}, 1};
  }
  return {{0.0}, 1};
}

}  // namespace

const vgafx::View<State> kViews[2] = {
    {"points", "point, x, y", kScreenWidth, kScreenHeight, draw_points, probe_points},
    {"segments", "segment", kScreenWidth, kScreenHeight, draw_segments, probe_segments},
};

}  // namespace vermiq
