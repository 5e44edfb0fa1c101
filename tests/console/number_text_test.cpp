// NumberText: the documented examples, the edge cases, and thousands of
// floats checked against an exact decimal expansion computed here by its own
// method (repeated decimal doubling and halving), itself cross-checked against
// the C library's exact "%.150e" expansion.
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tavo {
namespace {

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// The exact decimal expansion of a positive finite float: its significant
// digits (no leading or trailing zeros) and the power of ten of the first one.
struct Expansion {
  std::string digits;
  // For 125.5 the digits are "1255" and this is 2, because the leading 1 stands for hundreds.
  int first_power;
};

// A decimal fixed-point number: digits[0 .. point) before the point.
struct FixedPoint {
  std::vector<int> digits;
  // Counts the digits before the point, including any leading zeros that halving leaves behind.
  size_t point;
};

// Works from the last digit to the first, so a carry out of the fraction crosses the point by
// itself. A carry out of the front adds a digit and moves the point with it: 7.5 (digits 7 5,
// point 1) becomes 15.0 (digits 1 5 0, point 2).
void Double(FixedPoint& number) {
  int carry = 0;
  for (size_t i = number.digits.size(); i-- > 0;) {
    const int d = number.digits[i] * 2 + carry;
    number.digits[i] = d % 10;
    carry = d / 10;
  }
  if (carry != 0) {
    number.digits.insert(number.digits.begin(), carry);
    ++number.point;
  }
}

// Long division by 2 from the front. The point stays put and the number grows by at most one
// digit, since a last remainder of 1 is exactly a 5 one place further on: 5 becomes 2, then 5 is
// appended, giving 2.5.
void Halve(FixedPoint& number) {
  int remainder = 0;
  for (int& digit : number.digits) {
    const int d = remainder * 10 + digit;
    digit = d / 2;
    remainder = d % 2;
  }
  if (remainder != 0) number.digits.push_back(5);
}

// Writes x as a whole 24-bit mantissa times a power of two, then applies that power by doubling or
// halving, so no step rounds. x must not be zero: the searches for a nonzero digit would run past
// the ends. For 0.5 the mantissa is 8388608, halved 24 times; seven zeros then precede the 5, and
// the first power is 7 - 7 - 1 = -1.
Expansion ExactExpansion(float x) {
  int binary_exponent = 0;
  const double fraction = std::frexp(static_cast<double>(x), &binary_exponent);
  // A float has at most 24 significant bits, so scaling the fraction by 2^24 leaves no fractional
  // part. Subnormal floats work too, because they are normal numbers once widened to double.
  const auto mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24));  // exact
  binary_exponent -= 24;
  FixedPoint number{{}, 0};
  for (uint32_t m = mantissa; m != 0; m /= 10) {
    number.digits.insert(number.digits.begin(), static_cast<int>(m % 10));
  }
  number.point = number.digits.size();
  // At most one of these two loops runs, depending on the sign of the exponent.
  for (int i = 0; i < binary_exponent; ++i) Double(number);
  for (int i = 0; i > binary_exponent; --i) Halve(number);
  size_t first = 0;
  while (number.digits[first] == 0) ++first;
  size_t last = number.digits.size();
  while (number.digits[last - 1] == 0) --last;
  Expansion result{"", static_cast<int>(number.point) - static_cast<int>(first) - 1};
  for (size_t i = first; i < last; ++i) result.digits += static_cast<char>('0' + number.digits[i]);
  return result;
}

// The same expansion from the C library (glibc prints exact expansions).
Expansion LibraryExpansion(float x) {
  char buffer[200];
  // No finite float has a nonzero digit below 10^-149, so 150 digits after the point show the
  // whole value without rounding.
  std::snprintf(buffer, sizeof buffer, "%.150e", static_cast<double>(x));
  const std::string text(buffer);
  const size_t e = text.find('e');
  // Joins the single digit before the point to those after it, skipping the point at index 1.
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, std::stoi(text.substr(e + 1))};
}

