// bumpmap_views.cpp - the heights, slopes and light views (see bumpmap_views.h).
#include "bumpmap_views.h"

#include <cstdlib>

namespace bumpmap {

namespace {

// Turns the bump-mapping state into three pictures, each with a probe that returns numbers for a
// chosen pixel. Slopes come from neighbouring heights, and the light picture evaluates the shading
// rule as if the ground were flat. The state is only read, and kViews ties each draw function to
// its probe.
struct Slope {
  int across, down;
};

// Right minus left and below minus above, each in -255..255. Border pixels lack a neighbour, so
// they return 0 before h could reach outside the map.
Slope slope_at(const State& state, int x, int y) {
  if (x < kFirstInnerX || x > kLastInnerX || y < kFirstInnerY || y > kLastInnerY) return {0, 0};
  const uint8_t* h = state.height_map.data() + y * kScreenWidth + x;
  return {h[1] - h[-1], h[kScreenWidth] - h[-kScreenWidth]};
}

int height_at(const State& state, int x, int y) { return state.height_map.data()[y * kScreenWidth + x]; }

void draw_heights(const State& state, vgafx::Picture picture) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) picture.at(x, y) = vgafx::grey(height_at(state, x, y));
}

vgafx::Reading probe_heights(const State& state, int x, int y) {
  const Slope s = slope_at(state, x, y);
  return {{static_cast<double>(height_at(state, x, y)), static_cast<double>(s.across), static_cast<double>(s.down)}, 3};
}

// Flat ground gives 128; slopes of -255 and 255 give 1 and 255, since the halving truncates
// towards zero.
uint8_t lean(int slope) {
  int v = 128 + slope / 2;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void draw_slopes(const State& state, vgafx::Picture picture) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const Slope s = slope_at(state, x, y);
      picture.at(x, y) = {lean(s.across), lean(s.down), 96};
    }
}

vgafx::Reading probe_slopes(const State& state, int x, int y) {
  const Slope s = slope_at(state, x, y);
  return {{static_cast<double>(s.across), static_cast<double>(s.down)}, 2};
}

// The brightness flat ground would have at (x, y): both slopes 0 in the
// program's shading rule.
int flat_light(const State& state, LightPosition light, int x, int y) {
  const int tx = x - light.x, ty = y - 1 - light.y;
  if (state.shading == Shading::light_map) {
    const int u = tx + 127, v = ty + 127;
    // One test rejects both coordinates when either is negative or above 255. At the light's own
    // pixel u is 127 and v is 126, giving index 32638.
    return (u | v) & ~0xFF ? 0 : state.light_map.data()[(u << 8) | v];
  }
  const int a = 128 - std::abs(tx), b = 128 - std::abs(ty);
  // Both factors must be positive, or two negative ones would multiply into false light far away.
  // The peak is 128 * 128 / 192 = 85, the scale draw_light uses.
  return a > 0 && b > 0 ? a * b / 192 : 0;
}

void draw_light(const State& state, vgafx::Picture picture) {
  const LightPosition light = drawn_light_position(state);
  const double brightest = state.shading == Shading::light_map ? 255 : 85;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) picture.at(x, y) = vgafx::heat(flat_light(state, light, x, y) / brightest);
  const vgafx::Rgb mark{0, 255, 255};
  vgafx::draw_line(picture, light.x - 6, light.y, light.x + 6, light.y, mark);
  vgafx::draw_line(picture, light.x, light.y - 6, light.x, light.y + 6, mark);
}

vgafx::Reading probe_light(const State& state, int, int) {
  const LightPosition light = drawn_light_position(state);
  return {{static_cast<double>(light.x), static_cast<double>(light.y)}, 2};
}

}  // namespace

// The counters already point at the next frame once advance_light_path has run, so the steps of 3
// and 2 here must match it. The casts wrap as the path does: a path_x of 0 goes back to 253.
LightPosition drawn_light_position(const State& state) {
  // One step back along the path (advance_light_path), then light_position.
  const uint8_t path_x = static_cast<uint8_t>(state.path_x - 3), path_y = static_cast<uint8_t>(state.path_y - 2);
  return {static_cast<int16_t>(state.sine_table[path_x] + 160), static_cast<int16_t>(state.sine_table[path_y] + 100)};
}

// The labels must follow the order of the values their probe returns.
const vgafx::View<State> kViews[3] = {
    {"heights", "height, slope x, slope y", kScreenWidth, kScreenHeight, draw_heights, probe_heights},
    {"slopes", "slope x, slope y", kScreenWidth, kScreenHeight, draw_slopes, probe_slopes},
    {"light", "light x, light y", kScreenWidth, kScreenHeight, draw_light, probe_light},
};

}  // namespace bumpmap
