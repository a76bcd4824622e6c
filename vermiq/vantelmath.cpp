// vantelmath.cpp - the operations of vantelmath.h.
//
// Sums of products are accumulated in double, term by term in index order,
// and rounded to float once, where the result is stored; that keeps every
// result reproducible to the bit on any machine with IEEE arithmetic.
#include "vantelmath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantelmath {

namespace {

constexpr float kSixth = 1.0f / 6.0f;      // 0.16666667
constexpr float kTwoThirds = 2.0f / 3.0f;  // 0.66666669

inline float at(const matrix_4& m, int i, int j) { return m.m[4 * i + j]; }
inline float& at(matrix_4& m, int i, int j) { return m.m[4 * i + j]; }

// The parameter row T(t) = [t^3, t^2, t, 1], powers formed in double.
row_4 parameter_row(float t) {
  // Widening t first makes both products double, so each power is rounded to float just once;
  // float arithmetic would already round the square before the cube is formed.
  const double d = t;
  return row_4{{static_cast<float>(d * d * d), static_cast<float>(d * d), t, 1.0f}};
}

// Weights of one uniform B-spline segment at t, blended over the four points
// starting at floor(t).
void bspline_blend(float t, const matrix_4& basis, const point_2* points, point_2& out) {
  // The whole part of t picks the segment and the fraction the place in it: t = 2.25 blends
  // points[2] to points[5] at u = 0.25. A whole t belongs to the segment it starts, so t = 1.0
  // reads five points, though the fifth gets weight 0.
  const float start = std::floor(t);
  const float u = t - start;
  row_4 w;
  cubic_weights(u, basis, w);
  blend_2(w, points + static_cast<long>(start), out);
}

// The two partial products of the patch: weights a along each row, b across.
void blend_patch(const row_4& a, const row_4& b, const patch_3& g, vector_3& out) {
  // q[i] is row i of the patch blended with a; b then blends those four into one. Position and
  // slope differ only in the weights passed in.
  vector_3 q[4];
  blend_rows_3(q, a, g);
  blend_3(out, q, b);
}

}  // namespace

const matrix_4 identity_4 = {{
    1,
    0,
    0,
    0,
    0,
    1,
    0,
    0,
    0,
    0,
    1,
    0,
    0,
    0,
    0,
    1,
}};

// Rows run from the t^3 coefficients down to the constants, and column j belongs to control point
// j. At t = 0 only the last row counts, giving weights 1, 0, 0, 0; at t = 1 the columns sum to 0,
// 0, 0, 1. The curve thus starts and ends on its outer points.
const matrix_4 bezier_basis = {{
    -1,
    3,
    -3,
    1,
    3,
    -6,
    3,
    0,
    -3,
    3,
    0,
    0,
    1,
    0,
    0,
    0,
}};

// The derivative of bezier_basis, moved down a row so that the same parameter row serves: 3 times
// its t^3 row stands at t^2, 2 times its t^2 row at t, and its t row at 1.
const matrix_4 bezier_slope_basis = {{
    0,
    0,
    0,
    0,
    -3,
    9,
    -9,
    3,
    6,
    -12,
    6,
    0,
    -3,
    3,
    0,
    0,
}};

// At u = 0 the weights are 1/6, 2/3, 1/6, 0 and at u = 1 they are 0, 1/6, 2/3, 1/6. Moving on by
// one control point therefore starts the next segment where the last one ended.
const matrix_4 bspline_basis = {{
    -kSixth,
    0.5f,
    -0.5f,
    kSixth,
    0.5f,
    -1.0f,
    0.5f,
    0,
    -0.5f,
    0,
    0.5f,
    0,
    kSixth,
    kTwoThirds,
    kSixth,
    0,
}};

// Derived from bspline_basis as bezier_slope_basis is from bezier_basis. At u = 0 it gives half
// the step from the first point to the third.
const matrix_4 bspline_slope_basis = {{
    0,
    0,
    0,
    0,
    -0.5f,
    1.5f,
    -1.5f,
    0.5f,
    1.0f,
    -2.0f,
    1.0f,
    0,
    -0.5f,
    0,
    0.5f,
    0,
}};

void transpose_4(matrix_4& out, const matrix_4& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) at(out, i, j) = at(m, j, i);
}

void multiply_4(matrix_4& out, const matrix_4& a, const matrix_4& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(at(a, i, k)) * at(b, k, j);
      at(out, i, j) = static_cast<float>(sum);
    }
  }
}

void row_times_matrix_4(row_4& out, const row_4& v, const matrix_4& m) {
  for (int j = 0; j < 4; ++j) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += static_cast<double>(v.v[k]) * at(m, k, j);
    out.v[j] = static_cast<float>(sum);
  }
}

void outer_product_4(matrix_4& out, const row_4& a, const row_4& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) at(out, i, j) = b.v[i] * a.v[j];
}

void matrix_times_column_4(row_4& out, const matrix_4& m, const row_4& v) {
  for (int i = 0; i < 4; ++i) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += static_cast<double>(at(m, i, k)) * v.v[k];
    out.v[i] = static_cast<float>(sum);
  }
}

void scale_4(matrix_4& out, const matrix_4& m, float s) {
  for (int e = 0; e < 16; ++e) out.m[e] = m.m[e] * s;
}

