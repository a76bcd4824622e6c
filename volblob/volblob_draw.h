// volblob_draw.h - projection and depth-buffered textured triangles.
//
// Once a frame draw_surface walks every cell of the field grid, polygonises it
// and fills each triangle into the canvas's screen_buffer against its
// depth_buffer, with colours read from its texture_image at a position that
// follows the projected vertex (u, v grow with the screen position and shrink
// with the distance).
//
//   Canvas canvas{};  SurfaceCache cache{};   // large: keep them on the heap
//   clear_depth_buffer(canvas);               // before the first frame, then after each present
//   draw_surface(field, cache, canvas);       // after evaluate_field
//
// The filler runs in 32-bit integers with 16 fraction bits; the right end pixel
// of a span and the bottom row of a triangle are never drawn, and between equal
// depths the later triangle wins. Depth grows toward the viewer.
#pragma once

#include <cstdint>

#include "volblob_field.h"

namespace volblob {

constexpr int kTextureBytes = 65536;
constexpr int kEdgeRows = 200;  // screen rows a triangle can fill
constexpr int32_t empty_depth = -80000;

struct ScreenVertex {
  float sx, sy;  // screen pixel
  float depth;   // world z - 820: -820 at the far face, -500 at the near one
  float u, v;    // texture column and row
};

// A vertex as the filler walks it: the truncated ScreenVertex.
struct EdgePoint {
  int32_t x, y, depth, u, v;
};

// What the filler draws into and reads: the picture, its depth buffer (pixel
// (x, y) of both at y * 320 + x) and the texture.
struct Canvas {
  uint8_t screen_buffer[64000] = {};
  int32_t depth_buffer[64000] = {};
  uint8_t texture_image[kTextureBytes] = {};
};

// A vertex ready for the filler: the float sy that orders it and its
// truncated integers.
struct FillVertex {
  float sy;
  EdgePoint point;
};

// Each cut edge's vertex is interpolated, projected and truncated once a
// frame and kept here for the neighbouring cells that share the grid edge:
// one slot per grid edge and direction (3 axes x 2 directions per sample).
// A slot belongs to the frame whose number it holds.
struct CachedVertex {
  uint32_t frame;
  FillVertex vertex;
};
constexpr int kCacheSlots = 6 * kFieldSize;

struct SurfaceCache {
  uint8_t sample_below[kFieldSize] = {};  // 1 where the sample lies below the iso level
  CachedVertex vertex_cache[kCacheSlots] = {};
  uint32_t surface_frame = 0;  // the frame being drawn
};

void clear_depth_buffer(Canvas& canvas);
void clear_screen_buffer(Canvas& canvas);

ScreenVertex project_vertex(WorldVertex w);

// A 16.16 step: (difference * 65536) / count, truncated toward zero; count > 0.
int32_t fixed_step(int32_t difference, int32_t count);

// One triangle: the same pixels and depths as the two-pass filler of the
// reference kernels (edges into a table of rows, then the spans), with each
// row's two sides taken straight from the edge walkers; draw_surface draws
// with it.
void fill_triangle(Canvas& canvas, ScreenVertex v0, ScreenVertex v1, ScreenVertex v2);

void draw_surface(const Field& field, SurfaceCache& cache, Canvas& canvas);

// 64000 depths kept somewhere other than a Canvas (a view keeps them in its
// own picture): load and store pixel p = y * 320 + x of them.
struct DepthPlane {
  void* place;
  int32_t (*load)(const void* place, int p);
  void (*store)(void* place, int p, int32_t depth);
};

// The depth buffer draw_surface leaves from this field when it starts from a
// cleared one, into the plane (every pixel set to empty_depth first): the
// same triangles, vertices and pixels, without the picture or the cache.
void draw_surface_depths(const Field& field, const DepthPlane& plane);

}  // namespace volblob
