// lumaric_views.cpp - the mesh and bins views (see lumaric_views.h).
#include "lumaric_views.h"

#include "lumaric_transform.h"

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

}  // namespace

const vgafx::View<State> kViews[2] = {
    {"mesh", "facets facing", kWidth, kHeight, draw_mesh, probe_mesh},
    {"bins", "bin, facets", kWidth, kHeight, draw_bins, probe_bins},
};

}  // namespace lumaric
