// ConvertNumber: the typed lines users meet and every rule of the conversion.
#include "console/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <string>

#include "support/error_of.h"

namespace tavo {
namespace {

using Outcome = Conversion::Outcome;

uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

std::string Show(std::string_view line) {
  std::string text;
  for (unsigned char c : line) {
    if (c < 32 || c > 126) {
      text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  return "\"" + text + "\"";
}

void ExpectValue(std::string_view line, float expected) {
  const Conversion result = ConvertNumber(line);
  ASSERT_EQ(result.outcome, Outcome::Value) << Show(line) << " error " << NumberOf(result.error);
  EXPECT_EQ(Bits(result.value), Bits(expected)) << Show(line) << " gave " << result.value << " not " << expected;
  EXPECT_EQ(result.error, Error::kNone) << Show(line);
}

void ExpectRefused(std::string_view line) {
  const Conversion result = ConvertNumber(line);
  EXPECT_EQ(result.outcome, Outcome::Refused)
      << Show(line) << " gave " << result.value << " error " << NumberOf(result.error);
  EXPECT_EQ(result.error, Error::kNone) << Show(line);
}

void ExpectError(std::string_view line, Error error) {
  const Conversion result = ConvertNumber(line);
  EXPECT_EQ(result.outcome, Outcome::Error) << Show(line) << " gave " << result.value;
  EXPECT_EQ(result.error, error) << Show(line);
}

struct ValueCase {
  const char* line;
  float value;
};

// The typed lines of the input screen and what becomes of them.
TEST(NumberParseTest, TypedLines) {
  const ValueCase values[] = {
      {"", 0.0f},       {"   ", 0.0f},     {"-", 0.0f},     {".", 0.0f},      {"E5", 0.0f},
      {"1.5", 1.5f},    {"1 5", 15.0f},    {"+7", 7.0f},    {"1e3", 1000.0f}, {"1D3", 1000.0f},
      {"7!", 7.0f},     {"7#", 7.0f},      {"12%", 12.0f},  {"1E-50", 0.0f},  {"3.4028235E+38", FLT_MAX},
      {"&HFF", 255.0f}, {"&HFFFF", -1.0f}, {"&O17", 15.0f}, {"&17", 15.0f},
  };
  for (const ValueCase& c : values) ExpectValue(c.line, c.value);
  for (const char* line : {"1,5", "12abc", "abc", "1.2.3", "5 x"}) ExpectRefused(line);
  for (const char* line : {"1E39", "1E400"}) ExpectError(line, Error::kOverflow);
  for (const char* line : {"12.5%", "40000%"}) ExpectError(line, Error::kTypeMismatch);
}

TEST(NumberParseTest, BlanksBeforeAndAfter) {
  ExpectValue(" \t\n 12", 12.0f);
  ExpectValue("12 \t\n", 12.0f);
  ExpectValue("\n\n-3\t", -3.0f);
  ExpectValue("\t", 0.0f);
  ExpectValue("7! \t\n", 7.0f);
  ExpectValue("&HFF \t", 255.0f);
  // A carriage return is not skipped after a type mark or a hexadecimal number.
  ExpectValue("\r5", 5.0f);  // the number starts at the carriage return, which it ignores
  ExpectValue("\r-5", -5.0f);
  ExpectValue("\r", 0.0f);
  ExpectRefused("7!\r");
  ExpectRefused("&HFF\r");
}

TEST(NumberParseTest, BlanksInsideADecimalNumberAreIgnored) {
  ExpectValue("1 000", 1000.0f);
  ExpectValue("1\t2", 12.0f);
  ExpectValue("1\n2", 12.0f);
  ExpectValue("1\r2", 12.0f);
  ExpectValue("1.5\r", 1.5f);
  ExpectValue("- 5", -5.0f);
  ExpectValue("1 . 5", 1.5f);
  ExpectValue("1 E 5", 100000.0f);
  ExpectValue("1E - 3", 0.001f);
  ExpectValue("2 5 E 1", 250.0f);
  ExpectValue("7 !", 7.0f);  // blanks inside the number, before the type mark
  ExpectValue("12 %", 12.0f);
  ExpectRefused("1 5 x");
}

TEST(NumberParseTest, SignsAndPoints) {
  ExpectValue("-7", -7.0f);
  ExpectValue("+", 0.0f);
  ExpectValue(".5", 0.5f);
  ExpectValue("-.5", -0.5f);
  ExpectValue("5.", 5.0f);
  ExpectValue("00012", 12.0f);
  ExpectValue("0.000123", 0.000123f);
  ExpectValue("60", 60.0f);
  ExpectValue("2.5", 2.5f);
  ExpectValue("0.06", 0.06f);
  ExpectValue("37.65", 37.65f);
  ExpectRefused("--5");
  ExpectRefused("+-5");
  ExpectRefused("5-3");
  ExpectRefused("5+");
  ExpectRefused("1..");
  ExpectRefused("..5");
  ExpectRefused("$5");
  ExpectRefused("-x");
}

TEST(NumberParseTest, ZeroAndItsSign) {
  // Without mantissa digits the number is 0, and positive.
  for (const char* line : {"", "-", "+", ".", "-.", "E5", "-E5", "e", "D-3", "-e+"}) {
    ExpectValue(line, 0.0f);
  }
  ExpectValue("0", 0.0f);
  ExpectValue("0.000", 0.0f);
  ExpectValue("0E99999", 0.0f);
  // With digits, the sign applies (negative zero prints as " 0").
  ExpectValue("-0", -0.0f);
  ExpectValue("-1E-50", -0.0f);
}

TEST(NumberParseTest, Exponents) {
  ExpectValue("1E3", 1000.0f);
  ExpectValue("1e3", 1000.0f);
  ExpectValue("1D3", 1000.0f);
  ExpectValue("1d3", 1000.0f);
  ExpectValue("1E+3", 1000.0f);
  ExpectValue("1E-3", 0.001f);
  ExpectValue("2.5E1", 25.0f);
  ExpectValue(".5e1", 5.0f);
  ExpectValue("1E", 1.0f);  // an exponent letter without digits: exponent 0
  ExpectValue("1E+", 1.0f);
  ExpectValue("1d-", 1.0f);
  ExpectValue("1E003", 1000.0f);
  ExpectValue("12345E-4", 1.2345f);
  ExpectRefused("1E5E3");
  ExpectRefused("1E5.3");
  ExpectRefused("1E+-3");
  ExpectRefused("1EE");
  ExpectRefused("1F3");
}

TEST(NumberParseTest, SignificantDigits) {
  // At most 18 significant digits; later digits before the point count for
  // the magnitude only, later digits after the point are ignored.
  ExpectValue("1000000000000000000000000000000", 1e30f);
  ExpectValue("1234567890123456789", std::bit_cast<float>(0x5d891088u));
  ExpectValue("123456789012345678901234567890", std::bit_cast<float>(0x6fc77488u));
  ExpectValue("0.1000000000000000000000000000000000001", 0.1f);
  ExpectValue("0.000000000000000000000000000000000000000000000000001", 0.0f);
  // 1.00000005960464488|69 lies just above the midpoint between the doubles
  // 1 + 2^-24 and its successor, but its first 18 digits lie below it: the
  // double is 1 + 2^-24, a tie for single precision, which goes to even, 1.
  ExpectValue("1.0000000596046448869", 1.0f);
  ExpectValue("1.00000005960464488", 1.0f);
  // Leading zeros do not count as significant digits.
  ExpectValue("0000000000000000000000001.0000000596046448869", 1.0f);
  ExpectValue("0.00000000000000000000010000000596046448869", 1.0000000596046448e-22f);
}

TEST(NumberParseTest, RoundingThroughDouble) {
  // The decimal rounds to the double 1 + 2^-24 first, a tie for single
  // precision (rounding it directly would give 1 + 2^-23).
  ExpectValue("1.0000000596046448", 1.0f);
  ExpectValue("1.00000006", 1.0f + FLT_EPSILON);
  ExpectValue("0.1", 0.1f);
  ExpectValue("3.40282356E38", FLT_MAX);
  ExpectValue("-3.4028235E+38", -FLT_MAX);
  // Below the midpoint to 2^128, but the nearest double is the midpoint, a tie
  // that rounds up beyond the largest single.
  ExpectError("3.4028235677973365E38", Error::kOverflow);
  ExpectError("340282356779733661637539395458142568448", Error::kOverflow);
}

TEST(NumberParseTest, TooLargeIsOverflow) {
  ExpectError("1E39", Error::kOverflow);
  ExpectError("-1E39", Error::kOverflow);
  ExpectError("1E308", Error::kOverflow);  // fits double, not single
  ExpectError("1E309", Error::kOverflow);  // too large for double
  ExpectError("1E400", Error::kOverflow);
  ExpectError("1E999999999999999999999999", Error::kOverflow);
  ExpectError("3.4028236E38", Error::kOverflow);
  ExpectError(std::string("1") + std::string(400, '0'), Error::kOverflow);
  ExpectError("1E39x", Error::kOverflow);  // the overflow is found before the trailing text
  ExpectError("1E39%", Error::kOverflow);
}

TEST(NumberParseTest, TooSmallIsZeroOrSubnormal) {
  ExpectValue("1E-50", 0.0f);
  ExpectValue("1E-400", 0.0f);
  ExpectValue("1E-999999999999999999999999", 0.0f);
  ExpectValue("1E-45", std::bit_cast<float>(1u));
  ExpectValue("1.4E-45", std::bit_cast<float>(1u));
  ExpectValue("7.1E-46", std::bit_cast<float>(1u));
  ExpectValue("7E-46", 0.0f);
  ExpectValue("1.2E-38", std::bit_cast<float>(0x0082ab1eu));
  ExpectValue("-1.4E-45", -std::bit_cast<float>(1u));
}

TEST(NumberParseTest, TypeMarks) {
  ExpectValue("7!", 7.0f);
  ExpectValue("7#", 7.0f);
  ExpectValue("1.5!", 1.5f);
  ExpectValue("1.5#", 1.5f);
  ExpectValue("1E3#", 1000.0f);
  ExpectValue("12%", 12.0f);
  ExpectValue("-32768%", -32768.0f);
  ExpectValue("32767%", 32767.0f);
  ExpectValue("000032767%", 32767.0f);
  ExpectValue("12&", 12.0f);
  ExpectValue("2147483647&", 2147483648.0f);  // fits 32 bits, rounds to single
  ExpectValue("-2147483648&", -2147483648.0f);
  ExpectValue("%", 0.0f);  // no digits: the whole number 0
  ExpectError("12.5%", Error::kTypeMismatch);
  ExpectError("12.%", Error::kTypeMismatch);
  ExpectError("1E2%", Error::kTypeMismatch);
  ExpectError("1e%", Error::kTypeMismatch);
  ExpectError("40000%", Error::kTypeMismatch);
  ExpectError("32768%", Error::kTypeMismatch);
  ExpectError("-32769%", Error::kTypeMismatch);
  ExpectError("12345678901234567890%", Error::kTypeMismatch);
  ExpectError("1.5&", Error::kTypeMismatch);
  ExpectError("1E3&", Error::kTypeMismatch);
  ExpectError("2147483648&", Error::kTypeMismatch);
  ExpectError("-2147483649&", Error::kTypeMismatch);
  ExpectError("12.5%x", Error::kTypeMismatch);  // the type mismatch is found before the text
  ExpectRefused("7!!");
  ExpectRefused("7!x");
  ExpectRefused("7%%");
  ExpectRefused("7!5");
  ExpectRefused("7$");
}

TEST(NumberParseTest, HexadecimalAndOctal) {
  ExpectValue("&HFF", 255.0f);
  ExpectValue("&hff", 255.0f);
  ExpectValue("&HfF", 255.0f);
  ExpectValue("&H0", 0.0f);
  ExpectValue("&H", 0.0f);
  ExpectValue("&O", 0.0f);
  ExpectValue("&", 0.0f);
  ExpectValue("&H7FFF", 32767.0f);
  ExpectValue("&H8000", -32768.0f);
  ExpectValue("&HFFFF", -1.0f);
  ExpectValue("&H10000", 65536.0f);
  ExpectValue("&H7FFFFFFF", 2147483648.0f);  // 2147483647 rounded to single
  ExpectValue("&H80000000", -2147483648.0f);
  ExpectValue("&HFFFFFFFF", -1.0f);
  ExpectValue("&H0000000000FF", 255.0f);  // leading zeros do not count
  ExpectValue("&O17", 15.0f);
  ExpectValue("&o17", 15.0f);
  ExpectValue("&17", 15.0f);
  ExpectValue("&O177777", -1.0f);
  ExpectValue("&O100000", -32768.0f);
  ExpectValue("&O37777777777", -1.0f);
  ExpectValue("  &HFF  ", 255.0f);
  ExpectValue("&HFF!", 255.0f);
  ExpectValue("&HFF#", 255.0f);
  ExpectValue("&HFF&", 255.0f);
  ExpectValue("&HFF%", 255.0f);
  ExpectValue("&HFFFF%", -1.0f);
  ExpectValue("&H8000%", -32768.0f);
  ExpectError("&H10000%", Error::kTypeMismatch);
  ExpectError("&H7FFFFFFF%", Error::kTypeMismatch);
  // More than 32 bits: Overflow.
  ExpectError("&H100000000", Error::kOverflow);
  ExpectError("&HFFFFFFFFFFFFFFFFFFFF", Error::kOverflow);
  ExpectError("&O40000000000", Error::kOverflow);
  ExpectError("&777777777777777777777777", Error::kOverflow);
  // Blanks end such a number; other characters do too.
  ExpectRefused("&HFF FF");
  ExpectRefused("&H 12");
  ExpectRefused("& 17");
  ExpectRefused("&HFF !");
  ExpectRefused("&19");
  ExpectRefused("&O8");
  ExpectRefused("&HG");
  ExpectRefused("&H1.5");
}

TEST(NumberParseTest, HexadecimalWithExponentLetterIsADigit) {
  ExpectValue("&H1E", 30.0f);
  ExpectValue("&H1D", 29.0f);
}

TEST(NumberParseTest, AmpersandOnlyStartsABaseAfterLeadingBlanks) {
  ExpectRefused("-&H10");  // "-" with no digits, mark "&", then text
  ExpectValue("-&", 0.0f);
  ExpectRefused("5&H10");
}

TEST(NumberParseTest, CodePage437Bytes) {
  ExpectRefused("\xe0");   // alpha
  ExpectRefused("5\x9c");  // pound sign
  ExpectRefused("5\xff");  // non-breaking blank is not a blank
  ExpectRefused(std::string_view("5\0", 2));
}

}  // namespace
}  // namespace tavo
