// Single-precision arithmetic helpers: rounding (checked against exact integer
// arithmetic done here), overflow and invalid operations (error 6), division by
// zero (error 11), silent subnormals, and the cost calculation.
#include "console/single.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include "console/number_text.h"
#include "console/runtime_error.h"

namespace tavo {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

// ---- An exact reference: results rounded from exact integer arithmetic. ----

struct Exact {
  bool overflow;
  float value;
};

// Rounds (-1)^negative * magnitude * 2^exponent (magnitude > 0) to the
// nearest single, ties to even.
Exact RoundToSingle(bool negative, uint64_t magnitude, int exponent) {
  const int length = std::bit_width(magnitude);
  int unit = std::max(exponent + length - 24, -149);  // exponent of the last kept bit
  uint64_t kept = magnitude;
  if (unit <= exponent) {
    unit = exponent;  // exact
  } else {
    const int shift = unit - exponent;
    if (shift >= 64) {
      kept = (shift == 64 && magnitude > (uint64_t{1} << 63)) ? 1 : 0;
    } else {
      kept = magnitude >> shift;
      const uint64_t rest = magnitude & ((uint64_t{1} << shift) - 1);
      const uint64_t half = uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    }
  }
  const double value = std::ldexp(static_cast<double>(kept), unit);
  if (value > FLT_MAX) return {true, 0.0f};
  const auto single = static_cast<float>(value);  // exact
  return {false, negative ? -single : single};
}

struct Parts {
  bool negative;
  uint64_t mantissa;  // |x| = mantissa * 2^exponent
  int exponent;
};

Parts Decompose(float x) {
  const uint32_t bits = Bits(x);
  const uint32_t field = (bits >> 23) & 0xff;
  const uint32_t fraction = bits & 0x7fffff;
  return {(bits >> 31) != 0, field == 0 ? fraction : (fraction | 0x800000u),
          field == 0 ? -149 : static_cast<int>(field) - 150};
}

// Finite nonzero operands only.
Exact ExactSum(float a, float b) {
  const Parts pa = Decompose(a);
  const Parts pb = Decompose(b);
  const int low = std::min(pa.exponent, pb.exponent);
  const int high = std::max(pa.exponent, pb.exponent);
  if (high - low > 38) {
    // The smaller operand is below a quarter of the larger one's last place.
    return {false, pa.exponent > pb.exponent ? a : b};
  }
  const auto ia = static_cast<int64_t>(pa.mantissa << (pa.exponent - low));
  const auto ib = static_cast<int64_t>(pb.mantissa << (pb.exponent - low));
  const int64_t sum = (pa.negative ? -ia : ia) + (pb.negative ? -ib : ib);
  if (sum == 0) return {false, 0.0f};
  return RoundToSingle(sum < 0, static_cast<uint64_t>(sum < 0 ? -sum : sum), low);
}

Exact ExactProduct(float a, float b) {
  const Parts pa = Decompose(a);
  const Parts pb = Decompose(b);
  return RoundToSingle(pa.negative != pb.negative, pa.mantissa * pb.mantissa, pa.exponent + pb.exponent);
}

Exact ExactQuotient(float a, float b) {
  const Parts pa = Decompose(a);
  const Parts pb = Decompose(b);
  const int shift = 63 - std::bit_width(pa.mantissa);
  const uint64_t numerator = pa.mantissa << shift;
  const uint64_t quotient = numerator / pb.mantissa;  // at least 2^38
  const uint64_t sticky = numerator % pb.mantissa != 0 ? 1 : 0;
  return RoundToSingle(pa.negative != pb.negative, (quotient << 1) | sticky, pa.exponent - shift - pb.exponent - 1);
}

void ExpectMatches(const Exact& expected, float (*operation)(float, float), float a, float b, const char* name) {
  if (expected.overflow) {
    EXPECT_EQ(ErrorOf([&] { operation(a, b); }), uint16_t{6}) << name << " " << std::hexfloat << a << " " << b;
  } else {
    float result = 0.0f;
    ASSERT_EQ(ErrorOf([&] { result = operation(a, b); }), std::nullopt)
        << name << " " << std::hexfloat << a << " " << b;
    ASSERT_EQ(Bits(result), Bits(expected.value))
        << name << " " << std::hexfloat << a << " " << b << " gave " << result << " not " << expected.value;
  }
}

// A random finite nonzero single; near_exponent >= 0 keeps the exponent field
// within 30 of it (clamped to the finite range).
float RandomSingle(std::mt19937& random, int near_exponent = -1) {
  for (;;) {
    uint32_t bits = static_cast<uint32_t>(random());
    if (near_exponent >= 0) {
      const int field = std::clamp(near_exponent + static_cast<int>(random() % 61) - 30, 0, 254);
      bits = (bits & 0x807fffffu) | (static_cast<uint32_t>(field) << 23);
    }
    const float x = FromBits(bits);
    if (std::isfinite(x) && x != 0.0f) return x;
  }
}

TEST(SingleTest, RandomOperationsAreCorrectlyRounded) {
  std::mt19937 random(7031u);  // fixed seed
  for (int i = 0; i < 200000; ++i) {
    const float a = RandomSingle(random);
    const int field = static_cast<int>((Bits(a) >> 23) & 0xff);
    // Half the b's are near a's magnitude, so that sums round in every way.
    const float b = (i % 2 == 0) ? RandomSingle(random) : RandomSingle(random, field);
    ExpectMatches(ExactSum(a, b), SingleAdd, a, b, "add");
    ExpectMatches(ExactSum(a, -b), SingleSubtract, a, b, "subtract");
    ExpectMatches(ExactProduct(a, b), SingleMultiply, a, b, "multiply");
    ExpectMatches(ExactQuotient(a, b), SingleDivide, a, b, "divide");
  }
}

TEST(SingleTest, SubnormalOperandsAndResults) {
  std::mt19937 random(99u);
  for (int i = 0; i < 50000; ++i) {
    // Operands with small exponent fields, and quotients and products that land
    // among the subnormals.
    const float a = RandomSingle(random, static_cast<int>(random() % 40));
    const float b = RandomSingle(random, 127 + static_cast<int>(random() % 40));
    const float near_a = FromBits(Bits(a) ^ (static_cast<uint32_t>(random()) & 0x807fffffu));
    const float small = FromBits(Bits(b) - (80u << 23));  // about 2^-80 to 2^-40
    ExpectMatches(ExactSum(a, near_a), SingleAdd, a, near_a, "add");
    ExpectMatches(ExactQuotient(a, b), SingleDivide, a, b, "divide");
    ExpectMatches(ExactProduct(a, small), SingleMultiply, a, small, "multiply");
  }
}

struct Case {
  float (*operation)(float, float);
  float a;
  float b;
  float expected;
};

TEST(SingleTest, RoundingTiesToEven) {
  const float one_ulp = std::ldexp(1.0f, -23);  // the last place of 1
  const Case cases[] = {
      {SingleAdd, 1.0f, one_ulp / 2, 1.0f},                          // tie, 1 is even
      {SingleAdd, 1.0f + one_ulp, one_ulp / 2, 1.0f + 2 * one_ulp},  // tie, up to even
      {SingleAdd, 1.0f, one_ulp * 0.75f, 1.0f + one_ulp},            // above the tie
      {SingleSubtract, 1.0f, one_ulp / 4, 1.0f},                     // 1 - 2^-25: tie below 1
      {SingleSubtract, 1.0f, one_ulp / 2, 1.0f - one_ulp / 2},       // exact
      {SingleAdd, 16777216.0f, 1.0f, 16777216.0f},                   // 2^24 + 1: tie, even
      {SingleAdd, 16777218.0f, 1.0f, 16777220.0f},                   // tie, up to even
      {SingleMultiply, 4097.0f, 4097.0f, 16785408.0f},               // 16785409: tie, even
      {SingleMultiply, 4099.0f, 4097.0f, 16793604.0f},               // 16793603: tie, up to even
      {SingleDivide, 1.0f, 3.0f, 0.3333333432674408f},
      {SingleDivide, 2.0f, 3.0f, 0.6666666865348816f},
      {SingleDivide, 1.0f, 10.0f, 0.1f},
      {SingleAdd, 0.1f, 0.2f, 0.3f},
      {SingleSubtract, 5.0f, 5.0f, 0.0f},
      {SingleMultiply, -3.0f, 0.5f, -1.5f},
      {SingleDivide, -1.0f, 4.0f, -0.25f},
  };
  for (const Case& c : cases) {
    float result = 0.0f;
    ASSERT_EQ(ErrorOf([&] { result = c.operation(c.a, c.b); }), std::nullopt);
    EXPECT_EQ(Bits(result), Bits(c.expected)) << std::hexfloat << c.a << " " << c.b;
  }
  EXPECT_EQ(Bits(SingleSubtract(5.0f, 5.0f)), Bits(0.0f));  // +0, not -0
}

TEST(SingleTest, OverflowRaisesError6) {
  const float half_ulp_of_max = std::ldexp(1.0f, 103);
  EXPECT_EQ(ErrorOf([] { SingleAdd(FLT_MAX, FLT_MAX); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleSubtract(-FLT_MAX, FLT_MAX); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleMultiply(FLT_MAX, 2.0f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleMultiply(1e38f, 1e38f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleMultiply(-1e20f, 1e20f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleDivide(FLT_MAX, 0.5f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleDivide(1e30f, 1e-30f); }), uint16_t{6});
  // Just beyond the largest single after rounding: the tie goes up, to 2^128.
  EXPECT_EQ(ErrorOf([&] { SingleAdd(FLT_MAX, half_ulp_of_max); }), uint16_t{6});
  // Just below the tie: rounds back to the largest single.
  EXPECT_EQ(SingleAdd(FLT_MAX, half_ulp_of_max / 2), FLT_MAX);
  EXPECT_EQ(SingleMultiply(FLT_MAX, 1.0f), FLT_MAX);
}

TEST(SingleTest, InvalidOperationsRaiseError6) {
  EXPECT_EQ(ErrorOf([] { SingleSubtract(kInf, kInf); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleAdd(kInf, -kInf); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleMultiply(0.0f, kInf); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleMultiply(-kInf, 0.0f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleDivide(0.0f, 0.0f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleDivide(-0.0f, 0.0f); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleDivide(kInf, -kInf); }), uint16_t{6});
}

TEST(SingleTest, DivisionByZeroRaisesError11) {
  EXPECT_EQ(ErrorOf([] { SingleDivide(1.0f, 0.0f); }), uint16_t{11});
  EXPECT_EQ(ErrorOf([] { SingleDivide(-2000.0f, 0.0f); }), uint16_t{11});
  EXPECT_EQ(ErrorOf([] { SingleDivide(5.0f, -0.0f); }), uint16_t{11});
  EXPECT_EQ(ErrorOf([] { SingleDivide(FromBits(1), 0.0f); }), uint16_t{11});  // subnormal
  EXPECT_EQ(ErrorOf([] { SingleDivide(FLT_MAX, 0.0f); }), uint16_t{11});
}

TEST(SingleTest, NonFiniteOperandsWithoutAnExceptionPassSilently) {
  // IEEE 754 raises no exception for these; they never occur in the program.
  EXPECT_EQ(SingleAdd(kInf, 1.0f), kInf);
  EXPECT_EQ(SingleMultiply(kInf, -2.0f), -kInf);
  EXPECT_EQ(SingleDivide(kInf, 0.0f), kInf);
  EXPECT_EQ(SingleDivide(1.0f, kInf), 0.0f);
  EXPECT_TRUE(std::isnan(SingleAdd(kNaN, 1.0f)));
  EXPECT_TRUE(std::isnan(SingleMultiply(kNaN, 0.0f)));
  EXPECT_TRUE(std::isnan(SingleDivide(kNaN, 0.0f)));
}

TEST(SingleTest, SubnormalsPassSilently) {
  const float smallest = FromBits(1);
  EXPECT_EQ(SingleDivide(FLT_MIN, 4.0f), FromBits(0x00200000));
  EXPECT_EQ(SingleMultiply(1e-38f, 1e-5f), FromBits(Bits(ExactProduct(1e-38f, 1e-5f).value)));
  EXPECT_EQ(SingleMultiply(smallest, 3.0f), FromBits(3));
  EXPECT_EQ(SingleDivide(smallest, 2.0f), 0.0f);                  // tie, 0 is even
  EXPECT_EQ(SingleDivide(FromBits(3), 2.0f), FromBits(2));        // 1.5 units: tie to even 2
  EXPECT_EQ(SingleMultiply(smallest, 0.75f), smallest);           // above the tie
  EXPECT_EQ(SingleMultiply(1e-30f, 1e-30f), 0.0f);                // underflow to 0
  EXPECT_EQ(Bits(SingleMultiply(-1e-30f, 1e-30f)), 0x80000000u);  // to -0
  EXPECT_EQ(SingleSubtract(FLT_MIN, FromBits(0x007fffff)), smallest);
  EXPECT_EQ(SingleAdd(smallest, smallest), FromBits(2));
}

TEST(SingleTest, FromDouble) {
  EXPECT_EQ(SingleFromDouble(0.1), 0.1f);
  EXPECT_EQ(SingleFromDouble(1.0 + std::ldexp(1.0, -24)), 1.0f);  // tie, even
  EXPECT_EQ(SingleFromDouble(1.0 + 3 * std::ldexp(1.0, -24)), 1.0f + std::ldexp(1.0f, -22));
  EXPECT_EQ(SingleFromDouble(3.4028235e38), FLT_MAX);
  EXPECT_EQ(SingleFromDouble(-3.4028235e38), -FLT_MAX);
  EXPECT_EQ(SingleFromDouble(1e-50), 0.0f);
  EXPECT_EQ(SingleFromDouble(1.5e-45), FromBits(1));
  EXPECT_EQ(SingleFromDouble(double{FLT_MAX} + std::ldexp(1.0, 102)), FLT_MAX);
  EXPECT_EQ(ErrorOf([] { SingleFromDouble(double{FLT_MAX} + std::ldexp(1.0, 103)); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleFromDouble(1e39); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleFromDouble(-1e300); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleFromDouble(std::numeric_limits<double>::infinity()); }), uint16_t{6});
  EXPECT_EQ(ErrorOf([] { SingleFromDouble(std::numeric_limits<double>::quiet_NaN()); }), uint16_t{6});
}

TEST(SingleTest, DivisionByTheThousandDivisor) {
  EXPECT_EQ(SingleDivide(2000.0f, 1000.0f), 2.0f);
  EXPECT_EQ(SingleDivide(1000.0f, 1000.0f), 1.0f);
  EXPECT_EQ(SingleDivide(100.0f, 1000.0f), 0.1f);
  EXPECT_EQ(SingleDivide(60.0f, 1000.0f), 0.06f);
  EXPECT_EQ(SingleDivide(1.0f, 1000.0f), 0.001f);
  EXPECT_EQ(SingleDivide(-100.0f, 1000.0f), -0.1f);
  EXPECT_EQ(SingleDivide(1e30f, 1000.0f), 1e27f);
}

// The cost calculation and the texts it shows for typical inputs.
TEST(SingleTest, CostTable) {
  struct Row {
    float watts;
    float hours;
    const char* energy;
    const char* cost;
  };
  const Row rows[] = {
      {100.0f, 5.0f, " .5", " 125.5"}, {2000.0f, 3.0f, " 6", " 1506"}, {60.0f, 2.5f, " .15", " 37.65"},
      {1000.0f, 1.0f, " 1", " 251"},   {0.0f, 0.0f, " 0", " 0"},       {-100.0f, 5.0f, "-.5", "-125.5"},
  };
  for (const Row& row : rows) {
    const float power_kw = SingleDivide(row.watts, 1000.0f);
    const float energy_kwh = SingleMultiply(power_kw, row.hours);
    const float cost_lire = SingleMultiply(energy_kwh, 251.0f);
    EXPECT_EQ(NumberText(energy_kwh), row.energy) << row.watts << " W " << row.hours << " h";
    EXPECT_EQ(NumberText(cost_lire), row.cost) << row.watts << " W " << row.hours << " h";
  }
  EXPECT_EQ(SingleMultiply(SingleDivide(100.0f, 1000.0f), 5.0f), 0.5f);
  EXPECT_EQ(SingleMultiply(0.5f, 251.0f), 125.5f);
  const float energy_60 = SingleMultiply(SingleDivide(60.0f, 1000.0f), 2.5f);
  // 0.06 (the single nearest) times 2.5 is 0.1499999966..., nearer to the
  // single below 0.15 than to the single nearest 0.15; NumberText still shows .15.
  EXPECT_EQ(energy_60, std::nextafter(0.15f, 0.0f));
  EXPECT_EQ(NumberText(energy_60), " .15");
  const float cost_60 = SingleMultiply(energy_60, 251.0f);
  EXPECT_EQ(Bits(cost_60), Bits(ExactProduct(energy_60, 251.0f).value));
  EXPECT_EQ(NumberText(cost_60), " 37.65");
}

TEST(SingleTest, CostOverflows) {
  // 1E30 W for 1E10 h: the energy is 1E+37, the cost overflows.
  const float energy = SingleMultiply(SingleDivide(1e30f, 1000.0f), 1e10f);
  EXPECT_EQ(NumberText(energy), " 1E+37");
  EXPECT_EQ(ErrorOf([&] { SingleMultiply(energy, 251.0f); }), uint16_t{6});
  // 1E38 W for 1E38 h: the energy itself overflows.
  const float power = SingleDivide(1e38f, 1000.0f);
  EXPECT_EQ(ErrorOf([&] { SingleMultiply(power, 1e38f); }), uint16_t{6});
}

}  // namespace
}  // namespace tavo
