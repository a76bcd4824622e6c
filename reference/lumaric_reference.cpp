// lumaric_reference.cpp - the straightforward fillers. See lumaric_reference.h.
#include "lumaric_reference.h"

#include <utility>

#include "lumaric_frame.h"
#include "lumaric_palette.h"
#include "lumaric_transform.h"

namespace lumaric_reference {

using namespace lumaric;

namespace {

// Draws triangles by walking a left and a right side down the rows in 16-bit fixed point. fill
// sorts the corners by y, gives one side the long edge and the other the two edges through the
// middle corner, then steps both a row at a time while the inner loop steps four map coordinates
// across the span. render_frame restores the backdrop, transforms and sorts the mesh, and passes
// each binned facet to fill. The casts wrap intermediate values to 16 bits, so moving or dropping
// one can change pixels.
int16_t s16(int v) { return static_cast<int16_t>(v); }
uint16_t u16(int v) { return static_cast<uint16_t>(v); }

int attr(const ScreenVertex& v, int a) {
  const int16_t values[4] = {v.tex_row, v.tex_col, v.env_row, v.env_col};
  return values[a];
}

struct Edge {
  const ScreenVertex* p;
  const ScreenVertex* q;
};

// x and dx are in 64ths of a pixel, pos and step in 256ths of a map unit. next is the index of the
// edge that start will take, and rows counts what is left of the current one.
struct Side {
  Edge edges[2];
  int count = 0, next = 0, rows = 0;
  int16_t x = 0, dx = 0;
  uint16_t pos[4] = {};
  int16_t step[4] = {};

