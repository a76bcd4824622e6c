// lumaric_walker.cpp - triangle set-up, edge set-up and the plain fillers.
// See lumaric_walker.h.
#include "lumaric_walker.h"

namespace lumaric {

// Wraps to 16 bits; the edge and gradient arithmetic below depends on this width.
static int16_t to16(int value) { return static_cast<int16_t>(value); }

// The set-up of an edge of the left chain also starts the attributes.
static int setup_edge(EdgeChain& chain, unsigned attributes) {
  const ScreenVertex& p = *chain.upper[chain.next_edge];
  const ScreenVertex& q = *chain.lower[chain.next_edge];
  // Advanced even when the edge turns out flat, so that a second call by setup_triangle moves on
  // to the next edge.
  ++chain.next_edge;
  int16_t height = to16(q.y - p.y);
  // A flat edge covers no row and would divide by zero below; 0 tells the caller to try another
  // edge or give up.
  if (height == 0) return 0;
  chain.x = to16(p.x * 64);
  // x is held in 1/64 pixels. An edge from 100 to 110 over 20 rows steps by 640 / 20 = 32, half a
  // pixel per row.
  chain.x_step = to16(to16((q.x - p.x) * 64) / height);
  if (attributes != 0) {
    for (int a = 0; a < 4; ++a) {
      if ((attributes & (1u << a)) == 0) continue;
      int pa = attribute(p, a), qa = attribute(q, a);
      chain.position[a] = static_cast<uint16_t>(pa * 256);
      // Positions are 8.8, but the difference is scaled by 64 before the division and by 4 after
      // it, since a difference of 200 times 256 would not fit 16 bits. Over 50 rows it gives 12800
      // / 50 x 4 = 1024, or 4.0 per row.
      chain.step[a] = to16(to16(to16((qa - pa) * 64) / height) * 4);
    }
  }
  chain.rows = height;
  return height;
}

int setup_left_edge(EdgeWalker& walker) { return setup_edge(walker.left, walker.attributes); }
// Spans start at the left edge, so only that side carries attributes; the right side needs just
// its x.
int setup_right_edge(EdgeWalker& walker) { return setup_edge(walker.right, 0); }

// Change of an attribute per pixel in 8.8, from the long edge to the middle vertex along its row.
// With pa 0, qa 10, ra 100, t 32 and w 1280 (20 pixels), the long edge holds 50 there, and the
// difference of 40 gives 512, or 2.0 per pixel. w must not be 0.
int16_t span_gradient(int pa, int qa, int ra, int16_t t, int16_t w) {
  // The numerator is a 32-bit quantity: wrap like one, whatever the inputs.
  int64_t wide = static_cast<int64_t>(pa - qa) * 16384 + static_cast<int64_t>(ra - pa) * t * 256;
  int32_t numerator = static_cast<int32_t>(static_cast<uint32_t>(wide));
  return to16(numerator / w);
}

static void order_pair(const ScreenVertex*& first, const ScreenVertex*& second) {
  if (first->y > second->y) {
    const ScreenVertex* held = first;
    first = second;
    second = held;
  }
}

// advance_left_edge steps all four attributes whether requested or not, so the unused ones must
// start as zeros.
static void clear_attributes(EdgeChain& chain) {
  for (int a = 0; a < 4; ++a) {
    chain.position[a] = 0;
    chain.step[a] = 0;
  }
}

static void set_chain(EdgeChain& chain, const ScreenVertex* from, const ScreenVertex* to) {
  clear_attributes(chain);
  chain.upper[0] = from;
  chain.lower[0] = to;
  chain.edges = 1;
  chain.next_edge = 0;
  chain.rows = 0;
}

static void set_chain(EdgeChain& chain, const ScreenVertex* top, const ScreenVertex* middle,
                      const ScreenVertex* bottom) {
  clear_attributes(chain);
  chain.upper[0] = top;
  chain.lower[0] = middle;
  chain.upper[1] = middle;
  chain.lower[1] = bottom;
  chain.edges = 2;
  chain.next_edge = 0;
  chain.rows = 0;
}

// Sorts the corners by y, finds on which side of the long edge the middle one lies, and starts
// both chains on the first row. False means there is nothing to draw, and tri and walker may then
// be only partly filled.
bool setup_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, TriangleSetup& tri,
                    EdgeWalker& walker, unsigned attributes) {
  const ScreenVertex* first = &a;
  const ScreenVertex* second = &b;
  const ScreenVertex* third = &c;
  // Three compare-and-swap steps sort the corners from top to bottom; corners on the same row keep
  // their order.
  order_pair(first, second);
  order_pair(first, third);
  order_pair(second, third);
  tri.top = first;
  tri.middle = second;
  tri.bottom = third;

  int16_t h = to16(third->y - first->y);
  if (h == 0) return false;
  // How far down the middle corner lies, in 64ths of the height: 0 at the top, 64 at the bottom.
  tri.t = to16(to16((second->y - first->y) * 64) / h);
  // The long edge's x on the middle corner's row minus that corner's x, in 1/64 pixels. With the
  // long edge at 100 and the corner at 130 it is -1920: negative means the long edge is on the
  // left.
  int16_t w = to16((first->x - second->x) * 64 + (third->x - first->x) * tri.t);
  if (w == 0) return false;
  // Widths under a pixel count as one pixel, so the gradients divided by w stay moderate. The sign
  // is kept because it chooses the sides below.
  if (w < 0 && w > -64) w = -64;
  if (w > 0 && w < 64) w = 64;
  tri.w = w;

  // The side with one edge starts first, then the side with two.
  walker.attributes = attributes;
  if (w < 0) {
    set_chain(walker.left, first, third);
    set_chain(walker.right, first, second, third);
    if (setup_left_edge(walker) == 0) return false;
    // If the top two corners share a row, the first edge is flat and the second call starts the
    // lower one; only two flat edges fail.
    if (setup_right_edge(walker) == 0 && setup_right_edge(walker) == 0) return false;
  } else {
    set_chain(walker.left, first, second, third);
    set_chain(walker.right, first, third);
    if (setup_right_edge(walker) == 0) return false;
    if (setup_left_edge(walker) == 0 && setup_left_edge(walker) == 0) return false;
  }

  for (int k = 0; k < 4; ++k) {
    tri.across[k] = (attributes & (1u << k)) == 0
                        ? 0
                        : span_gradient(attribute(*first, k), attribute(*second, k), attribute(*third, k), tri.t, w);
  }
  return true;
}

