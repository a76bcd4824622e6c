// The browser's field step (extended_sum.h) against the x87's extended
// arithmetic, which long double is here: the same float for every step of a
// whole turn of the motion, for random balls and fields, at exact 64-bit and
// float midpoints, and at the centre of a ball.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "extended_sum.h"
#include "flatblob.h"

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "the reference needs the x87's extended format");

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float x87_step(float field, long double strength, long double distance2) {
  return static_cast<float>(field + strength / distance2);
}

TEST(ExtendedSum, EveryStepOfAWholeTurnMatchesTheX87) {
  auto state = std::make_unique<flatblob::State>();
  flatblob::start(*state);
  long steps = 0;
  for (int frame = 0; frame < 120; ++frame) {
    for (int x = 0; x < flatblob::kWidth; x += 2) {
      for (int y = 0; y < flatblob::kHeight; y += 2) {
        float x87 = 0.0f, ours = 0.0f;
        for (const flatblob::Blob& b : state->blobs) {
          long double dy = static_cast<long double>(y) - b.y, dx = static_cast<long double>(x) - b.x;
          double ddy = y - static_cast<double>(b.y), ddx = x - static_cast<double>(b.x);
          double distance2 = ddy * ddy + ddx * ddx;
          ASSERT_EQ(static_cast<long double>(distance2), dy * dy + dx * dx) << "the sum of squares is not exact";
          x87 = x87_step(x87, b.strength, dy * dy + dx * dx);
          ours = flatblob::extended::add_quotient(ours, b.strength, distance2);
          ASSERT_EQ(bits(ours), bits(x87)) << "frame " << frame << " at (" << x << ", " << y << ")";
          ++steps;
        }
      }
    }
    flatblob::advance_motion(*state);
  }
  EXPECT_EQ(steps, 120L * 160 * 100 * 3);
}

TEST(ExtendedSum, RandomBallsAndFieldsMatchTheX87) {
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<float> position(-40.0f, 360.0f), field(0.0f, 8.0f), strength(1.0f, 5000.0f);
  std::uniform_int_distribution<int> lattice(0, 319);
  for (int i = 0; i < 4000000; ++i) {
    float bx = position(rng), by = position(rng), f = i % 4 ? field(rng) : 0.0f, s = strength(rng);
    int x = lattice(rng), y = lattice(rng) % 200;
    long double dy = static_cast<long double>(y) - by, dx = static_cast<long double>(x) - bx;
    double ddy = y - static_cast<double>(by), ddx = x - static_cast<double>(bx);
    float ours = flatblob::extended::add_quotient(f, s, ddy * ddy + ddx * ddx);
    ASSERT_EQ(bits(ours), bits(x87_step(f, s, dy * dy + dx * dx)))
        << "ball (" << bx << ", " << by << ") strength " << s << ", field " << f << " at (" << x << ", " << y << ")";
  }
}

// Quotients that are powers of two times small odd numbers put the sum on,
// beside and between the midpoints of both roundings.
TEST(ExtendedSum, MidpointsOfBothRoundingsMatchTheX87) {
  const float fields[] = {0.0f, 1.0f, 1.5f, 3.0f, 0.75f, 1.0f + 0x1p-23f, 2.0f - 0x1p-23f, 1024.0f};
  for (float f : fields) {
    for (int odd = 1; odd < 64; odd += 2) {
      for (int k = -10; k < 110; ++k) {
        double distance2 = std::ldexp(1.0, k);
        float ours = flatblob::extended::add_quotient(f, odd, distance2);
        ASSERT_EQ(bits(ours), bits(x87_step(f, static_cast<float>(odd), distance2)))
            << "field " << f << ", " << odd << " / 2^" << k;
      }
    }
  }
}