  // Starts the next edge; returns its height (0: flat).
  int start() {
    const ScreenVertex& p = *edges[next].p;
    const ScreenVertex& q = *edges[next].q;
    // Advances even for a flat edge, so a second call moves on to the following edge.
    ++next;
    int16_t h = s16(q.y - p.y);
    if (h == 0) return 0;
    x = s16(p.x * 64);
    dx = s16(s16((q.x - p.x) * 64) / h);
    for (int a = 0; a < 4; ++a) {
      pos[a] = u16(attr(p, a) * 256);
      // Dividing at 64ths and then multiplying by 4 leaves the low two bits 0. A rise of 200 over
      // 10 rows gives 12800 / 10 * 4 = 5120, or 20.0 per row.
      step[a] = s16(s16(s16((attr(q, a) - attr(p, a)) * 64) / h) * 4);
    }
    rows = h;
    return h;
  }
  // One row down; false when the chain has ended.
  bool down() {
    // start has already placed the side on the edge's first row, so an edge of height h covers h
    // rows and the bottom corner's row is not drawn.
    --rows;
    if (rows > 0) {
      x = s16(x + dx);
      for (int a = 0; a < 4; ++a) pos[a] = u16(pos[a] + step[a]);
      return true;
    }
    if (next >= count) return false;
    return start() != 0;
  }
};

int16_t gradient(int first, int second, int third, int16_t t, int16_t w) {
  // Change per pixel in 256ths. With values 0, 100, 0, t = 0 and w = -640, it is -1638400 / -640 =
  // 2560, or 10.0. Only the low 32 bits of the sum are divided.
  int64_t n = static_cast<int64_t>(first - second) * 16384 + static_cast<int64_t>(third - first) * t * 256;
  return s16(static_cast<int32_t>(static_cast<uint32_t>(n)) / w);
}

// Widens a width under one pixel to a full one, keeping its sign: 60 becomes 64 and -4 becomes
// -64. Zero passes through, so callers test for it first.
int16_t limit(int16_t v) {
  if (v < 0 && v > -64) return -64;
  if (v > 0 && v < 64) return 64;
  return v;
}

int texel_at(const uint8_t* map, uint16_t row, uint16_t col) { return map[(row >> 8) * 256 + (col >> 8)]; }

}  // namespace

void fill(State& state, Filler filler, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  const uint8_t *bump_map = state.bump_map, *shade_map = state.shade_map, *texture_map = state.texture_map;
  const uint8_t* colour_table = state.colour_table;
  uint8_t* back_buffer = state.back_buffer;
  const ScreenVertex* v[3] = {&a, &b, &c};
  if (v[0]->y > v[1]->y) std::swap(v[0], v[1]);
  if (v[0]->y > v[2]->y) std::swap(v[0], v[2]);
  if (v[1]->y > v[2]->y) std::swap(v[1], v[2]);
  const ScreenVertex &top = *v[0], &mid = *v[1], &bot = *v[2];
  int16_t h = s16(bot.y - top.y);
  if (h == 0) return;
  int16_t t = s16(s16((mid.y - top.y) * 64) / h);
  // Distance in 64ths from the middle corner to the long edge on the same row. Negative means the
  // long edge is on the left.
  int16_t w = s16((top.x - mid.x) * 64 + (bot.x - top.x) * t);
  if (w == 0) return;
  w = limit(w);

  Side left, right;
  Side& one = w < 0 ? left : right;
  Side& two = w < 0 ? right : left;
  one.edges[0] = {&top, &bot};
  one.count = 1;
  two.edges[0] = {&top, &mid};
  two.edges[1] = {&mid, &bot};
  two.count = 2;
  if (one.start() == 0) return;
  // The second call runs only when the first edge is flat, as in a flat-topped triangle.
  if (two.start() == 0 && two.start() == 0) return;

  int16_t across[4];
  for (int k = 0; k < 4; ++k) across[k] = gradient(attr(top, k), attr(mid, k), attr(bot, k), t, w);

  bool bumped = filler == kShadeBumped || filler == kTextureBumped;
  int16_t down_row = 0, down_col = 0;
  if (bumped) {
    const ScreenVertex* u[3] = {&a, &b, &c};
    if (u[0]->x > u[1]->x) std::swap(u[0], u[1]);
    if (u[0]->x > u[2]->x) std::swap(u[0], u[2]);
    if (u[1]->x > u[2]->x) std::swap(u[1], u[2]);
    int16_t wx = s16(u[2]->x - u[0]->x);
    if (wx == 0) return;
    int16_t tx = s16(s16((u[1]->x - u[0]->x) * 64) / wx);
    // The same construction with x and y exchanged, giving the change per row that the bump
    // lookups need.
    int16_t hy = s16((u[0]->y - u[1]->y) * 64 + (u[2]->y - u[0]->y) * tx);
    if (hy == 0) return;
    hy = limit(hy);
    down_row = gradient(u[0]->tex_row, u[1]->tex_row, u[2]->tex_row, tx, hy);
    down_col = gradient(u[0]->tex_col, u[1]->tex_col, u[2]->tex_col, tx, hy);
  }

  for (int row = top.y;; ++row) {
    int x0 = left.x >> 6;
    // The right column is excluded, and a zero or negative width draws nothing.
    int n = (right.x >> 6) - x0;
    uint16_t p[4] = {left.pos[0], left.pos[1], left.pos[2], left.pos[3]};
    for (int i = 0; i < n; ++i) {
      int x = x0 + i;
      uint8_t colour = 0;
      int er = p[2] >> 8, ec = p[3] >> 8;
      if (bumped) {
        // Heights are taken one screen pixel away on each side, so the slope follows the screen's
        // axes, not the texture's.
        int right_h = texel_at(bump_map, u16(p[0] + across[0]), u16(p[1] + across[1]));
        int left_h = texel_at(bump_map, u16(p[0] - across[0]), u16(p[1] - across[1]));
        int below_h = texel_at(bump_map, u16(p[0] + down_row), u16(p[1] + down_col));
        int above_h = texel_at(bump_map, u16(p[0] - down_row), u16(p[1] - down_col));
        er = right_h - left_h + er;
        ec = below_h - above_h + ec;
      }
      // Bump differences can push er and ec outside 0 to 255; such a pixel is still written, with
      // colour 0.
      bool inside_map = er >= 0 && er <= 255 && ec >= 0 && ec <= 255;
      switch (filler) {
        case kShade: colour = shade_map[er * 256 + ec]; break;
        case kShadeBumped: colour = inside_map ? shade_map[er * 256 + ec] : 0; break;
        case kTextureLit:
        case kTextureBumped:
          colour = inside_map ? colour_table[texel_at(texture_map, p[0], p[1]) * 128 + shade_map[er * 256 + ec]] : 0;
          break;
      }
      // Off-screen pixels are skipped but still stepped, so the visible part of a clipped span
      // keeps its coordinates.
      if (x >= 0 && x < 320 && row >= 0 && row < 200) back_buffer[row * 320 + x] = colour;
      for (int k = 0; k < 4; ++k) p[k] = u16(p[k] + across[k]);
    }
    if (!left.down()) return;
    if (!right.down()) return;
  }
}

Filler filler_for_look(const State& state) {
  if (state.look == 2) return state.bump_on ? kTextureBumped : kTextureLit;
  return state.bump_on ? kShadeBumped : kShade;
}

void render_frame(State& state) {
  UpdateRect& previous_rect = state.previous_rect;
  // A reference, so the comparisons at the end see the rect as it stands after the transform and
  // sorting, not last frame's.
  const UpdateRect& current_rect = state.current_rect;
  previous_rect = current_rect;
  state.current_rect = kEmptyRect;
  copy_rect(state.backdrop, state.back_buffer, previous_rect);
  transform_mesh(state);
  sort_into_bins(state);
  Filler filler = filler_for_look(state);
  const ScreenVertex* sv = state.screen_vertices;
  // Highest bin first, so facets in lower bins cover those in higher ones.
  for (int key = kBinCount - 1; key >= 0; --key) {
    for (int s = 0; s < state.bin_counts[key]; ++s) {
      const Facet& f = state.facets[state.bin_table[key * kBinSlots + s]];
      fill(state, filler, sv[f.a], sv[f.b], sv[f.c]);
    }
    state.bin_counts[key] = 0;
  }
  // Grows previous_rect to cover both the area restored and the new current_rect.
  if (current_rect.min_x < previous_rect.min_x) previous_rect.min_x = current_rect.min_x;
  if (current_rect.min_y < previous_rect.min_y) previous_rect.min_y = current_rect.min_y;
  if (current_rect.max_x > previous_rect.max_x) previous_rect.max_x = current_rect.max_x;
  if (current_rect.max_y > previous_rect.max_y) previous_rect.max_y = current_rect.max_y;
}

}  // namespace lumaric_reference
