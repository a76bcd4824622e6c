// extended_sum.h - one step of the field sum in 64-bit-significand arithmetic,
// without a long double.
//
// The field at a lattice point adds each ball's strength / distance² to a
// float: the quotient is rounded to a 64-bit significand, the sum too, and
// the sum is then stored as a float. Where long double is the x87's
// extended format that is what the plain expression does; where it is not
// (WebAssembly's long double is a software 128-bit float, and slow), this
// gives the same float from double and integer arithmetic:
//
//   field = flatblob::extended::add_quotient(field, strength, distance2);
//
// distance2 must be the exact sum of squares (it is, for a float ball
// position and an integer lattice point: every square and the sum fit in 53
// bits). Almost always the plain double sum is far enough from a float
// midpoint to decide the float alone. Otherwise the quotient comes from the
// double quotient and its exact
// remainder; only when its tail lies within 2^-20 of a rounding midpoint is
// the remainder compared exactly. The sum is formed exactly as two doubles
// (or, for operands too far apart, in 128-bit integers) and rounded twice, to
// 64 bits and then to 24.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace flatblob::extended {

// A positive number with a 64-bit significand: m × 2^e (top bit of m set),
// which is also hi + lo exactly (hi a double, |lo| at most half its last
// place).
struct Extended {
  uint64_t m;
  int e;
  double hi;
  double lo;
};

inline uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// 2^e for a normal double's exponent range.
inline double power_of_two(int e) {
  uint64_t b = static_cast<uint64_t>(e + 1023) << 52;
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// a × b as hi + lo exactly (Dekker's product; no fused multiply-add).
inline void two_product(double a, double b, double& hi, double& lo) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  hi = a * b;
  double ca = kSplit * a, cb = kSplit * b;
  double a1 = ca - (ca - a), a2 = a - a1;
  double b1 = cb - (cb - b), b2 = b - b1;
  lo = ((a1 * b1 - hi) + a1 * b2 + a2 * b1) + a2 * b2;
}

// The sign of remainder - t × divisor, exactly (remainder, t and divisor
// doubles; t × divisor within a factor of two of remainder).
inline int sign_of_excess(double remainder, double t, double divisor) {
  double p, e;
  two_product(t, divisor, p, e);
  double d = (remainder - p) - e;  // remainder - p is exact; the sign survives the last rounding
  return (d > 0) - (d < 0);
}

// strength / divisor rounded to a 64-bit significand, ties to even, for
// positive normal doubles whose quotient is normal.
inline Extended quotient(double strength, double divisor) {
  double q = strength / divisor;
  double p, e;
  two_product(q, divisor, p, e);
  double remainder = (strength - p) - e;  // exact: the remainder of a rounded quotient is a double

  uint64_t b = bits_of(q);
  uint64_t m53 = (b & ((1ULL << 52) - 1)) | (1ULL << 52);
  int e53 = static_cast<int>((b >> 52) & 0x7FF) - 1075;  // q = m53 × 2^e53
  // Below a power of two the 64-bit grid is twice as fine.
  bool lower = m53 == (1ULL << 52) && remainder < 0;
  int grid = lower ? 12 : 11;  // the grid is 2^(e53 - grid)
  double ulp = power_of_two(e53 - grid);
  double tail = (remainder / divisor) * power_of_two(grid - e53);  // within 2^-40 of the exact tail, in grid steps
  double below = std::floor(tail);
  double fraction = tail - below;
  int64_t n;
  if (std::fabs(fraction - 0.5) > 0x1p-20) {
    n = static_cast<int64_t>(std::floor(tail + 0.5));  // away from a midpoint: one rounding is enough
  } else {
    // Near a midpoint: compare the remainder with the midpoint's exactly.
    int side = sign_of_excess(remainder, (below + 0.5) * ulp, divisor);
    int64_t low = static_cast<int64_t>(below);
    n = side > 0 ? low + 1 : side < 0 ? low : (low % 2 == 0 ? low : low + 1);
  }
  double lo = static_cast<double>(n) * ulp;
  if (lower && n == 0) return {1ULL << 63, e53 - 11, q, lo};  // q itself, a power of two
  // Below a power of two m53 << 12 is 2^64: the sum wraps into the 64-bit range.
  return {(m53 << grid) + static_cast<uint64_t>(n), e53 - grid, q, lo};
}

// Drops the low k bits of v (1 <= k <= 127), rounding to nearest, ties to even.
inline unsigned __int128 round_off(unsigned __int128 v, int k) {
  unsigned __int128 half = static_cast<unsigned __int128>(1) << (k - 1);
  unsigned __int128 rest = v & ((half << 1) - 1);
  unsigned __int128 kept = v >> k;
  if (rest > half || (rest == half && (kept & 1))) ++kept;
  return kept;
}

// v × 2^-shift as a 128-bit integer, the bits shifted out kept as a sticky 1.
inline unsigned __int128 shift_sticky(unsigned __int128 v, int shift) {
  if (shift <= 0) return v << -shift;
  if (shift >= 128) return v != 0;
  unsigned __int128 out = v >> shift;
  if (out << shift != v) out |= 1;
  return out;
}

