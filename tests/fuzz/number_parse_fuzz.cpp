// The line conversion on plain decimals, against an exact reference, and on
// arbitrary bytes.
//
// A plain decimal is [sign] digits [. digits] [E [sign] digits]. Its value
// takes the first 18 significant digits (the rest truncated), is rounded to
// the nearest double and then to the nearest single, both ties to even; a
// result beyond the largest single (or the largest double) is error 6. The
// reference does that rounding with big integers, so it is exact for every
// exponent the fuzzer makes, and shares no code with the conversion.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/number_parse.h"
#include "fuzz_check.h"

namespace tavo {
namespace {

using fuzz::Check;

// A non-negative big integer, 32-bit limbs, least significant first.
class Big {
 public:
  explicit Big(uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<uint32_t>(value));
  }
  void MultiplySmall(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      carry += static_cast<uint64_t>(limb) * factor;
      limb = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }
  void ShiftLeft(int bits) {
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
    const int rest = bits % 32;
    if (rest == 0) return;
    uint32_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint32_t next = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  int BitLength() const {
    return limbs_.empty() ? 0 : static_cast<int>(32 * (limbs_.size() - 1)) + std::bit_width(limbs_.back());
  }
  void AddSmall(uint32_t addend) {
    uint64_t carry = addend;
    for (std::size_t i = 0; carry != 0; ++i) {
      if (i == limbs_.size()) limbs_.push_back(0);
      carry += limbs_[i];
      limbs_[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }
  bool IsZero() const { return limbs_.empty(); }
  friend int Compare(const Big& a, const Big& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  // this -= other, for other <= this.
  void Subtract(const Big& other) {
    int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      int64_t value = static_cast<int64_t>(limbs_[i]) - borrow - (i < other.limbs_.size() ? other.limbs_[i] : 0);
      borrow = value < 0;
      limbs_[i] = static_cast<uint32_t>(value + (borrow << 32));
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

 private:
  std::vector<uint32_t> limbs_;
};

Big PowerOfTen(int exponent) {
  Big power(1);
  for (int i = 0; i < exponent; ++i) power.MultiplySmall(10);
  return power;
}

// A binary format: significand bits and the exponent of its smallest unit.
struct Format {
  int precision;
  int min_exponent;  // of the last significand bit of the smallest subnormal
  int max_exponent;  // values from 2^max_exponent on overflow
};
constexpr Format kDouble{53, -1074, 1024};
constexpr Format kSingle{24, -149, 128};

// A value q * 2^e, exactly.
struct Binary {
  uint64_t q = 0;
  int e = 0;
};

int Bits(uint64_t value) { return static_cast<int>(std::bit_width(value)); }

// floor(numerator / (denominator * 2^e)) for a quotient below 2^63, and how
// the remainder compares with half the divisor (-1 below, 0 at, 1 above).
struct Quotient {
  uint64_t q = 0;
  int half = 0;
};
Quotient Divide(Big numerator, Big denominator, int e) {
  if (e < 0) numerator.ShiftLeft(-e);
  else denominator.ShiftLeft(e);
  Quotient result;
  for (int bit = 62; bit >= 0; --bit) {
    Big part = denominator;
    part.ShiftLeft(bit);
    if (Compare(part, numerator) <= 0) {
      numerator.Subtract(part);
      result.q |= uint64_t{1} << bit;
    }
  }
  numerator.ShiftLeft(1);
  result.half = Compare(numerator, denominator);
  return result;
}

// numerator / denominator rounded to the format, ties to even; nullopt on overflow.
std::optional<Binary> Round(const Big& numerator, const Big& denominator, Format format) {
  if (numerator.IsZero()) return Binary{};
  // The quotient then has precision or precision + 1 bits (or fewer when subnormal).
  int e = std::max(numerator.BitLength() - denominator.BitLength() - format.precision, format.min_exponent);
  Quotient quotient = Divide(numerator, denominator, e);
  if (Bits(quotient.q) > format.precision) quotient = Divide(numerator, denominator, ++e);
  uint64_t q = quotient.q;
  if (quotient.half > 0 || (quotient.half == 0 && (q & 1) != 0)) ++q;
  if (Bits(q) + e > format.max_exponent) return std::nullopt;
  return Binary{q, e};
}

Big Scaled(const Binary& value, bool numerator) {
  Big big(numerator ? value.q : 1);
  if (numerator == (value.e > 0)) big.ShiftLeft(value.e > 0 ? value.e : -value.e);
  return big;
}

// digits * 10^power through the nearest double to the nearest single, or
// nullopt on overflow.
std::optional<float> Reference(const std::string& digits, int power) {
  Big numerator(0);
  for (const char c : digits) {
    numerator.MultiplySmall(10);
    numerator.AddSmall(static_cast<uint32_t>(c - '0'));
  }
  for (int i = 0; i < power; ++i) numerator.MultiplySmall(10);
  const Big denominator = PowerOfTen(power < 0 ? -power : 0);
  const std::optional<Binary> as_double = Round(numerator, denominator, kDouble);
  if (!as_double) return std::nullopt;
  const std::optional<Binary> as_single = Round(Scaled(*as_double, true), Scaled(*as_double, false), kSingle);
  if (!as_single) return std::nullopt;
  // q has at most 24 bits and the result is a single: both steps are exact.
  return std::ldexp(static_cast<float>(as_single->q), as_single->e);
}

// A plain decimal made from the fuzzer's bytes, with its text and the
// value's first 18 significant digits and their power of ten.
struct Decimal {
  std::string text;
  bool negative = false;
  std::string significant;  // no leading zero; empty for zero
  int power = 0;            // of the last significant digit
};

std::string Digits(FuzzedDataProvider& provider, std::size_t most) {
  std::string digits = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(0, most));
  for (char& c : digits) c = static_cast<char>('0' + static_cast<uint8_t>(c) % 10);
  return digits;
}

Decimal MakeDecimal(FuzzedDataProvider& provider) {
  Decimal decimal;
  decimal.negative = provider.ConsumeBool();
  const std::string whole = Digits(provider, 45);
  const bool point = provider.ConsumeBool();
  const std::string fraction = point ? Digits(provider, 45) : "";
  const bool has_exponent = provider.ConsumeBool();
  const int exponent = has_exponent ? provider.ConsumeIntegralInRange(-460, 460) : 0;
  decimal.text = (decimal.negative ? "-" : provider.ConsumeBool() ? "+" : "") + whole + (point ? "." : "") + fraction;
  if (has_exponent) decimal.text += (exponent < 0 ? "E-" : "E+") + std::to_string(exponent < 0 ? -exponent : exponent);

  const std::string all = whole + fraction;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return decimal;
  const std::string digits = all.substr(first);
  decimal.significant = digits.substr(0, 18);
  decimal.power =
      exponent - static_cast<int>(fraction.size()) + static_cast<int>(digits.size() - decimal.significant.size());
  return decimal;
}

// Near the largest single: 18 digits a little off 340282356779733661E+21,
// where the nearest double is already the halfway point 2^128 - 2^103, so the
// single overflows from below that point on.
Decimal MakeNearLargest(FuzzedDataProvider& provider) {
  constexpr int64_t kNearHalfway = 340282356779733661;
  const int64_t digits = kNearHalfway + provider.ConsumeIntegralInRange<int64_t>(-100000000000, 100000000000);
  Decimal decimal;
  decimal.negative = provider.ConsumeBool();
  decimal.significant = std::to_string(digits);
  decimal.power = 21;
  decimal.text = (decimal.negative ? "-" : "") + decimal.significant + "E21";
  return decimal;
}

void CheckPlainDecimal(const Decimal& decimal) {
  const Conversion got = ConvertNumber(decimal.text);
  const std::optional<float> magnitude =
      decimal.significant.empty() ? std::optional<float>(0.0f) : Reference(decimal.significant, decimal.power);
  if (!magnitude) {
    Check(got.outcome == Conversion::Outcome::Error && got.error == Error::kOverflow,
          "above the largest single is error 6");
    return;
  }
  Check(got.outcome == Conversion::Outcome::Value, "a plain decimal in range converts");
  // A line without mantissa digits is +0; otherwise the sign stays, on zero too.
  const bool any_digit = decimal.text.find_first_of("0123456789") < decimal.text.find_first_of("Ee");
  const float want = decimal.negative && any_digit ? -*magnitude : *magnitude;
  Check(std::bit_cast<uint32_t>(got.value) == std::bit_cast<uint32_t>(want), "the value is the exact rounding");
}

// Any line: one of the three outcomes, each with its own fields.
void CheckAnyLine(FuzzedDataProvider& provider) {
  const Conversion got = ConvertNumber(provider.ConsumeRemainingBytesAsString());
  switch (got.outcome) {
    case Conversion::Outcome::Value: Check(got.error == Error::kNone, "a value has no error"); break;
    case Conversion::Outcome::Refused: Check(got.error == Error::kNone && got.value == 0, "a refusal is empty"); break;
    case Conversion::Outcome::Error:
      Check((got.error == Error::kOverflow || got.error == Error::kTypeMismatch) && got.value == 0,
            "an error is an overflow or a type mismatch");
      break;
  }
}

}  // namespace
}  // namespace tavo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  switch (provider.ConsumeIntegralInRange(0, 2)) {
    case 0: tavo::CheckAnyLine(provider); break;
    case 1: tavo::CheckPlainDecimal(tavo::MakeDecimal(provider)); break;
    default: tavo::CheckPlainDecimal(tavo::MakeNearLargest(provider)); break;
  }
  return 0;
}
