// vantelmath_test.cpp - the vector and matrix library: bases, weights,
// curves, patches, rotation, normalising and the precision rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "vantelmath.h"

using namespace vantelmath;

namespace {

// Matrices are stored row by row, so element (3, 1) is m.m[13].
float element(const matrix_4& m, int i, int j) { return m.m[4 * i + j]; }

// A tolerance of 0 demands equal values, though 0 and -0 still pass as equal.
void expect_matrix_near(const matrix_4& a, const matrix_4& b, float tolerance) {
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(a.m[e], b.m[e], tolerance) << "element " << e;
}

// The B-spline weights and their derivatives written out as polynomials.
row_4 closed_form_bspline_weights(double u) {
  // The polynomials are evaluated in double and rounded once per weight. At u = 0 they give 1/6,
  // 4/6, 1/6, 0.
  const double v = 1.0 - u;
  return row_4{{static_cast<float>(v * v * v / 6), static_cast<float>((3 * u * u * u - 6 * u * u + 4) / 6),
                static_cast<float>((-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6), static_cast<float>(u * u * u / 6)}};
}

// These are the term by term derivatives of the weights, so they sum to zero: at u = 0 they are
// -1/2, 0, 1/2, 0.
row_4 closed_form_bspline_slopes(double u) {
  const double v = 1.0 - u;
  return row_4{{static_cast<float>(-v * v / 2), static_cast<float>((3 * u * u - 4 * u) / 2),
                static_cast<float>((-3 * u * u + 2 * u + 1) / 2), static_cast<float>(u * u / 2)}};
}

TEST(VantelmathBases, BsplineBasisIsOneSixthOfTheIntegerBasis) {
  // Rows belong to t^3, t^2, t and 1 in that order, so the last row, 1 4 1 0, is six times the
  // weights at t = 0.
  const float sixfold[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0};
  // The division is done in double and rounded once, and the library's constants must match that
  // float exactly.
  for (int e = 0; e < 16; ++e) EXPECT_EQ(bspline_basis.m[e], static_cast<float>(sixfold[e] / 6.0)) << e;
  EXPECT_EQ(element(bspline_basis, 3, 0), 0.16666667f);
  EXPECT_EQ(element(bspline_basis, 3, 1), 0.66666669f);
}

// T(t) x slope basis must equal T'(t) x basis, T'(t) = [3t^2, 2t, 1, 0].
TEST(VantelmathBases, SlopeBasesAreTheDerivativeForms) {
  struct Case {
    const char* name;
    const matrix_4* basis;
    const matrix_4* slope;
  };
  const Case cases[] = {{"bezier", &bezier_basis, &bezier_slope_basis},
                        {"bspline", &bspline_basis, &bspline_slope_basis}};
  for (const Case& c : cases) {
    for (float t : {0.0f, 0.2f, 0.5f, 0.75f, 1.0f}) {
      row_4 slope, derivative;
      cubic_weights(t, *c.slope, slope);
      // This row is formed in float while the library forms its powers in double, so the two sides
      // are compared within a tolerance. At t = 1 it is [3, 2, 1, 0].
      const row_4 t_prime{{3 * t * t, 2 * t, 1, 0}};
      row_times_matrix_4(derivative, t_prime, *c.basis);
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(slope.v[j], derivative.v[j], 2e-6f) << c.name << " t=" << t << " j=" << j;
    }
  }
}

// The B-spline weights at t = 1 are those at t = 0 moved one place along, which is what makes
// neighbouring segments meet at a shared point.
TEST(VantelmathWeights, EndsOfBothBases) {
  struct Case {
    const char* name;
    const matrix_4* basis;
    float t;
    row_4 expected;
  };
  const float sixth = 1.0f / 6.0f, two_thirds = 2.0f / 3.0f;
  const Case cases[] = {
      {"bspline t=0", &bspline_basis, 0.0f, {{sixth, two_thirds, sixth, 0}}},
      {"bspline t=1", &bspline_basis, 1.0f, {{0, sixth, two_thirds, sixth}}},
      {"bezier t=0", &bezier_basis, 0.0f, {{1, 0, 0, 0}}},
      {"bezier t=1", &bezier_basis, 1.0f, {{0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    row_4 w;
    cubic_weights(c.t, *c.basis, w);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(w.v[j], c.expected.v[j], 3e-8f) << c.name << " j=" << j;
  }
  // The Bezier ends are exact, so a patch corner is exactly its control point.
  row_4 w;
  // At t = 1 the parameter row is all ones, so each weight is the sum of a basis column: -1 + 3 -
  // 3 + 1 = 0 for the first and 1 for the last, with no rounding.
  cubic_weights(1.0f, bezier_basis, w);
  EXPECT_EQ(w.v[0], 0.0f);
  EXPECT_EQ(w.v[3], 1.0f);
}

TEST(VantelmathWeights, BsplineWeightsFollowThePolynomialsAndSumToOne) {
  for (int i = 0; i <= 40; ++i) {
    // The closed forms receive this same rounded u, so a difference can only come from evaluating
    // the weights, not from the parameter.
    const float u = static_cast<float>(i * 0.025);
    row_4 w, slopes;
    cubic_weights(u, bspline_basis, w);
    cubic_weights(u, bspline_slope_basis, slopes);
    const row_4 expected = closed_form_bspline_weights(u);
    const row_4 expected_slopes = closed_form_bspline_slopes(u);
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(w.v[j], expected.v[j], 1e-7f) << "u=" << u << " j=" << j;
      EXPECT_NEAR(slopes.v[j], expected_slopes.v[j], 1e-6f) << "u=" << u << " j=" << j;
      sum += w.v[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6) << "u=" << u;
  }
}

// T(t) entries are formed in double from the float t and rounded once: with
// the identity as basis the weights are T(t) itself.
TEST(VantelmathPrecision, ParameterRowIsFormedInDouble) {
  // Counts the values of t where float and double powers disagree. Without one, the exact
  // comparisons below would pass for either way of forming them.
  int discriminating = 0;
  for (int i = 1; i < 200; ++i) {
    const float t = static_cast<float>(i) * 0.0137f;
    row_4 row;
    cubic_weights(t, identity_4, row);
    // The cast comes last: t * t is exact in double, since two 24-bit significands need at most 48
    // of its 53 bits.
    const float cube = static_cast<float>(static_cast<double>(t) * t * t);
    const float square = static_cast<float>(static_cast<double>(t) * t);
    EXPECT_EQ(row.v[0], cube) << "t=" << t;
    EXPECT_EQ(row.v[1], square) << "t=" << t;
    EXPECT_EQ(row.v[2], t);
    EXPECT_EQ(row.v[3], 1.0f);
    // Volatile makes each product be stored as a float, so extra precision held in a register
    // cannot hide the difference being counted.
    volatile float chained = t * t;
    chained = chained * t;
    if (chained != cube) ++discriminating;
  }
  EXPECT_GT(discriminating, 0) << "no t told float from double powers apart";
}

// Sums whose float running total would lose a term: 1e8 + 1 - 1e8.
TEST(VantelmathPrecision, SumsOfProductsAreRoundedOnceWhenStored) {
  // Floats near 1e8 are 8 apart, so a float total of 1e8 + 1 falls back to 1e8 and the sum would
  // end at 0, not 1. The large terms come first and last so that the 1 is added while the total is
  // large.
  matrix_4 m{};
  m.m[0] = 1e8f;
  m.m[4] = 1.0f;
  m.m[8] = -1e8f;  // column 0 holds 1e8, 1, -1e8, 0
  const row_4 ones{{1, 1, 1, 0}};
  row_4 out;
  row_times_matrix_4(out, ones, m);
  EXPECT_EQ(out.v[0], 1.0f);

  // Transposing puts the same three terms in row 0, where the column product sums them in the same
  // order.
  matrix_4 mt, column_out_m;
  transpose_4(mt, m);
  matrix_times_column_4(out, mt, ones);
  EXPECT_EQ(out.v[0], 1.0f);

  matrix_4 a{};
  a.m[0] = a.m[1] = a.m[2] = 1.0f;  // row 0 of a is (1, 1, 1, 0)
  multiply_4(column_out_m, a, m);
  EXPECT_EQ(element(column_out_m, 0, 0), 1.0f);

  // The row of ones now serves as blend weights, which brings the same cancelling sum into the x
  // coordinate.
  const point_2 g[4] = {{1e8f, 0}, {1, 0}, {-1e8f, 0}, {0, 0}};
  point_2 p;
  blend_2(ones, g, p);
  EXPECT_EQ(p.x, 1.0f);

  // 4097 * 4097 is not a float: formed in single the difference is 8193.
  vector_3 c;
  // The x component is 4097 * 4097 - 4097 * 4095 = 16785409 - 16777215 = 8194. The first product
  // is odd and above 2^24, where floats are 2 apart, so it cannot be held in single.
  cross_3(c, vector_3{0, 4097, 4097}, vector_3{0, 4095, 4097});
  EXPECT_EQ(c.x, 8194.0f);
}

TEST(VantelmathCurves, BsplinePointPicksFourPointsFromFloorOfT) {
  // Points outside 2..5 are far away, so using any of them shows.
  const point_2 points[8] = {{1e6f, 1e6f}, {1e6f, -1e6f}, {10, 20},      {40, 80},
                             {100, 60},    {130, 10},     {-1e6f, 1e6f}, {1e6f, 1e6f}};
  // For t = 2.5 the floor picks points 2 to 5 and leaves u = 0.5, giving x = 3360 / 48 = 70.
  point_2 p;
  bspline_point_2(2.5f, points, p);
  // At u = 0.5 the weights are 1/48, 23/48, 23/48, 1/48.
  EXPECT_NEAR(p.x, (10 + 23 * 40 + 23 * 100 + 130) / 48.0, 1e-4);
  EXPECT_NEAR(p.y, (20 + 23 * 80 + 23 * 60 + 10) / 48.0, 1e-4);

  bspline_point_2(2.0f, points, p);  // u = 0: (P2 + 4 P3 + P4) / 6
  EXPECT_NEAR(p.x, (10 + 4 * 40 + 100) / 6.0, 1e-4);
  EXPECT_NEAR(p.y, (20 + 4 * 80 + 60) / 6.0, 1e-4);

  // The fourth point has weight 0 at u = 0, so its huge coordinates show up if it gets any weight.
  // The expected point is (20, 22).
  const point_2 start[4] = {{6, 12}, {18, 30}, {42, 0}, {1e6f, 1e6f}};
  bspline_point_2(0.0f, start, p);  // (P0 + 4 P1 + P2) / 6
  EXPECT_NEAR(p.x, (6 + 4 * 18 + 42) / 6.0, 1e-5);
  EXPECT_NEAR(p.y, (12 + 4 * 30 + 0) / 6.0, 1e-5);
}

TEST(VantelmathCurves, ConsecutiveSegmentsMeet) {
  const point_2 points[6] = {{3, 7}, {250, 40}, {600, 300}, {320, 470}, {15, 200}, {90, 90}};
  // Segment k + 1 reads points up to index k + 4, which must stay below 6, so the two joins at k =
  // 0 and k = 1 are tested.
  for (int k = 0; k + 4 < 6; ++k) {
    row_4 w;
    point_2 end, start;
    cubic_weights(1.0f, bspline_basis, w);
    // The end of segment k is blended by hand, because bspline_point_2 at t = k + 1 already takes
    // its points from the next segment.
    blend_2(w, points + k, end);
    bspline_point_2(static_cast<float>(k + 1), points, start);
    EXPECT_NEAR(end.x, start.x, 1e-4) << "k=" << k;
    EXPECT_NEAR(end.y, start.y, 1e-4) << "k=" << k;
  }
}

TEST(VantelmathCurves, TangentIsTheDerivativeNotNormalised) {
  // Seven points allow t up to 3.0, which reads points 3 to 6. At t = 0 the tangent is (P2 - P0) /
  // 2 = (60, 45), of length 75, so a normalised result would fail.
  const point_2 points[7] = {{0, 0}, {60, 10}, {120, 90}, {200, 40}, {260, 300}, {300, 0}, {0, 0}};
  for (float t : {0.0f, 0.25f, 1.5f, 2.75f, 3.0f}) {
    point_2 tangent;
    bspline_tangent_2(t, points, tangent);
    const int i0 = static_cast<int>(std::floor(t));
    const row_4 w = closed_form_bspline_slopes(t - i0);
    double x = 0, y = 0;
    for (int j = 0; j < 4; ++j) {
      x += w.v[j] * points[i0 + j].x;
      y += w.v[j] * points[i0 + j].y;
    }
    EXPECT_NEAR(tangent.x, x, 1e-3) << "t=" << t;
    EXPECT_NEAR(tangent.y, y, 1e-3) << "t=" << t;
  }
}

TEST(VantelmathNormalise, Normalize2) {
  struct Case {
    point_2 in, out;
  };
  // The lengths are 5, 5 and 2, and the quotients must equal the nearest floats exactly.
  const Case cases[] = {{{3, 4}, {0.6f, 0.8f}}, {{0, -5}, {0, -1}}, {{-2, 0}, {-1, 0}}};
  for (const Case& c : cases) {
    point_2 p = c.in;
    normalize_2(p);
    EXPECT_EQ(p.x, c.out.x);
    EXPECT_EQ(p.y, c.out.y);
  }
}

TEST(VantelmathNormalise, Normalize3CasesPrintNothing) {
  struct Case {
    vector_3 in, out;
  };
  // For 1e-30 the square is far below the smallest float, so the vector counts as zero length and
  // comes back unchanged instead of as a unit vector. The last case has length sqrt(4 + 9 + 36) =
  // 7.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},  // zero length: divided by 1
      {{3, 0, 4}, {0.6f, 0, 0.8f}},
      {{0, -2, 0}, {0, -1, 0}},
      {{1e-30f, 0, 0}, {1e-30f, 0, 0}},  // the square rounds to zero
      {{2, 3, 6}, {2.0f / 7, 3.0f / 7, 6.0f / 7}},
  };
  for (const Case& c : cases) {
    vector_3 v = c.in;
    // Capturing spans just the call, so the test also shows that a zero vector does not bring up
    // the divide by zero message.
    testing::internal::CaptureStdout();
    normalize_3(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.z, c.out.z);
  }
}

// GoogleTest runs the statement in a child process, so neither the exit nor the redirected output
// touches the other tests. Suites whose names end in DeathTest are run first.
TEST(VantelmathNormaliseDeathTest, DivideByZeroMessageAndStatus) {
  // Standard output is sent to the death test's standard error to be read.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        vantelmath_divide_by_zero();
      },
      testing::ExitedWithCode(1), "^\nERROR - divide by zero in vantelmath:normalize_3$");
}

TEST(VantelmathMatrices, RotationAtAngleZeroIsIdentity) {
  for (int16_t axis = 0; axis < 3; ++axis) {
    matrix_4 r;
    rotation_4(r, axis, 0.0f);
    // Exact comparison works because cos 0 is 1 and sin 0 is 0, and a negated sine of -0 still
    // equals 0.
    for (int e = 0; e < 16; ++e) EXPECT_EQ(r.m[e], identity_4.m[e]) << "axis " << axis << " e " << e;
  }
}

TEST(VantelmathMatrices, RotationTurnsTheRightPlaneTheRightWay) {
  // This float is not exactly half of pi, so its cosine is tiny but not zero; the results are
  // therefore compared within 1e-6.
  const float quarter = 1.5707963f;
  struct Case {
    int16_t axis;
    row_4 in, out;
  };
  // Axis 1 takes x to z and z to -x, the opposite sense to the cyclic order that axes 0 and 2
  // follow. The table fixes these signs, so changing one changes the convention.
  const Case cases[] = {
      {2, {{1, 0, 0, 1}}, {{0, 1, 0, 1}}},                                        // x -> y
      {2, {{0, 1, 0, 1}}, {{-1, 0, 0, 1}}},                                       // y -> -x
      {0, {{0, 1, 0, 1}}, {{0, 0, 1, 1}}},                                        // y -> z
      {0, {{0, 0, 1, 1}}, {{0, -1, 0, 1}}}, {1, {{1, 0, 0, 1}}, {{0, 0, 1, 1}}},  // x -> z
      {1, {{0, 0, 1, 1}}, {{-1, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    matrix_4 r;
    row_4 out;
    rotation_4(r, c.axis, quarter);
    row_times_matrix_4(out, c.in, r);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(out.v[j], c.out.v[j], 1e-6f) << "axis " << c.axis << " j " << j;
  }
  matrix_4 r;
  rotation_4(r, 2, 0.5f);
  // Points are rows multiplied from the left, so the positive sine stands in row 0, column 1. The
  // values are taken in double and rounded once.
  EXPECT_EQ(element(r, 0, 0), static_cast<float>(std::cos(0.5)));
  EXPECT_EQ(element(r, 0, 1), static_cast<float>(std::sin(0.5)));
  EXPECT_EQ(element(r, 1, 0), -static_cast<float>(std::sin(0.5)));
  // An axis outside 0..2 turns nothing.
  rotation_4(r, 3, 0.5f);
  // r still holds the turn about axis 2, so this passes only if the call writes the identity
  // instead of leaving its output alone.
  expect_matrix_near(r, identity_4, 0.0f);
}

TEST(VantelmathMatrices, OuterProductPutsBDownTheRows) {
  // Entry (i, j) is b(i) * a(j). With the arguments swapped, entry (0, 3) would be 1 * 13 = 13,
  // not 20.
  const row_4 a{{1, 2, 3, 4}}, b{{5, 7, 11, 13}};
  matrix_4 out;
  outer_product_4(out, a, b);
  EXPECT_EQ(element(out, 0, 3), 20.0f);  // b(0) * a(3)
  EXPECT_EQ(element(out, 3, 0), 13.0f);  // b(3) * a(0)
  const float row1[4] = {7, 14, 21, 28};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(element(out, 1, j), row1[j]);
}

TEST(VantelmathMatrices, ProductsCompose) {
  matrix_4 move, turn, both, scaled;
  translation_4(move, vector_3{10, -20, 30});
  rotation_4(turn, 2, 1.5707963f);
  scale_4(scaled, turn, 2.0f);
  // A row vector meets the left factor first, so the order of the arguments is the order in which
  // the transforms apply.
  multiply_4(both, scaled, move);  // turn and double, then move
  const row_4 p{{1, 0, 0, 1}};
  row_4 q, step, expected;
  row_times_matrix_4(q, p, both);
  row_times_matrix_4(step, p, scaled);
  row_times_matrix_4(expected, step, move);
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(q.v[j], expected.v[j], 1e-5f) << j;
  // scaled doubles the homogeneous 1 as well: (0, 2, 0, 2) moved by w * v.
  EXPECT_NEAR(q.v[0], 20.0f, 1e-5f);
  EXPECT_NEAR(q.v[1], 2.0f - 40.0f, 1e-5f);
  EXPECT_NEAR(q.v[2], 60.0f, 1e-5f);
  EXPECT_EQ(q.v[3], 2.0f);

  // Translations add; the identity changes nothing.
  matrix_4 second, sum, expected_sum, same;
  translation_4(second, vector_3{1, 2, 3});
  multiply_4(sum, move, second);
  translation_4(expected_sum, vector_3{11, -18, 33});
  // The entries are small whole numbers that float holds exactly, so no tolerance is needed.
  expect_matrix_near(sum, expected_sum, 0.0f);
  multiply_4(same, identity_4, both);
  expect_matrix_near(same, both, 0.0f);
}

TEST(VantelmathMatrices, TransposeCopyAndColumnProduct) {
  matrix_4 m, t, c;
  // The values make the matrix unsymmetric, so a missing transpose shows: entry (0, 1) is -3 and
  // entry (1, 0) is -9.
  for (int e = 0; e < 16; ++e) m.m[e] = static_cast<float>(e * e - 7 * e + 3);
  transpose_4(t, m);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(element(t, i, j), element(m, j, i));
  copy_4(c, m);
  expect_matrix_near(c, m, 0.0f);
  const row_4 v{{2, -1, 0.5f, 3}};
  row_4 column, row;
  matrix_times_column_4(column, m, v);
  // Multiplying a matrix by a column equals multiplying the row by its transpose. All terms are
  // multiples of one half, so the results agree exactly; the first is 6 + 3 - 3.5 - 27 = -21.5.
  row_times_matrix_4(row, v, t);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(column.v[i], row.v[i]);
  EXPECT_EQ(column.v[0], 2 * 3.0f - 1 * -3.0f + 0.5f * -7.0f + 3 * -9.0f);
}

TEST(VantelmathVectors, CrossProductOrder) {
  struct Case {
    vector_3 a, b, out;
  };
  // Swapping the operands flips the sign, as the first two cases show, and equal vectors give
  // zero. The last case is (12 - 15, 12 - 6, 5 - 8).
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{2, 3, 4}, {2, 3, 4}, {0, 0, 0}}, {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
  };
  for (const Case& c : cases) {
    vector_3 out;
    cross_3(out, c.a, c.b);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_EQ(out.z, c.out.z);
  }
}

// A patch whose control points differ everywhere, so corners are told apart.
patch_3 uneven_patch() {
  // x = 10 * j + i differs for all sixteen points, so a mix-up of rows and columns cannot go
  // unseen: the corners have x = 0, 30, 3 and 33.
  patch_3 g;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      g.p[4 * i + j] =
          vector_3{static_cast<float>(10 * j + i), static_cast<float>(7 * i - j * j), static_cast<float>(i * j + 1)};
  return g;
}

TEST(VantelmathPatches, CornersAreControlPoints) {
  const patch_3 g = uneven_patch();
  struct Case {
    float s, t;
    int corner;
  };
  // The corner index is 4 * i + j, with s running along j and t along i, so s = 1, t = 0 gives
  // point 3, which is (30, -9, 1).
  const Case cases[] = {{0, 0, 0}, {1, 1, 15}, {1, 0, 3}, {0, 1, 12}};  // s along a row
  for (const Case& c : cases) {
    vector_3 out;
    bezier_patch_point_3(c.s, c.t, g, out);
    // Equality is exact because the Bezier end weights are exactly 0 and 1, so no other control
    // point contributes.
    EXPECT_EQ(out.x, g.p[c.corner].x) << "s=" << c.s << " t=" << c.t;
    EXPECT_EQ(out.y, g.p[c.corner].y) << "s=" << c.s << " t=" << c.t;
    EXPECT_EQ(out.z, g.p[c.corner].z) << "s=" << c.s << " t=" << c.t;
  }
}

TEST(VantelmathPatches, FlatPatchPointsAndNormals) {
  // Control points on the evenly spaced grid (j, i, j * slope): the patch is
  // the plane P(s, t) = (3s, 3t, 3s * slope).
  for (float slope : {0.0f, 1.0f}) {
    patch_3 g;
    // Evenly spaced Bezier control points 0, 1, 2, 3 blend to exactly 3s in theory, so s = 0.3
    // should give x near 0.9.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) g.p[4 * i + j] = vector_3{float(j), float(i), j * slope};
    for (float s : {0.0f, 0.3f, 1.0f}) {
      for (float t : {0.0f, 0.6f, 1.0f}) {
        vector_3 p, n;
        bezier_patch_point_3(s, t, g, p);
        EXPECT_NEAR(p.x, 3 * s, 1e-5f);
        EXPECT_NEAR(p.y, 3 * t, 1e-5f);
        EXPECT_NEAR(p.z, 3 * s * slope, 1e-5f);
        // dP/ds = (3, 0, 3 slope), dP/dt = (0, 3, 0): (-9 slope, 0, 9).
        bezier_patch_normal_3(s, t, g, n);
        // The normal is dP/ds x dP/dt in that order and is not scaled to unit length: for slope 1
        // it is (-9, 0, 9), and swapped operands would negate it.
        EXPECT_NEAR(n.x, -9 * slope, 1e-4f) << "s=" << s << " t=" << t;
        EXPECT_NEAR(n.y, 0.0f, 1e-4f);
        EXPECT_NEAR(n.z, 9.0f, 1e-4f);
      }
    }
  }
}

}  // namespace