inline int leading_bit(unsigned __int128 v) {
  uint64_t high = static_cast<uint64_t>(v >> 64);
  if (high) return 127 - __builtin_clzll(high);
  return 63 - __builtin_clzll(static_cast<uint64_t>(v));
}

// float(field + q), the sum first rounded to a 64-bit significand; field a
// finite float >= 0, q positive. Exact for any such operands.
inline float add_rounded_twice_exactly(float field, Extended q) {
  uint32_t fb;
  std::memcpy(&fb, &field, sizeof fb);
  int fe = static_cast<int>(fb >> 23);
  uint64_t fm = fe ? ((fb & 0x7FFFFF) | 0x800000) : (fb & 0x7FFFFF);
  int fexp = (fe ? fe : 1) - 150;  // field = fm × 2^fexp

  // Both on one 128-bit scale, the larger's leading bit at bit 126.
  int top = q.e + 63;
  if (fm) top = std::max(top, fexp + leading_bit(fm));
  int base = top - 126;
  unsigned __int128 sum = shift_sticky(q.m, base - q.e);
  if (fm) sum += shift_sticky(fm, base - fexp);

  // To 64 bits (the sticky bit lies below the half of what is dropped).
  int lead = leading_bit(sum);
  int drop = lead - 63;
  unsigned __int128 m64 = round_off(sum, drop);
  int exponent = base + drop;
  if (m64 >> 64) {
    m64 >>= 1;
    ++exponent;
  }
  // Then to 24 bits, and into a float's fields.
  unsigned __int128 m24 = round_off(m64, 40);
  exponent += 40;
  if (m24 >> 24) {
    m24 >>= 1;
    ++exponent;
  }
  int biased = exponent + 23 + 127;
  if (biased >= 255) return std::numeric_limits<float>::infinity();
  uint32_t out = (static_cast<uint32_t>(biased) << 23) | (static_cast<uint32_t>(m24) & 0x7FFFFF);
  float result;
  std::memcpy(&result, &out, sizeof result);
  return result;
}

inline int exponent_of(double v) { return static_cast<int>((bits_of(v) >> 52) & 0x7FF) - 1075; }

// The same as add_rounded_twice_exactly in doubles, for operands whose bits
// lie within 52 places of the sum's last (the field and q here nearly always
// do): the sum is then hi + lo exactly, its 64-bit rounding is read off lo,
// its float rounding off hi's low bits.
inline float add_rounded_twice(float field, Extended q) {
  double f = field;
  double a = f + q.hi;  // f + q.hi = a + b exactly
  int lowest = q.e;     // the last place of q, and of the field
  if (field != 0) lowest = std::min(lowest, exponent_of(f) + 29);
  if (exponent_of(a) - lowest > 52 || a > 0x1p120 || (field != 0 && field < 0x1p-126f))
    return add_rounded_twice_exactly(field, q);
  double bb = a - f;
  double b = (f - (a - bb)) + (q.hi - bb);
  double c = b + q.lo;  // exact: b and q.lo lie within 53 places
  double hi = a + c;    // |c| <= |a|: hi + lo = a + c exactly
  double lo = c - (hi - a);

  // To 64 bits: lo in steps of the 64-bit grid at hi (twice as fine just below
  // a power of two) is exact; round it to a whole step, ties to even.
  uint64_t hb = bits_of(hi);
  int e = exponent_of(hi);
  bool lower = (hb & ((1ULL << 52) - 1)) == 0 && lo < 0;
  int grid = lower ? 12 : 11;
  double steps = lo * power_of_two(grid - e);
  double below = std::floor(steps);
  double fraction = steps - below;
  double n = fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0) ? below + 1 : below;
  double lo64 = n * power_of_two(e - grid);  // hi + lo64 is the 64-bit sum

  // To a float: hi's 24 leading bits, and where hi + lo64 lies after them.
  uint64_t truncated_bits = hb & ~((1ULL << 29) - 1);
  double truncated;
  std::memcpy(&truncated, &truncated_bits, sizeof truncated);
  double past = (hi - truncated) + lo64;  // exact: at most 41 places
  double half = power_of_two(e + 28);     // half a float step at hi
  bool odd = (truncated_bits >> 29) & 1;
  double result = past > half || (past == half && odd) ? truncated + 2 * half : truncated;
  return static_cast<float>(result);
}

// float(field + (long double)strength / distance2), as the x87 computes it;
// distance2 an exact sum of squares, strength > 0, field >= 0 or +inf.
inline float add_quotient(float field, double strength, double distance2) {
  // The plain double sum lies within 2^-51 of the extended one (two double
  // roundings and two 64-bit ones, each relative to at most the sum). When
  // everything within 2^-49 of it rounds to the same float, so does the
  // extended sum, and that float is the answer.
  double sum = field + strength / distance2;
  float nearest = static_cast<float>(sum);
  double margin = sum * 0x1p-49;
  if (static_cast<float>(sum - margin) == nearest && static_cast<float>(sum + margin) == nearest) return nearest;
  // Near a float midpoint (or at the centre, where the sum is infinite): the
  // roundings one by one.
  if (distance2 == 0 || std::isinf(field)) return std::numeric_limits<float>::infinity();
  return add_rounded_twice(field, quotient(strength, distance2));
}

}  // namespace flatblob::extended
