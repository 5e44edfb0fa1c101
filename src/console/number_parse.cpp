#include "console/number_parse.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace tavo {

namespace {

// Significant digits that take part in a decimal value.
constexpr size_t kMaxSignificantDigits = 18;

// Beyond these decimal exponents (of the last significant digit) every value
// with at most 18 significant digits overflows double, or is below half the
// smallest subnormal single.
constexpr int64_t kMaxExponent = 400;
constexpr int64_t kMinExponent = -400;
constexpr int64_t kExponentLimit = 1000000000;  // saturation of typed exponents

// Blanks skipped before and after the number.
bool IsOuterBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Blanks ignored inside a decimal number.
bool IsInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of base, or -1.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

Conversion Value(float value) { return {Conversion::Outcome::Value, value, Error::kNone}; }
Conversion Failure(Error error) { return {Conversion::Outcome::Error, 0.0f, error}; }
Conversion Refusal() { return {Conversion::Outcome::Refused, 0.0f, Error::kNone}; }

class Scanner {
 public:
  explicit Scanner(std::string_view line) : line_(line) {}

  bool AtEnd() const { return position_ >= line_.size(); }
  char Peek() const { return AtEnd() ? '\0' : line_[position_]; }
  void Advance() { ++position_; }

  void SkipOuterBlanks() {
    while (!AtEnd() && IsOuterBlank(Peek())) Advance();
  }
  void SkipInnerBlanks() {
    while (!AtEnd() && IsInnerBlank(Peek())) Advance();
  }

  // Only blanks, tabs and line feeds may follow the number.
  Conversion Finish(float value) {
    SkipOuterBlanks();
    return AtEnd() ? Value(value) : Refusal();
  }

 private:
  std::string_view line_;
  size_t position_ = 0;
};

// Whether a whole number fits [low, high]. The number is negative when
// negative is set and is digits (significant digits, or empty for zero)
// followed by zeros zeros.
bool WholeNumberFits(bool negative, const std::string& digits, int64_t zeros, int64_t low, int64_t high) {
  if (digits.empty()) return true;
  if (static_cast<int64_t>(digits.size()) + zeros > 10) return false;
  int64_t magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + (c - '0');
  for (int64_t i = 0; i < zeros; ++i) magnitude *= 10;
  return negative ? -magnitude >= low : magnitude <= high;
}

// A whole number in base 16 or 8 after the "&".
Conversion ConvertBased(Scanner& scanner) {
  scanner.Advance();  // the "&"
  int base = 8;
  const char letter = scanner.Peek();
  if (letter == 'H' || letter == 'h') {
    base = 16;
    scanner.Advance();
  } else if (letter == 'O' || letter == 'o') {
    scanner.Advance();
  }
  uint64_t value = 0;
  bool too_large = false;
  for (int digit; !scanner.AtEnd() && (digit = DigitValue(scanner.Peek(), base)) >= 0;) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) {
      too_large = true;
      value = 0;  // keeps the accumulation in range; the result is an error
    }
    scanner.Advance();
  }
  if (too_large) return Failure(Error::kOverflow);
  const int32_t number = value <= 0xFFFFu ? static_cast<int16_t>(static_cast<uint16_t>(value))
                                          : static_cast<int32_t>(static_cast<uint32_t>(value));

  // Any type mark; "%" needs the 16-bit range.
  switch (scanner.Peek()) {
    case '%':
      if (number < -32768 || number > 32767) return Failure(Error::kTypeMismatch);
      scanner.Advance();
      break;
    case '!':
    case '#':
    case '&': scanner.Advance(); break;
    default: break;
  }
  return scanner.Finish(static_cast<float>(number));
}

// The mantissa of a decimal number: value = significant * 10^(scale + exponent).
struct Mantissa {
  bool negative = false;
  std::string significant;  // at most 18 digits, the first one not 0
  int64_t scale = 0;
  bool any_digit = false;
  bool point = false;
};

// Takes one mantissa digit.
void AddDigit(Mantissa& m, char c) {
  m.any_digit = true;
  if (m.significant.empty() && c == '0') {
    if (m.point) --m.scale;  // a leading zero after the point
  } else if (m.significant.size() < kMaxSignificantDigits) {
    m.significant += c;
    if (m.point) --m.scale;
  } else if (!m.point) {
    ++m.scale;  // beyond 18 digits, before the point: only the magnitude
  }             // beyond 18 digits, after the point: ignored
}

