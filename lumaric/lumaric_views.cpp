// lumaric_views.cpp - the mesh, bins and shading views (see lumaric_views.h).
#include "lumaric_views.h"

#include "lumaric_transform.h"
#include "lumaric_walker.h"

namespace lumaric {

void count_bins(const State& state, uint16_t (&counts)[kBinCount]) {
  for (uint16_t& c : counts) c = 0;
  const ScreenVertex* sv = state.screen_vertices;
  for (int f = 0; f < state.facet_count; ++f) {
    const Facet& facet = state.facets[f];
    const ScreenVertex &a = sv[facet.a], &b = sv[facet.b], &c = sv[facet.c];
    if (facet_cross(a, b, c) < 0) continue;
    int key = facet_depth_key(a, b, c);
    if (key < 0 || key >= kBinCount) continue;
    // A full bin passes the facet on to the next farther one, as the sorting does.
    while (key < kBinCount && counts[key] == kBinSlots) ++key;
    if (key < kBinCount) ++counts[key];
  }
}

namespace {

constexpr int kWidth = 320, kHeight = 200, kBarWidth = kWidth / kBinCount;

void draw_mesh(const State& state, vgafx::Picture picture) {
  vgafx::fill(picture, {0, 0, 0});
  const ScreenVertex* sv = state.screen_vertices;
  for (bool facing : {false, true})
    for (int f = 0; f < state.facet_count; ++f) {
      const Facet& facet = state.facets[f];
      const ScreenVertex* v[3] = {&sv[facet.a], &sv[facet.b], &sv[facet.c]};
      if ((facet_cross(*v[0], *v[1], *v[2]) >= 0) != facing) continue;
      const vgafx::Rgb colour = facing ? vgafx::Rgb{255, 255, 255} : vgafx::Rgb{70, 70, 70};
      for (int e = 0; e < 3; ++e)
        vgafx::draw_line(picture, v[e]->x, v[e]->y, v[(e + 1) % 3]->x, v[(e + 1) % 3]->y, colour);
    }
}

vgafx::Reading probe_mesh(const State& state, int, int) {
  int facing = 0;
  const ScreenVertex* sv = state.screen_vertices;
  for (int f = 0; f < state.facet_count; ++f)
    facing += facet_cross(sv[state.facets[f].a], sv[state.facets[f].b], sv[state.facets[f].c]) >= 0;
  return {{static_cast<double>(facing)}, 1};
}

void draw_bins(const State& state, vgafx::Picture picture) {
  uint16_t counts[kBinCount];
  count_bins(state, counts);
  vgafx::fill(picture, {0, 0, 0});
  for (int bin = 0; bin < kBinCount; ++bin) {
    const int tall = counts[bin] * (kHeight - 8) / kBinSlots;
    const vgafx::Rgb colour = vgafx::heat(0.3 + 0.7 * bin / kBinCount);
    for (int y = kHeight - tall; y < kHeight; ++y)
      for (int x = bin * kBarWidth; x < bin * kBarWidth + kBarWidth - 1; ++x) picture.at(x, y) = colour;
  }
}

vgafx::Reading probe_bins(const State& state, int x, int) {
  uint16_t counts[kBinCount];
  count_bins(state, counts);
  const int bin = x / kBarWidth;
  return {{static_cast<double>(bin), static_cast<double>(counts[bin])}, 2};
}

// Each facet of the frame through the fillers' own edge walker, in the
// frame's order (the bins far to near, a bin in the order it was filled: the
// bin table still holds the frame's facets, count_bins their number), so a
// pixel ends with the shade coordinates of the facet the frame drew last there.
template <class Rule>
void walk_frame(const State& state, Rule& rule, uint8_t* target) {
  uint16_t counts[kBinCount];
  count_bins(state, counts);
  const ScreenVertex* sv = state.screen_vertices;
  for (int key = kBinCount - 1; key >= 0; --key)
    for (int s = 0; s < counts[key]; ++s) {
      const Facet& f = state.facets[state.bin_table[key * kBinSlots + s]];
      walk_triangle(sv[f.a], sv[f.b], sv[f.c], rule, target);
    }
}

// The shade map row and column of a pixel: the whole parts of the walked
// 8.8 coordinates, as the plain shade filler reads the map with them.
struct ShadeIndex {
  static constexpr unsigned kAttributes = kShadeAttributes;
  int16_t d_row = 0, d_col = 0;
  bool prepare(const TriangleSetup& tri, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {
    d_row = tri.across[kEnvRow];
    d_col = tri.across[kEnvCol];
    return true;
  }
  template <class Use>
  void each(int n, const uint16_t pos[4], Use use) const {
    uint16_t row = pos[kEnvRow], col = pos[kEnvCol];
    for (int i = 0; i < n; ++i) {
      use(i, row >> 8, col >> 8);
      row = static_cast<uint16_t>(row + d_row);
      col = static_cast<uint16_t>(col + d_col);
    }
  }
};

// Into the picture: the walker's target is the picture's own memory, so a
// span's pixel number is its distance from it.
struct PaintShade : ShadeIndex {
  vgafx::Picture picture;
  void span(uint8_t* target, int n, const uint16_t pos[4]) const {
    const long first = target - reinterpret_cast<uint8_t*>(picture.pixels);
    each(n, pos, [&](int i, int row, int col) { picture.pixels[first + i] = shading_colour(row, col); });
  }
};

// One pixel's: the last facet to reach it gives it.
struct ReadShade : ShadeIndex {
  const uint8_t* base;
  long pixel;
  int row = -1, col = -1;
  void span(uint8_t* target, int n, const uint16_t pos[4]) {
    const long first = target - base;
    if (pixel < first || pixel >= first + n) return;
    each(static_cast<int>(pixel - first) + 1, pos, [&](int, int r, int c) { row = r, col = c; });
  }
};

void draw_shading(const State& state, vgafx::Picture picture) {
  vgafx::fill(picture, {0, 0, 0});
  PaintShade paint;
  paint.picture = picture;
  walk_frame(state, paint, reinterpret_cast<uint8_t*>(picture.pixels));
}

vgafx::Reading probe_shading(const State& state, int x, int y) {
  ReadShade read;
  read.base = state.back_buffer;  // any 64000 bytes: the walker only points into them
  read.pixel = y * kWidth + x;
  walk_frame(state, read, state.back_buffer);
  return {{static_cast<double>(read.row), static_cast<double>(read.col)}, 2};
}

}  // namespace

vgafx::Rgb shading_colour(int row, int col) {
  return {static_cast<uint8_t>(row), static_cast<uint8_t>(col), kShadingBlue};
}

const vgafx::View<State> kViews[3] = {
    {"mesh", "facets facing", kWidth, kHeight, draw_mesh, probe_mesh},
    {"bins", "bin, facets", kWidth, kHeight, draw_bins, probe_bins},
    {"shading", "row, column", kWidth, kHeight, draw_shading, probe_shading},
};

}  // namespace lumaric