void copy_4(matrix_4& out, const matrix_4& m) {
  for (int e = 0; e < 16; ++e) out.m[e] = m.m[e];
}

void translation_4(matrix_4& out, const vector_3& v) {
  copy_4(out, identity_4);
  // The offsets go in the bottom row because points multiply from the left: the 1 in [x, y, z, 1]
  // picks that row up and adds it.
  at(out, 3, 0) = v.x;
  at(out, 3, 1) = v.y;
  at(out, 3, 2) = v.z;
}

void rotation_4(matrix_4& out, int16_t axis, float angle) {
  copy_4(out, identity_4);
  int a, b;
  switch (axis) {
    case 0:
      a = 1;
      b = 2;
      break;
    case 1:
      a = 0;
      b = 2;
      break;
    case 2:
      a = 0;
      b = 1;
      break;
    default: return;
  }
  // The cosine and sine are taken in double and rounded once.
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  // With row vectors, row a is the image of axis a, so a positive angle turns a towards b: for
  // axis 2 and a quarter turn, (1, 0, 0) goes to about (0, 1, 0).
  at(out, a, a) = c;
  at(out, b, b) = c;
  at(out, a, b) = s;
  at(out, b, a) = -s;
}

void blend_2(const row_4& w, const point_2 g[4], point_2& out) {
  double x = 0.0, y = 0.0;
  for (int j = 0; j < 4; ++j) {
    x += static_cast<double>(w.v[j]) * g[j].x;
    y += static_cast<double>(w.v[j]) * g[j].y;
  }
  out.x = static_cast<float>(x);
  out.y = static_cast<float>(y);
}

void cubic_weights(float t, const matrix_4& basis, row_4& out) {
  const row_4 row = parameter_row(t);
  row_times_matrix_4(out, row, basis);
}

void bspline_point_2(float t, const point_2* points, point_2& out) { bspline_blend(t, bspline_basis, points, out); }

void bspline_tangent_2(float t, const point_2* points, point_2& out) {
  bspline_blend(t, bspline_slope_basis, points, out);
}

void normalize_2(point_2& p) {
  const float d = static_cast<float>(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y);
  const float length = std::sqrt(d);
  p.x /= length;
  p.y /= length;
}

void blend_rows_3(vector_3 out[4], const row_4& w, const patch_3& g) {
  for (int i = 0; i < 4; ++i) {
    double x = 0.0, y = 0.0, z = 0.0;
    for (int j = 0; j < 4; ++j) {
      const vector_3& p = g.p[4 * i + j];
      x += static_cast<double>(w.v[j]) * p.x;
      y += static_cast<double>(w.v[j]) * p.y;
      z += static_cast<double>(w.v[j]) * p.z;
    }
    out[i] = vector_3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }
}

void blend_3(vector_3& out, const vector_3 q[4], const row_4& w) {
  double x = 0.0, y = 0.0, z = 0.0;
  for (int i = 0; i < 4; ++i) {
    x += static_cast<double>(w.v[i]) * q[i].x;
    y += static_cast<double>(w.v[i]) * q[i].y;
    z += static_cast<double>(w.v[i]) * q[i].z;
  }
  out = vector_3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

void bezier_patch_point_3(float s, float t, const patch_3& g, vector_3& out) {
  row_4 a, b;
  // The weights for s act within a row and those for t across the rows, so (s, t) = (0, 0) gives
  // p[0], (1, 0) gives p[3] and (0, 1) gives p[12].
  cubic_weights(s, bezier_basis, a);
  cubic_weights(t, bezier_basis, b);
  blend_patch(a, b, g, out);
}

void cross_3(vector_3& out, const vector_3& a, const vector_3& b) {
  const double ax = a.x, ay = a.y, az = a.z;
  out.x = static_cast<float>(ay * b.z - az * b.y);
  out.y = static_cast<float>(az * b.x - ax * b.z);
  out.z = static_cast<float>(ax * b.y - ay * b.x);
}

void normalize_3(vector_3& v) {
  const double x = v.x, y = v.y, z = v.z;
  // The squares are summed in double but tested as a float: a lone component of 1e-23 squares to
  // 1e-46, which becomes 0 here.
  float d = static_cast<float>(x * x + y * y + z * z);
  // A vector too short to have a length (zero, or squares that round to
  // zero) is divided by 1 and so comes back unchanged.
  if (d == 0.0f) d = 1.0f;
  const float length = std::sqrt(d);
  if (length == 0.0f) vantelmath_divide_by_zero();
  v.x /= length;
  v.y /= length;
  v.z /= length;
}

// Crosses the two partial derivatives, s first; swapping them would flip the normal. The result is
// not scaled to unit length, and it is zero where the derivatives are parallel or one vanishes.
void bezier_patch_normal_3(float s, float t, const patch_3& g, vector_3& out) {
  row_4 a, b;
  vector_3 along_s, along_t;
  cubic_weights(s, bezier_slope_basis, a);
  cubic_weights(t, bezier_basis, b);
  blend_patch(a, b, g, along_s);
  cubic_weights(s, bezier_basis, a);
  cubic_weights(t, bezier_slope_basis, b);
  blend_patch(a, b, g, along_t);
  cross_3(out, along_s, along_t);
}

void vantelmath_divide_by_zero() {
  std::printf("\nERROR - divide by zero in vantelmath:normalize_3");
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace vantelmath
