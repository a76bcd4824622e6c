// vantelmath.h - fixed-size linear algebra for the vermiq screen saver.
//
// A library of its own, in namespace vantelmath.
//
// 4 x 4 matrices, 3-D vectors, cubic basis matrices, cubic curves in the plane
// and bicubic Bezier patches in space. Nothing is allocated and nothing is
// kept: every operation reads caller-owned values and writes its result
// through an output argument, which must not share storage with an input.
//
//   row_4 w;  cubic_weights(0.25f, bspline_basis, w);
//   point_2 g[4] = {...}, p;  blend_2(w, g, p);     // or bspline_point_2(t, g, p)
//
// Points and parameter rows are row vectors on the left of a matrix
// (p' = p x M); matrices are row-major, element (i, j) is m[4 * i + j].
//
// Precision: every stored number is a float. Every sum of products is formed
// in double and rounded to float once, when stored; the entries of the
// parameter row T(t) = [t*t*t, t*t, t, 1] are formed in double from the float t
// and rounded to float when stored.
#pragma once

#include <cstdint>

namespace vantelmath {

struct vector_3 {
  float x, y, z;
};

struct point_2 {
  float x, y;
};

// A row or column of a matrix, four weights, or the parameter row T(t).
struct row_4 {
  float v[4];
};

struct matrix_4 {
  float m[16];
};

// Sixteen control points of a bicubic patch, row-major: point (i, j) is
// p[4 * i + j]; the parameter s runs within a row (j), t from row to row (i).
struct patch_3 {
  vector_3 p[16];
};

extern const matrix_4 identity_4;
extern const matrix_4 bezier_basis;
extern const matrix_4 bezier_slope_basis;
extern const matrix_4 bspline_basis;
extern const matrix_4 bspline_slope_basis;

// Matrices.
void transpose_4(matrix_4& out, const matrix_4& m);
void multiply_4(matrix_4& out, const matrix_4& a, const matrix_4& b);
void row_times_matrix_4(row_4& out, const row_4& v, const matrix_4& m);
// out(i, j) = b(i) * a(j): b runs down the rows, a across the columns.
void outer_product_4(matrix_4& out, const row_4& a, const row_4& b);
void matrix_times_column_4(row_4& out, const matrix_4& m, const row_4& v);
void scale_4(matrix_4& out, const matrix_4& m, float s);
void copy_4(matrix_4& out, const matrix_4& m);
void translation_4(matrix_4& out, const vector_3& v);
// axis 0, 1 or 2 (x, y, z); angle in radians. Any other axis is a caller
// error: out is then left as the identity.
void rotation_4(matrix_4& out, int16_t axis, float angle);

// Cubic curves in the plane.
void blend_2(const row_4& w, const point_2 g[4], point_2& out);
void cubic_weights(float t, const matrix_4& basis, row_4& out);
// points must hold at least floor(t) + 4 entries, t >= 0.
void bspline_point_2(float t, const point_2* points, point_2& out);
void bspline_tangent_2(float t, const point_2* points, point_2& out);
// No guard: p must not be the zero vector.
void normalize_2(point_2& p);

// Bicubic Bezier patches in space.
void blend_rows_3(vector_3 out[4], const row_4& w, const patch_3& g);
void blend_3(vector_3& out, const vector_3 q[4], const row_4& w);
void bezier_patch_point_3(float s, float t, const patch_3& g, vector_3& out);
void cross_3(vector_3& out, const vector_3& a, const vector_3& b);
// A zero vector comes back unchanged; a zero length ends the program with
// "\nERROR - divide by zero in vantelmath:normalize_3" and status 1.
void normalize_3(vector_3& v);
void bezier_patch_normal_3(float s, float t, const patch_3& g, vector_3& out);

// The error exit of normalize_3. The guard stays as the library defines it,
// though with IEEE single precision a non-zero square sum never has a zero root.
[[noreturn]] void vantelmath_divide_by_zero();

}  // namespace vantelmath