// The text NumberText must give, worked out from the exact expansion. Only the
// first 8 significant digits matter: the 16-digit truncation never
// touches them.
std::string ExpectedText(float x) {
  // Negative zero compares equal to zero, so it also gets the blank instead of a minus.
  if (x == 0.0f) return " 0";
  const std::string sign = x < 0.0f ? "-" : " ";
  const Expansion exact = ExactExpansion(std::fabs(x));
  std::string first8 = exact.digits.substr(0, 8);
  // Short expansions need padding for the digit tests below: "5" becomes "50000000".
  first8.resize(8, '0');
  int power = exact.first_power;  // x = d1.d2d3... * 10^power
  uint32_t seven = static_cast<uint32_t>(std::stoul(first8.substr(0, 7)));
  // The eighth digit alone decides, and a tie goes up in magnitude: 12345665 gives 1234566, then
  // 1234567.
  if (first8[7] >= '5') ++seven;
  // Rounding up 9999999 gives eight digits. For 0.009999999776 the power goes from -3 to -2 and
  // the digits shrink to "1", which prints as .01.
  if (seven == 10000000) {
    seven = 1000000;
    ++power;
  }
  std::string digits = std::to_string(seven);
  while (digits.back() == '0') digits.pop_back();
  const int k = static_cast<int>(digits.size());
  const int last_power = power - (k - 1);  // power of ten of the last digit
  // Plain form needs a value below 10^7 after rounding and a last digit no lower than 10^-7. So
  // .0123456 (last power -7) stays plain, while 1.234567E-02 (last power -8) needs the exponent.
  if (power < 7 && last_power >= -7) {
    // Puts back the zeros stripped above: 1200000 has digits "12" and last power 5, so five zeros
    // follow.
    if (last_power >= 0) return sign + digits + std::string(static_cast<size_t>(last_power), '0');
    if (power >= 0) {
      return sign + digits.substr(0, static_cast<size_t>(power + 1)) + "." +
             digits.substr(static_cast<size_t>(power + 1));
    }
    // For 0.05 the power is -2, so one zero goes between the point and the 5.
    return sign + "." + std::string(static_cast<size_t>(-power - 1), '0') + digits;
  }
  std::string text = sign + digits.substr(0, 1);
  if (k > 1) text += "." + digits.substr(1);
  char exponent[16];
  // The sign is written separately, so the number is padded to two digits without it, as in E+07.
  std::snprintf(exponent, sizeof exponent, "E%c%02d", power < 0 ? '-' : '+', std::abs(power));
  return text + exponent;
}

struct Example {
  float value;
  const char* text;
};

