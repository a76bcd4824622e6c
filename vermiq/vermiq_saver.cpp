// vermiq_saver.cpp - the screen saver's state, motion, drawing and program.
#include "vermiq_saver.h"

#include <cstdio>

#include "host.h"
#include "linegfx.h"
#include "mode13h.h"
#include "vantelmath.h"

ScreenPoint control_points[kControlPoints];
Velocity velocities[kControlPoints];
ScreenPoint trail[kTrailSlots][kControlPoints];
int16_t trail_head = 0;
int curve_colour = 1;

namespace {

uint32_t random_state = 1;

constexpr float kBoundX = 640.0f;
constexpr float kBoundY = 480.0f;

// The bounce of one axis: tests where the coordinate would go.
void bounce_axis(int16_t coordinate, int16_t& velocity, float bound) {
  const int16_t next = static_cast<int16_t>(coordinate + velocity);
  const float where = static_cast<float>(next);
  if (where < 0.0f) velocity = static_cast<int16_t>(random_in(15, 1));
  if (where >= bound) velocity = static_cast<int16_t>(-random_in(15, 1));
}

// Coordinates go to the library truncated toward zero.
inline int screen_coordinate(float value) { return static_cast<int16_t>(static_cast<int>(value)); }

void print_banner() {
  std::printf("Vermiq  -  B-Spline Screen Saver\n");
  std::printf("Curves drawn by vantelmath, built %s %s\n", "Jul 29 1997", "22:49:55");
  std::fflush(stdout);
}

int graphics_error(int result) {
  std::printf("\n");
  std::printf("Graphics error : %s\n", grapherrormsg(result));
  std::printf("Press any key to quit...");
  std::fflush(stdout);
  read_key();
  return 1;
}

}  // namespace

void seed_random(uint32_t seed) { random_state = seed; }

int next_random() {
  random_state = random_state * 1103515245u + 12345u;
  return static_cast<int>((random_state / 65536u) % 32768u);
}

int random_in(int n, int k) {
  const int32_t r = next_random();
  return static_cast<int>(r * n / 32768 + k);
}

void init_point(ScreenPoint& point, Velocity& velocity) {
  point.x = static_cast<int16_t>(random_in(620, 10));
  point.y = static_cast<int16_t>(random_in(460, 10));
  velocity.dx = static_cast<int16_t>(random_in(15, 1));
  velocity.dy = static_cast<int16_t>(random_in(15, 1));
}

void move_point(ScreenPoint& point, Velocity& velocity) {
  bounce_axis(point.x, velocity.dx, kBoundX);
  bounce_axis(point.y, velocity.dy, kBoundY);
  point.x = static_cast<int16_t>(point.x + velocity.dx);
  point.y = static_cast<int16_t>(point.y + velocity.dy);
}

void draw_segment(const ScreenPoint& p0, const ScreenPoint& p1, const ScreenPoint& p2,
                  const ScreenPoint& p3) {
  const point_2 geometry[4] = {
      {static_cast<float>(p0.x), static_cast<float>(p0.y)},
      {static_cast<float>(p1.x), static_cast<float>(p1.y)},
      {static_cast<float>(p2.x), static_cast<float>(p2.y)},
      {static_cast<float>(p3.x), static_cast<float>(p3.y)},
  };
  point_2 p;
  bspline_point_2(0.0f, geometry, p);
  moveto(screen_coordinate(p.x), screen_coordinate(p.y));
  // A float counter, as the loop was written; u = i * 0.05 in double.
  for (float i = 1.0f; i <= static_cast<float>(kSegmentPieces); i += 1.0f) {
    const float u = static_cast<float>(i * 0.05);
    row_4 w;
    cubic_weights(u, bspline_basis, w);
    blend_2(w, geometry, p);
    lineto(screen_coordinate(p.x), screen_coordinate(p.y));
  }
}

void start_saver(uint32_t seed) {
  seed_random(seed);
  for (int k = 0; k < kControlPoints; ++k) init_point(control_points[k], velocities[k]);
  for (auto& slot : trail)
    for (auto& point : slot) point = ScreenPoint{0, 0};
  trail_head = 0;
  curve_colour = random_in(15, 1);
}

void advance_saver() {
  if (next_random() * 100 / 32768 == 0) curve_colour = random_in(15, 1);
  for (int k = 0; k < kControlPoints; ++k) move_point(control_points[k], velocities[k]);

  const ScreenPoint* old = trail[trail_head];
  for (int k = 0; k < kControlPoints; ++k) {
    setcolor(0);
    draw_segment(old[k], old[(k + 1) % kControlPoints], old[(k + 2) % kControlPoints],
                 old[(k + 3) % kControlPoints]);
  }
  const ScreenPoint* p = control_points;
  for (int k = 0; k < kControlPoints; ++k) {
    setcolor(curve_colour);
    draw_segment(p[k], p[(k + 1) % kControlPoints], p[(k + 2) % kControlPoints],
                 p[(k + 3) % kControlPoints]);
    trail[trail_head][k] = p[k];
  }
  trail_head = static_cast<int16_t>((trail_head + 1) % kTrailSlots);
}

void run_saver_frame() {
  delay_ms(kFramePauseMs);
  advance_saver();
}

int vermiq_main() {
  host_init();  // a malformed setting stops the program before the banner
  print_banner();
  delay_ms(2000);
  host_clear_text_screen();
  delay_ms(100);

  int driver = kVgaDriver, mode = kVgaHiMode;
  initgraph(&driver, &mode, "");
  const int result = graphresult();
  if (result != kGrOk) return graphics_error(result);

  start_saver(host_time_of_day_seconds() & 0xFFFFu);
  while (!key_waiting()) run_saver_frame();

  read_key();
  clearviewport();
  delay_ms(100);
  closegraph();
  delay_ms(200);
  return 0;
}
