// lumaric_walker.h - the triangle edge walker shared by the four fillers.
//
// A triangle is sorted by y, split into a left and a right chain of edges,
// and walked row by row: the left chain carries x and the four attributes
// (tex_row, tex_col, env_row, env_col), the right chain x alone. Each span
// starts at the left edge's attributes and steps across with gradients that
// are constant for the whole triangle. Positions are 16-bit fixed point:
// x with 6 fraction bits, attributes 8.8 (the integer byte wraps mod 256).
//
// A filler is a pixel rule handed to walk_triangle:
//
//   struct MyRule {
//     static constexpr unsigned kAttributes = kAllAttributes;  // the ones it reads
//     // after the common set-up; false draws nothing
//     bool prepare(const TriangleSetup& tri, const ScreenVertex& a,
//                  const ScreenVertex& b, const ScreenVertex& c);
//     // n > 0 pixels from target on; pos holds the four attributes of the first
//     void span(uint8_t* target, int n, const uint16_t pos[4]) const;
//   };
//   walk_triangle(a, b, c, rule, back_buffer);   // the walker's state lives in the call
//
// Spans are clipped to columns 0..319 and rows 0..199 (geometry on the screen
// draws exactly as unclipped); the attributes of a clipped span start where
// the unclipped span would have reached.
#pragma once

#include <cstdint>

#include "lumaric_data.h"

namespace lumaric {

enum Attribute { kTexRow = 0, kTexCol = 1, kEnvRow = 2, kEnvCol = 3 };

inline int16_t attribute(const ScreenVertex& v, int a) {
  switch (a) {
    case kTexRow: return v.tex_row;
    case kTexCol: return v.tex_col;
    case kEnvRow: return v.env_row;
    default: return v.env_col;
  }
}

// One side of the triangle: one or two edges, each from an upper to a lower vertex.
struct EdgeChain {
  const ScreenVertex* upper[2];
  const ScreenVertex* lower[2];
  int edges;             // edges in the chain
  int next_edge;         // the edge the next set-up starts
  int rows;              // rows still to walk on the current edge
  int16_t x, x_step;     // 6 fraction bits
  uint16_t position[4];  // 8.8, left chain only
  int16_t step[4];       // 8.8 per row, left chain only
};

struct EdgeWalker {
  EdgeChain left, right;
  unsigned attributes;  // bit a set: attribute a is walked (the rule reads it)
};

constexpr unsigned kAllAttributes = 0xF;
constexpr unsigned kShadeAttributes = (1u << kEnvRow) | (1u << kEnvCol);

// Start the next edge of a chain of the fill in progress; return its height
// in rows, 0 when flat.
int setup_left_edge(EdgeWalker& walker);
int setup_right_edge(EdgeWalker& walker);

// The triangle after set-up steps 1 to 8.
struct TriangleSetup {
  const ScreenVertex* top;
  const ScreenVertex* middle;
  const ScreenVertex* bottom;
  int16_t t;          // middle row as a fraction of the height, 6 fraction bits
  int16_t w;          // span width on the middle row, 6 fraction bits, limited to |w| >= 64
  int16_t across[4];  // 8.8 change per pixel to the right, per attribute
};

// Sorts, sizes, chains and starts the edges and computes the across
// gradients of the attributes in the mask (the others are left 0: a rule
// that does not read them cannot show them). False when nothing is drawn.
bool setup_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, TriangleSetup& tri,
                    EdgeWalker& walker, unsigned attributes = kAllAttributes);

// ((p.a - q.a) * 2^14 + (r.a - p.a) * t * 256) / w in 32-bit arithmetic,
// kept as a signed 16-bit 8.8 value.
int16_t span_gradient(int pa, int qa, int ra, int16_t t, int16_t w);

// Moves a chain on by one row (stepping, or starting its next edge);
// false ends the triangle.
bool advance_left_edge(EdgeWalker& walker);
bool advance_right_edge(EdgeWalker& walker);

// Above the screen nothing is drawn: both chains step down `rows` rows at
// once (no more than either current edge has left), exactly as row by row.
void skip_rows(EdgeWalker& walker, int rows);

inline int clip_row_start(int column) { return column < 0 ? 0 : column; }
inline int clip_row_end(int column) { return column > 320 ? 320 : column; }

template <typename Rule>
void walk_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Rule& rule, uint8_t* target) {
  TriangleSetup tri;
  EdgeWalker walker;
  if (!setup_triangle(a, b, c, tri, walker, Rule::kAttributes)) return;
  if (!rule.prepare(tri, a, b, c)) return;
  EdgeChain& left = walker.left;
  EdgeChain& right = walker.right;
  for (int row = tri.top->y;; ++row) {
    if (row >= 200) return;  // rows only grow: nothing more can show
    if (row < 0) {
      int skip = -row;
      if (skip > left.rows - 1) skip = left.rows - 1;
      if (skip > right.rows - 1) skip = right.rows - 1;
      if (skip > 0) {
        skip_rows(walker, skip);
        row += skip;
      }
    }
    int first = left.x >> 6;
    int n = (right.x >> 6) - first;
    if (n > 0 && row >= 0 && row < 200) {
      int start = clip_row_start(first);
      int end = clip_row_end(first + n);
      if (start < end) {
        int skipped = start - first;
        uint16_t pos[4];
        for (int k = 0; k < 4; ++k) {
          pos[k] = static_cast<uint16_t>(left.position[k] + skipped * tri.across[k]);
        }
        rule.span(target + row * 320 + start, end - start, pos);
      }
    }
    // advance_left_edge and advance_right_edge, with the row steps in line
    // and only the attributes the rule reads stepped (the others stay 0).
    if (--left.rows > 0) {
      left.x = static_cast<int16_t>(left.x + left.x_step);
      for (int k = 0; k < 4; ++k) {
        if ((Rule::kAttributes & (1u << k)) != 0) {
          left.position[k] = static_cast<uint16_t>(left.position[k] + left.step[k]);
        }
      }
    } else if (left.next_edge >= left.edges || setup_left_edge(walker) == 0) {
      return;
    }
    if (--right.rows > 0) {
      right.x = static_cast<int16_t>(right.x + right.x_step);
    } else if (right.next_edge >= right.edges || setup_right_edge(walker) == 0) {
      return;
    }
  }
}

// The plain fillers: shade map at the shade coordinates, and texel lit
// through colour_table (State::colour_table).
void fill_shade(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* shade,
                uint8_t* target);
void fill_texture_lit(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const uint8_t* light,
                      const uint8_t* texture, const uint8_t* colour_table, uint8_t* target);

}  // namespace lumaric
