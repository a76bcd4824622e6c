// volblob_draw.h - projection and depth-buffered textured triangles.
//
// Once a frame draw_surface walks every cell of the field grid, polygonises it
// and fills each triangle into screen_buffer against depth_buffer, with colours
// read from texture_image at a position that follows the projected vertex
// (u, v grow with the screen position and shrink with the distance).
//
//   clear_depth_buffer();       // before the first frame, then after each present
//   draw_surface();             // after evaluate_field
//
// The filler runs in 32-bit integers with 16 fraction bits; the right end pixel
// of a span and the bottom row of a triangle are never drawn, and between equal
// depths the later triangle wins. Depth grows toward the viewer.
#pragma once

#include <cstdint>

#include "volblob_field.h"

constexpr int kTextureBytes = 65536;
constexpr int kEdgeRows = 200;
constexpr int32_t empty_depth = -80000;

struct ScreenVertex {
  float sx, sy;    // screen pixel
  float depth;     // world z - 820: -820 at the far face, -500 at the near one
  float u, v;      // texture column and row
};

// One side of one row of the triangle being filled, whole numbers.
struct EdgeSide {
  int32_t x, depth, u, v;
};

// Integer vertex handed to walk_edge: the truncated ScreenVertex.
struct EdgePoint {
  int32_t x, y, depth, u, v;
};

extern uint8_t screen_buffer[64000];
extern int32_t depth_buffer[64000];
extern uint8_t texture_image[kTextureBytes];
extern EdgeSide edge_rows[kEdgeRows][2];

void clear_depth_buffer();
void clear_screen_buffer();

ScreenVertex project_vertex(WorldVertex w);

// A 16.16 step: (difference * 65536) / count, truncated toward zero; count > 0.
int32_t fixed_step(int32_t difference, int32_t count);

// Side 0: the path through the middle vertex; side 1: the long edge.
void walk_edge(EdgePoint a, EdgePoint b, int side);
void fill_span(int y);
void draw_triangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2);
// The same pixels and depths as draw_triangle, without going through
// edge_rows (which it leaves as it was); draw_surface draws with it.
void fill_triangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2);

void draw_surface();