// The sign and the digits with at most one point, blanks ignored.
Mantissa ScanMantissa(Scanner& scanner) {
  Mantissa m;
  if (scanner.Peek() == '+' || scanner.Peek() == '-') {
    m.negative = scanner.Peek() == '-';
    scanner.Advance();
  }
  for (;;) {
    scanner.SkipInnerBlanks();
    const char c = scanner.Peek();
    if (scanner.AtEnd()) break;
    if (IsDigit(c)) {
      AddDigit(m, c);
    } else if (c == '.' && !m.point) {
      m.point = true;
    } else {
      break;  // also a second "."
    }
    scanner.Advance();
  }
  if (!m.any_digit) m.negative = false;  // no mantissa digit: 0, and positive
  return m;
}

// The exponent after E or D (either case), saturated; nullopt when none.
std::optional<int64_t> ScanExponent(Scanner& scanner) {
  const char letter = scanner.Peek();
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return std::nullopt;
  scanner.Advance();
  scanner.SkipInnerBlanks();
  bool negative = false;
  if (scanner.Peek() == '+' || scanner.Peek() == '-') {
    negative = scanner.Peek() == '-';
    scanner.Advance();
  }
  int64_t exponent = 0;
  for (;;) {
    scanner.SkipInnerBlanks();
    if (scanner.AtEnd() || !IsDigit(scanner.Peek())) break;
    exponent = exponent * 10 + (scanner.Peek() - '0');
    if (exponent > kExponentLimit) exponent = kExponentLimit;
    scanner.Advance();
  }
  return negative ? -exponent : exponent;
}

// The nearest double, then the nearest single, with the mantissa's sign;
// nullopt when the value overflows.
std::optional<float> RoundToSingle(const Mantissa& m, int64_t exponent) {
  float value = 0.0f;
  if (!m.significant.empty()) {
    const int64_t power = m.scale + exponent;  // of the last significant digit
    if (power > kMaxExponent) return std::nullopt;
    if (power >= kMinExponent) {
      const std::string text = m.significant + "e" + std::to_string(power);
      const double rounded = std::strtod(text.c_str(), nullptr);  // correctly rounded
      if (std::isinf(rounded)) return std::nullopt;
      value = static_cast<float>(rounded);
      if (std::isinf(value)) return std::nullopt;
    }
  }
  return m.negative ? -value : value;
}

// Takes a type mark after a decimal number. "%" and "&" need a whole number
// (no point, no exponent) in the range of their type: error 13 otherwise.
std::optional<Error> TakeDecimalMark(Scanner& scanner, const Mantissa& m, bool whole) {
  const char mark = scanner.Peek();
  if (mark == '%' || mark == '&') {
    const int64_t low = mark == '%' ? -32768 : -2147483648LL;
    const int64_t high = mark == '%' ? 32767 : 2147483647LL;
    if (!whole || !WholeNumberFits(m.negative, m.significant, m.scale, low, high)) return Error::kTypeMismatch;
  }
  if (mark == '%' || mark == '&' || mark == '!' || mark == '#') scanner.Advance();
  return std::nullopt;
}

// A decimal number: mantissa, exponent, rounding, type mark, then only blanks.
Conversion ConvertDecimal(Scanner& scanner) {
  scanner.SkipInnerBlanks();  // a carriage return that the outer blanks left
  const Mantissa mantissa = ScanMantissa(scanner);
  const std::optional<int64_t> exponent = ScanExponent(scanner);
  const std::optional<float> value = RoundToSingle(mantissa, exponent.value_or(0));
  if (!value) return Failure(Error::kOverflow);
  if (const auto error = TakeDecimalMark(scanner, mantissa, !mantissa.point && !exponent)) return Failure(*error);
  return scanner.Finish(*value);
}

}  // namespace

Conversion ConvertNumber(std::string_view line) {
  Scanner scanner(line);
  scanner.SkipOuterBlanks();
  if (scanner.Peek() == '&') return ConvertBased(scanner);
  return ConvertDecimal(scanner);
}

}  // namespace tavo
