// saver_model.h - an independent re-simulation of the screen saver, written
// from the rules of the program (generator, motion, curve arithmetic) without
// its code, its lines drawn by the line rule of vermiq_reference.h, so that
// frames can be checked pixel by pixel.
//
//   SaverModel m;  model_start(m, 30602);   // seed as the program takes it
//   model_frame(m);                         // one frame: m.screen as it stands
//
// It also records what the checks need: each drawn curve's pixels, whether a
// curve point ever left the screen, and how many bounces and colour changes
// happened.
#pragma once

#include <cstdint>
#include <vector>

#include "vermiq_reference.h"

struct SaverModel {
  uint32_t seed_state = 0;
  int16_t x[7] = {}, y[7] = {}, dx[7] = {}, dy[7] = {};
  int16_t trail_x[10][7] = {}, trail_y[10][7] = {};
  int head = 0;
  int colour = 0;
  int pen = 0, pen_x = 0, pen_y = 0;
  std::vector<uint8_t> screen = std::vector<uint8_t>(640 * 480, 0);
  // Pixels (y * 640 + x) of the curve drawn in each frame, frame 0 first.
  std::vector<std::vector<int>> curves;
  bool point_left_screen = false;
  bool pixel_clipped = false;
  int bounces = 0;
  int colour_changes = 0;
  std::vector<int>* recording = nullptr;
};

inline int model_random(SaverModel& m) {
  m.seed_state = m.seed_state * 1103515245u + 12345u;
  return static_cast<int>((m.seed_state >> 16) & 0x7FFF);
}

inline int model_pick(SaverModel& m, int n, int k) { return model_random(m) * n / 32768 + k; }

inline void model_plot(SaverModel& m, int px, int py) {
  if (px < 0 || px >= 640 || py < 0 || py >= 480) {
    m.pixel_clipped = true;
    return;
  }
  m.screen[py * 640 + px] = static_cast<uint8_t>(m.pen);
  if (m.recording) m.recording->push_back(py * 640 + px);
}

inline void model_line_to(SaverModel& m, int x1, int y1) {
  vermiq_reference::line_points(m.pen_x, m.pen_y, x1, y1, [&m](int x, int y) { model_plot(m, x, y); });
  m.pen_x = x1;
  m.pen_y = y1;
}

// One point of a uniform cubic B-spline segment at parameter u: the weights
// are the parameter row [u^3, u^2, u, 1] times the basis, each sum in double.
inline void model_curve_point(SaverModel& m, const float gx[4], const float gy[4], float u, int& px, int& py) {
  static const float basis[4][4] = {
      {-1.0f / 6, 0.5f, -0.5f, 1.0f / 6},
      {0.5f, -1.0f, 0.5f, 0.0f},
      {-0.5f, 0.0f, 0.5f, 0.0f},
      {1.0f / 6, 2.0f / 3, 1.0f / 6, 0.0f},
  };
  const float row[4] = {static_cast<float>(double(u) * u * u), static_cast<float>(double(u) * u), u, 1.0f};
  float w[4];
  for (int j = 0; j < 4; ++j) {
    double s = 0;
    for (int k = 0; k < 4; ++k) s += double(row[k]) * basis[k][j];
    w[j] = static_cast<float>(s);
  }
  double sx = 0, sy = 0;
  for (int j = 0; j < 4; ++j) {
    sx += double(w[j]) * gx[j];
    sy += double(w[j]) * gy[j];
  }
  const float fx = static_cast<float>(sx), fy = static_cast<float>(sy);
  if (!(fx >= 0.0f && fx < 640.0f && fy >= 0.0f && fy < 480.0f)) m.point_left_screen = true;
  px = static_cast<int>(fx);
  py = static_cast<int>(fy);
}

inline void model_segment(SaverModel& m, const int16_t* xs, const int16_t* ys, int k) {
  float gx[4], gy[4];
  for (int j = 0; j < 4; ++j) {
    gx[j] = xs[(k + j) % 7];
    gy[j] = ys[(k + j) % 7];
  }
  int px, py;
  model_curve_point(m, gx, gy, 0.0f, px, py);
  m.pen_x = px;
  m.pen_y = py;
  for (int i = 1; i <= 20; ++i) {
    model_curve_point(m, gx, gy, static_cast<float>(i * 0.05), px, py);
    model_line_to(m, px, py);
  }
}

inline void model_bounce(SaverModel& m, int16_t c, int16_t& v, int bound) {
  const int16_t next = static_cast<int16_t>(c + v);
  if (next < 0) {
    v = static_cast<int16_t>(model_pick(m, 15, 1));
    ++m.bounces;
  }
  if (next >= bound) {
    v = static_cast<int16_t>(-model_pick(m, 15, 1));
    ++m.bounces;
  }
}

inline void model_start(SaverModel& m, uint32_t seed) {
  m = SaverModel{};
  m.seed_state = seed;
  for (int k = 0; k < 7; ++k) {
    m.x[k] = static_cast<int16_t>(model_pick(m, 620, 10));
    m.y[k] = static_cast<int16_t>(model_pick(m, 460, 10));
    m.dx[k] = static_cast<int16_t>(model_pick(m, 15, 1));
    m.dy[k] = static_cast<int16_t>(model_pick(m, 15, 1));
  }
  m.colour = model_pick(m, 15, 1);
}

inline void model_frame(SaverModel& m) {
  if (model_random(m) * 100 / 32768 == 0) {
    m.colour = model_pick(m, 15, 1);
    ++m.colour_changes;
  }
  for (int k = 0; k < 7; ++k) {
    model_bounce(m, m.x[k], m.dx[k], 640);
    model_bounce(m, m.y[k], m.dy[k], 480);
    m.x[k] = static_cast<int16_t>(m.x[k] + m.dx[k]);
    m.y[k] = static_cast<int16_t>(m.y[k] + m.dy[k]);
  }
  m.pen = 0;
  for (int k = 0; k < 7; ++k) model_segment(m, m.trail_x[m.head], m.trail_y[m.head], k);
  m.pen = m.colour;
  m.curves.emplace_back();
  m.recording = &m.curves.back();
  for (int k = 0; k < 7; ++k) model_segment(m, m.x, m.y, k);
  m.recording = nullptr;
  for (int k = 0; k < 7; ++k) {
    m.trail_x[m.head][k] = m.x[k];
    m.trail_y[m.head][k] = m.y[k];
  }
  m.head = (m.head + 1) % 10;
}
