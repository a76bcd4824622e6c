// volblob_reference.h - the first, straightforward volblob frame kernels, kept
// to check the program's faster ones against, bit for bit, and to measure them.
//
//   volblob_reference::render_frame(state);   // the same State as volblob::frame(state)
//
// They read and write the core's State (its field, canvas and balls).
//
// The filler is the two-pass one: a triangle's edges are walked into
// edge_rows (per screen row, the two sides' x, depth, u and v), then each
// row's span is filled from it. The right end pixel of a span and the bottom
// row are never drawn; spans are not clipped to the row (every triangle it is
// given lies within columns 0..320).
#pragma once

#include <cstdint>

#include "volblob_draw.h"
#include "volblob_field.h"
#include "volblob_scene.h"

namespace volblob_reference {

// One side of one row of the triangle being filled, whole numbers.
struct EdgeSide {
  int32_t x, depth, u, v;
};

// Rows 0..199 of the last triangle walked; side 0 is the path through the
// middle vertex, side 1 the long edge.
extern EdgeSide edge_rows[volblob::kEdgeRows][2];

// The filler: one edge into edge_rows (rows off the screen are not kept),
// one span (rows off the screen are ignored), one triangle.
void walk_edge(volblob::EdgePoint a, volblob::EdgePoint b, int side);
void fill_span(volblob::Canvas& canvas, int y);
void draw_triangle(volblob::Canvas& canvas, volblob::ScreenVertex v0, volblob::ScreenVertex v1,
                   volblob::ScreenVertex v2);

// Every sample, every ball: three squares at extended precision and a lookup.
void evaluate_field(volblob::Field& field, const volblob::BallCentre centres[5]);

// Every cell gathered and polygonised, its triangles projected and filled.
void draw_surface(const volblob::Field& field, volblob::Canvas& canvas);

// evaluate_field and draw_surface from the current ball centres.
void render_frame(volblob::State& state);

// Both buffers cleared whole, every ball turned.
void finish_frame(volblob::State& state);

}  // namespace volblob_reference
