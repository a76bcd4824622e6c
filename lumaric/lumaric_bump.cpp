// lumaric_bump.cpp - the bump-mapped fillers. See lumaric_bump.h.
#include "lumaric_bump.h"

#include "lumaric_walker.h"

namespace lumaric {

static int16_t to16(int value) { return static_cast<int16_t>(value); }

static void order_by_x(const ScreenVertex*& first, const ScreenVertex*& second) {
  if (first->x > second->x) {
    const ScreenVertex* held = first;
    first = second;
    second = held;
  }
}

bool setup_down_gradients(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, DownGradients& down) {
  const ScreenVertex* left = &a;
  const ScreenVertex* centre = &b;
  const ScreenVertex* right = &c;
  order_by_x(left, centre);
  order_by_x(left, right);
  order_by_x(centre, right);
  int16_t wx = to16(right->x - left->x);
  if (wx == 0) return false;
  int16_t tx = to16(to16((centre->x - left->x) * 64) / wx);
  int16_t hy = to16((left->y - centre->y) * 64 + (right->y - left->y) * tx);
  if (hy == 0) return false;
  if (hy < 0 && hy > -64) hy = -64;
  if (hy > 0 && hy < 64) hy = 64;
  down.tex_row = span_gradient(left->tex_row, centre->tex_row, right->tex_row, tx, hy);
  down.tex_col = span_gradient(left->tex_col, centre->tex_col, right->tex_col, tx, hy);
  return true;
}

namespace {

inline int map_offset(uint16_t row, uint16_t col) { return (row & 0xFF00) | (col >> 8); }

// The relief around one pixel: the shade map coordinates pushed by the
// height differences, or -1 when the push leaves the map.
struct Relief {
  const uint8_t* bump;
  int16_t across_row, across_col;
  int16_t down_row, down_col;

  int height(int row, int col) const {
    return bump[map_offset(static_cast<uint16_t>(row), static_cast<uint16_t>(col))];
  }

  // The shade map offset of each pixel along a span of n pixels (x = right -
  // left height + env_row / 256, y = below - above + env_col / 256, offset
  // x * 256 + y, or -1 for palette index 0 when either leaves 0..255),
  // handing emit(i, offset, tex_row, tex_col) for each. The pixel to the
  // right of pixel i is pixel i + 1 (its texture coordinates are those of pixel i plus the across gradients, with
  // the same 16-bit wrap) and the one to the left pixel i - 1, so the right
  // and left heights are kept in a window of three and each pixel looks up
  // one new one instead of two.
  template <typename Emit>
  void walk(int n, const uint16_t pos[4], const int16_t across[4], Emit emit) const {
    uint16_t row = pos[kTexRow], col = pos[kTexCol];
    uint16_t env_row = pos[kEnvRow], env_col = pos[kEnvCol];
    int behind = height(row - across_row, col - across_col);  // pixel i - 1
    int ahead = height(row + across_row, col + across_col);   // pixel i + 1
    int here = 0;
    for (int i = 0;;) {
      int below = height(row + down_row, col + down_col);
      int above = height(row - down_row, col - down_col);
      int x = ahead - behind + (env_row >> 8);
      int y = below - above + (env_col >> 8);
      emit(i, (x < 0 || x > 255 || y < 0 || y > 255) ? -1 : x * 256 + y, row, col);
      if (++i == n) return;
      if (i == 1) here = height(row, col);
      row = static_cast<uint16_t>(row + across[kTexRow]);
      col = static_cast<uint16_t>(col + across[kTexCol]);
      env_row = static_cast<uint16_t>(env_row + across[kEnvRow]);
      env_col = static_cast<uint16_t>(env_col + across[kEnvCol]);
      behind = here;
      here = ahead;
      ahead = height(row + across_row, col + across_col);
    }
  }

  bool prepare(const TriangleSetup& tri, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    DownGradients down;
    if (!setup_down_gradients(a, b, c, down)) return false;
    across_row = tri.across[kTexRow];
    across_col = tri.across[kTexCol];
    down_row = down.tex_row;
    down_col = down.tex_col;
    return true;
  }
};

struct ShadeBumpedRule {
  static constexpr unsigned kAttributes = kAllAttributes;
  Relief relief;
  const uint8_t* shade;
  int16_t across[4] = {};

  bool prepare(const TriangleSetup& tri, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    for (int k = 0; k < 4; ++k) across[k] = tri.across[k];
    return relief.prepare(tri, a, b, c);
  }

  void span(uint8_t* target, int n, const uint16_t pos[4]) const {
    relief.walk(n, pos, across,
                [&](int i, int offset, uint16_t, uint16_t) { target[i] = offset < 0 ? 0 : shade[offset]; });
  }
};

struct TextureBumpedRule {
  static constexpr unsigned kAttributes = kAllAttributes;
  Relief relief;
  const uint8_t* light;
  const uint8_t* texture;
  const uint8_t* colour_table;
  int16_t across[4] = {};

  bool prepare(const TriangleSetup& tri, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    for (int k = 0; k < 4; ++k) across[k] = tri.across[k];
    return relief.prepare(tri, a, b, c);
  }

  void span(uint8_t* target, int n, const uint16_t pos[4]) const {
    relief.walk(n, pos, across, [&](int i, int offset, uint16_t row, uint16_t col) {
      if (offset < 0) {
        target[i] = 0;
      } else {
        int texel = texture[map_offset(row, col)];
        target[i] = colour_table[texel * kLightLevels + light[offset]];
      }
    });
  }
};

}  // namespace

void fill_shade_bumped(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* shade,
                       const uint8_t* bump, uint8_t* target) {
  ShadeBumpedRule rule{{bump, 0, 0, 0, 0}, shade};
  walk_triangle(a, b, c, rule, target);
}

void fill_texture_bumped(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* light,
                         const uint8_t* texture, const uint8_t* bump, const uint8_t* colour_table, uint8_t* target) {
  TextureBumpedRule rule{{bump, 0, 0, 0, 0}, light, texture, colour_table};
  walk_triangle(a, b, c, rule, target);
}

}  // namespace lumaric