// Moves one row down. When the current edge is used up, the next one starts from its own corner's
// exact values, so rounding error does not carry over. False means the left side has ended.
bool advance_left_edge(EdgeWalker& walker) {
  EdgeChain& left = walker.left;
  // An edge of height 3 serves three rows; the row of its lower corner belongs to the next edge.
  if (--left.rows > 0) {
    left.x = to16(left.x + left.x_step);
    for (int k = 0; k < 4; ++k) left.position[k] = static_cast<uint16_t>(left.position[k] + left.step[k]);
    return true;
  }
  if (left.next_edge >= left.edges) return false;
  return setup_left_edge(walker) != 0;
}

bool advance_right_edge(EdgeWalker& walker) {
  EdgeChain& right = walker.right;
  if (--right.rows > 0) {
    right.x = to16(right.x + right.x_step);
    return true;
  }
  if (right.next_edge >= right.edges) return false;
  return setup_right_edge(walker) != 0;
}

// Gives the same state as that many single advances, because wrapped additions and one wrapped
// product agree. It never starts another edge, so rows must be less than what remains on both
// current edges.
void skip_rows(EdgeWalker& walker, int rows) {
  EdgeChain& left = walker.left;
  EdgeChain& right = walker.right;
  left.rows -= rows;
  right.rows -= rows;
  left.x = to16(left.x + rows * left.x_step);
  right.x = to16(right.x + rows * right.x_step);
  for (int k = 0; k < 4; ++k) left.position[k] = static_cast<uint16_t>(left.position[k] + rows * left.step[k]);
}

// ---- plain rules ----------------------------------------------------------------

namespace {

// The shade map byte at the integer parts of two 8.8 coordinates.
inline int map_offset(uint16_t row, uint16_t col) { return (row & 0xFF00) | (col >> 8); }

struct ShadeRule {
  static constexpr unsigned kAttributes = kShadeAttributes;
  const uint8_t* shade;
  int16_t d_row = 0, d_col = 0;

  bool prepare(const TriangleSetup& tri, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {
    // The gradients are constant over the triangle, so they are fetched once and reused by each
    // span.
    d_row = tri.across[kEnvRow];
    d_col = tri.across[kEnvCol];
    return true;
  }

  void span(uint8_t* target, int n, const uint16_t pos[4]) const {
    // Working copies, so the edge's own positions stay at the start of the row.
    uint16_t row = pos[kEnvRow], col = pos[kEnvCol];
    for (int i = 0; i < n; ++i) {
      // Row 0x1280 and column 0x3440 read offset 0x1234; the fractions only matter for the
      // stepping.
      target[i] = shade[map_offset(row, col)];
      // The 16-bit wrap makes negative steps work: 0x0500 plus -0x80 gives 0x0480. Running past
      // row 255 continues at row 0.
      row = static_cast<uint16_t>(row + d_row);
      col = static_cast<uint16_t>(col + d_col);
    }
  }
};

struct TextureLitRule {
  static constexpr unsigned kAttributes = kAllAttributes;
  const uint8_t* light;
  const uint8_t* texture;
  const uint8_t* colour_table;
  int16_t across[4] = {};

  bool prepare(const TriangleSetup& tri, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {
    for (int k = 0; k < 4; ++k) across[k] = tri.across[k];
    return true;
  }

  void span(uint8_t* target, int n, const uint16_t pos[4]) const {
    uint16_t p[4] = {pos[0], pos[1], pos[2], pos[3]};
    for (int i = 0; i < n; ++i) {
      int texel = texture[map_offset(p[kTexRow], p[kTexCol])];
      int level = light[map_offset(p[kEnvRow], p[kEnvCol])];
      // Each texture colour owns kLightLevels consecutive entries, so the light map's bytes must
      // stay below that, or the lookup lands in the next colour's shades.
      target[i] = colour_table[texel * kLightLevels + level];
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint16_t>(p[k] + across[k]);
    }
  }
};

}  // namespace

void fill_shade(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* shade,
                uint8_t* target) {
  ShadeRule rule{shade};
  walk_triangle(a, b, c, rule, target);
}

void fill_texture_lit(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* light,
                      const uint8_t* texture, const uint8_t* colour_table, uint8_t* target) {
  // The fields are filled by position and all three are byte pointers, so a changed member order
  // would compile and silently swap the maps.
  TextureLitRule rule{light, texture, colour_table};
  walk_triangle(a, b, c, rule, target);
}

}  // namespace lumaric