// Sums whose plain double rounding lands on a float midpoint (or next to
// one) while the extended sum lies beside it: 1 + 2^-24 + 2^-60 is a double
// midpoint between two floats once rounded to 53 bits, but not in 64.
TEST(ExtendedSum, SumsThatDoubleRoundingPutsOnAFloatMidpointMatchTheX87) {
  const double strengths[] = {0x1p36 + 1, 0x1p36 - 1, 0x1p36 + 0x1p-12, 3 * 0x1p35 + 1, 0x1p37 + 3};
  const float fields[] = {1.0f, 1.5f, 1.0f + 0x1p-23f, 3.0f};
  for (float f : fields) {
    for (double s : strengths) {
      for (int k = 58; k < 64; ++k) {
        double distance2 = std::ldexp(1.0, k);
        ASSERT_EQ(bits(flatblob::extended::add_quotient(f, s, distance2)), bits(x87_step(f, s, distance2)))
            << "field " << f << ", " << s << " / 2^" << k;
      }
    }
  }
  // The first of them, where the double sum alone would round down.
  EXPECT_EQ(static_cast<float>(1.0 + (0x1p36 + 1) / 0x1p60), 1.0f);
  EXPECT_EQ(flatblob::extended::add_quotient(1.0f, 0x1p36 + 1, 0x1p60), 1.0f + 0x1p-23f);
}

// Past the shortcut: the quotient and both forms of the sum, on their own,
// for fields and quotients near each other, far apart (the integer form) and
// on midpoints.
TEST(ExtendedSum, TheRoundingsOneByOneMatchTheX87) {
  namespace x = flatblob::extended;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 300000; ++i) {
    float f = i % 5 ? static_cast<float>(std::ldexp(mantissa(rng), exponent(rng))) : 0.0f;
    double s = std::ldexp(mantissa(rng), exponent(rng) / 4 + 10);
    double d2 = i % 3 ? std::ldexp(mantissa(rng), exponent(rng)) : std::ldexp(1.0, exponent(rng));
    float x87 = x87_step(f, s, d2);
    x::Extended q = x::quotient(s, d2);
    ASSERT_EQ(bits(x::add_rounded_twice_exactly(f, q)), bits(x87)) << f << " + " << s << " / " << d2;
    ASSERT_EQ(bits(x::add_rounded_twice(f, q)), bits(x87)) << f << " + " << s << " / " << d2;
  }
  for (float f : {1.0f, 1.5f, 1024.0f, 0x1p40f}) {
    for (int odd = 1; odd < 64; odd += 2) {
      for (int k = -10; k < 110; ++k) {
        x::Extended q = x::quotient(odd, std::ldexp(1.0, k));
        float x87 = x87_step(f, odd, std::ldexp(1.0, k));
        ASSERT_EQ(bits(x::add_rounded_twice_exactly(f, q)), bits(x87)) << f << " + " << odd << " / 2^" << k;
        ASSERT_EQ(bits(x::add_rounded_twice(f, q)), bits(x87)) << f << " + " << odd << " / 2^" << k;
      }
    }
  }
}

// No quotient of two doubles lies on a 64-bit midpoint, so the exact
// comparison near one is checked on its own, where a double product would
// round the answer away: (1 + 2^-52)^2 is 2^-104 above 1 + 2^-51.
TEST(ExtendedSum, TheMidpointComparisonIsExact) {
  const double t = 1.0 + 0x1p-52, remainder = 1.0 + 0x1p-51;
  EXPECT_EQ(t * t - remainder, 0.0);
  EXPECT_EQ(flatblob::extended::sign_of_excess(remainder, t, t), -1);
  EXPECT_EQ(flatblob::extended::sign_of_excess(std::nextafter(remainder, 2.0), t, t), 1);
  EXPECT_EQ(flatblob::extended::sign_of_excess(6.0, 1.5, 4.0), 0);
}

TEST(ExtendedSum, TheCentreOfABallIsInfinite) {
  EXPECT_EQ(flatblob::extended::add_quotient(0.5f, 400.0, 0.0), std::numeric_limits<float>::infinity());
  EXPECT_EQ(flatblob::extended::add_quotient(std::numeric_limits<float>::infinity(), 400.0, 3.0),
            std::numeric_limits<float>::infinity());
  EXPECT_EQ(x87_step(0.5f, 400.0f, 0.0L), std::numeric_limits<float>::infinity());
}

}  // namespace