TEST(NumberTextTest, DocumentedExamples) {
  const Example examples[] = {
      {0.0f, " 0"},
      {100.0f, " 100"},
      {-5.0f, "-5"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {125.5f, " 125.5"},
      {1506.0f, " 1506"},
      {1234566.5f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {0.0123456f, " .0123456"},
      {0.01234567f, " 1.234567E-02"},
      {1e-07f, " .0000001"},
      {1.5e-07f, " 1.5E-07"},
      {1e-08f, " 1E-08"},
      {FLT_MAX, " 3.402823E+38"},
  };
  for (const Example& example : examples) {
    EXPECT_EQ(NumberText(example.value), example.text) << "value " << example.value;
  }
}

TEST(NumberTextTest, PlainAndExponentLimits) {
  const Example examples[] = {
      {9999999.0f, " 9999999"},
      {1200000.0f, " 1200000"},
      {-1200000.0f, "-1200000"},
      {0.05f, " .05"},
      {1.0f, " 1"},
      {2.5f, " 2.5"},
      {37.65f, " 37.65"},
      {0.15f, " .15"},
      {-125.5f, "-125.5"},
      {1e10f, " 1E+10"},
      {1.5e10f, " 1.5E+10"},
      {-1e-20f, "-1E-20"},
      {123456.7f, " 123456.7"},
      {0.1234567f, " .1234567"},
      {16777216.0f, " 1.677722E+07"},
      {FLT_MIN, " 1.175494E-38"},
      {-FLT_MAX, "-3.402823E+38"},
  };
  for (const Example& example : examples) {
    EXPECT_EQ(NumberText(example.value), example.text) << "value " << example.value;
  }
}

// Each value is held exactly by a float, so the eighth digit is a true tie. 1234566.5 and
// 2345678.5 tell this rule from rounding to even, which would keep 1234566 and 2345678.
TEST(NumberTextTest, TieAtTheEighthDigitGoesUp) {
  EXPECT_EQ(NumberText(1234566.5f), " 1234567");
  EXPECT_EQ(NumberText(-1234566.5f), "-1234567");
  EXPECT_EQ(NumberText(2345678.5f), " 2345679");
  EXPECT_EQ(NumberText(12345665.0f), " 1.234567E+07");  // digits 12345665 -> 1234567
  EXPECT_EQ(NumberText(1234567.5f), " 1234568");
}

TEST(NumberTextTest, CarryOutOfSevenNines) {
  EXPECT_EQ(NumberText(FromBits(0x3c23d70a)), " .01");       // 0.009999999776...
  EXPECT_EQ(NumberText(FromBits(0x358637bd)), " .000001");   // 9.99999997475E-07
  EXPECT_EQ(NumberText(FromBits(0x5368d4a5)), " 1E+12");     // 999999995904
  EXPECT_EQ(NumberText(FromBits(0x02081cea)), " 1E-37");     // 9.99999991E-38
  EXPECT_EQ(NumberText(-FromBits(0x7e967699)), "-1E+38");    // 9.99999968E+37
  EXPECT_EQ(NumberText(FromBits(0x3f7fffff)), " .9999999");  // 0.99999994, digit 8 is 4
}

TEST(NumberTextTest, NegativeZero) {
  EXPECT_EQ(NumberText(-0.0f), " 0");
  EXPECT_EQ(NumberText(FromBits(0x80000000)), " 0");
}

TEST(NumberTextTest, Subnormals) {
  EXPECT_EQ(NumberText(FromBits(1)), " 1.401298E-45");
  EXPECT_EQ(NumberText(-FromBits(1)), "-1.401298E-45");
  EXPECT_EQ(NumberText(FromBits(2)), " 2.802597E-45");
  // The largest subnormal prints the same text as FLT_MIN, since the two differ only after the
  // seventh digit.
  EXPECT_EQ(NumberText(FromBits(0x007fffff)), " 1.175494E-38");
  EXPECT_EQ(NumberText(FromBits(0x00400000)), " 5.877472E-39");
}

TEST(NumberTextTest, InfinitiesAndNaNs) {
  EXPECT_EQ(NumberText(std::numeric_limits<float>::infinity()), " 1.#INF");
  EXPECT_EQ(NumberText(-std::numeric_limits<float>::infinity()), "-1.#INF");
  // Only this exact pattern gives IND; changing the sign or one payload bit, as below, gives NAN.
  EXPECT_EQ(NumberText(FromBits(0xffc00000)), "-1.#IND");  // the default NaN
  EXPECT_EQ(NumberText(FromBits(0x7fc00000)), " 1.#NAN");
  EXPECT_EQ(NumberText(FromBits(0xffc00001)), "-1.#NAN");
  EXPECT_EQ(NumberText(FromBits(0x7f800001)), " 1.#NAN");  // signalling
  EXPECT_EQ(NumberText(FromBits(0xff800001)), "-1.#NAN");
  EXPECT_EQ(NumberText(FromBits(0x7fffffff)), " 1.#NAN");
  EXPECT_EQ(NumberText(FromBits(0xffffffff)), "-1.#NAN");
}

// Compares the two expansions without calling NumberText, so a failure here points at the test's
// own arithmetic or at the library.
TEST(NumberTextTest, OracleAgreesWithTheLibrary) {
  const uint32_t samples[] = {1,          2,          3,          0x007fffff, 0x00800000, 0x3f800000,
                              0x3dcccccd, 0x4b000001, 0x7f7fffff, 0x2081cea,  0x5368d4a5};
  for (uint32_t bits : samples) {
    const Expansion mine = ExactExpansion(FromBits(bits));
    const Expansion library = LibraryExpansion(FromBits(bits));
    EXPECT_EQ(mine.digits, library.digits) << std::hex << bits;
    EXPECT_EQ(mine.first_power, library.first_power) << std::hex << bits;
  }
}

// A failed ASSERT leaves only this function, so the caller's loops go on. The count rises only for
// finite values that pass every check.
void CheckAgainstOracle(uint32_t bits, int& checked) {
  const float x = FromBits(bits);
  // Infinities and NaNs have no decimal expansion, and the generated patterns below can include
  // them.
  if (!std::isfinite(x)) return;
  if (x != 0.0f) {
    const Expansion mine = ExactExpansion(std::fabs(x));
    const Expansion library = LibraryExpansion(std::fabs(x));
    ASSERT_EQ(mine.digits, library.digits) << "oracle broken for bits " << std::hex << bits;
    ASSERT_EQ(mine.first_power, library.first_power) << std::hex << bits;
  }
  const std::string text = NumberText(x);
  ASSERT_EQ(text, ExpectedText(x)) << "bits 0x" << std::hex << bits;
  ASSERT_GE(text.size(), 2u);
  // The longest form is a sign, seven digits with a point, and a four-character exponent, as in
  // "-1.175494E-38": 1 + 8 + 4 = 13.
  ASSERT_LE(text.size(), 13u);
  ++checked;
}

TEST(NumberTextTest, RandomFloatsMatchTheExactExpansion) {
  std::mt19937 random(20240601u);  // fixed seed: the same floats every run
  int checked = 0;
  // Uniform bit patterns.
  for (int i = 0; i < 4000; ++i) CheckAgainstOracle(static_cast<uint32_t>(random()), checked);
  // Every exponent, subnormals included, with both signs.
  for (uint32_t exponent = 0; exponent < 255; ++exponent) {
    // These are the first, second, last and middle patterns of each exponent; for exponent 0 the
    // first is zero itself.
    const uint32_t fixed_mantissas[] = {0, 1, 0x7fffff, 0x400000};
    for (uint32_t mantissa : fixed_mantissas) {
      CheckAgainstOracle((exponent << 23) | mantissa, checked);
    }
    for (int i = 0; i < 12; ++i) {
      // Drawing the sign in its own statement fixes the order of the two draws, which one
      // expression would leave to the compiler.
      const uint32_t sign = (static_cast<uint32_t>(random()) & 1u) << 31;
      CheckAgainstOracle(sign | (exponent << 23) | (static_cast<uint32_t>(random()) & 0x7fffff), checked);
    }
  }
  // Neighbours of the powers of ten and of 7-digit rounding boundaries.
  for (int k = -45; k <= 38; ++k) {
    const uint32_t center = std::bit_cast<uint32_t>(std::strtof(("1e" + std::to_string(k)).c_str(), nullptr));
    // Adjacent bit patterns are adjacent floats. At 1e-45 the center is pattern 1, so offsets
    // below -1 wrap around to NaN patterns, which the check skips.
    for (int d = -8; d <= 8; ++d) CheckAgainstOracle(center + static_cast<uint32_t>(d), checked);
    // Around 9.9999995 the seven digits switch between 9.999999 and a carry to the next power of
    // ten. For k = 38 the text overflows to infinity, leaving only the patterns below it to check.
    const uint32_t boundary = std::bit_cast<uint32_t>(std::strtof(("9.9999995e" + std::to_string(k)).c_str(), nullptr));
    for (int d = -3; d <= 3; ++d) CheckAgainstOracle(boundary + static_cast<uint32_t>(d), checked);
  }
  // Values with a tie at the 8th digit: n + 0.5 for 7-digit n.
  for (int i = 0; i < 500; ++i) {
    // The largest result is 8388606.5. From 2^23 on, floats are at least 1 apart and could not
    // hold the half.
    const float tie = static_cast<float>(1000000 + random() % 7388607) + 0.5f;  // below 2^23
    CheckAgainstOracle(std::bit_cast<uint32_t>(tie), checked);
  }
  // About 10,600 patterns are generated; the lower bound leaves room for skipped infinities and
  // NaNs, yet fails if a large part goes unchecked.
  EXPECT_GT(checked, 9000);
}

}  // namespace
}  // namespace tavo
