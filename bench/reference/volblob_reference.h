// volblob_reference.h - the first, straightforward volblob frame kernels, kept
// to check the program's faster ones against, bit for bit, and to measure them.
//
//   volblob_reference::render_frame();   // same buffers as ::render_frame()
//
// They read and write the program's own tables and buffers (field_grid,
// screen_buffer, depth_buffer, texture_image, balls).
#pragma once

#include "volblob_draw.h"
#include "volblob_field.h"

namespace volblob_reference {

// The filler: one edge into edge_rows, one span, one triangle.
void walk_edge(EdgePoint a, EdgePoint b, int side);
void fill_span(int y);
void draw_triangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2);

// Every sample, every ball: three squares at extended precision and a lookup.
void evaluate_field(const BallCentre centres[5]);

// Every cell gathered and polygonised, its triangles projected and filled.
void draw_surface();

// evaluate_field and draw_surface from the current ball centres.
void render_frame();

// Both buffers cleared whole, every ball turned.
void finish_frame();

}  // namespace volblob_reference
