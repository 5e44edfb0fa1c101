#include "console/number_text.h"

#include <cstdint>
#include <vector>

#include "console/single.h"

namespace tavo {

namespace {

// The decimal digits of value, at least min_digits of them (leading zeros).
std::string WholeDigits(uint64_t value, size_t min_digits = 1) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  if (text.size() < min_digits) text.insert(0, min_digits - text.size(), '0');
  return text;
}

// A nonnegative whole number in base 10^9 limbs, least significant first.
class Decimal {
 public:
  explicit Decimal(uint32_t value) {
    limbs_.push_back(value % kBase);
    if (value >= kBase) limbs_.push_back(value / kBase);
  }

  // Multiplies by factor, which must be below 2^32.
  void Multiply(uint64_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  void MultiplyByPower(uint32_t base, int exponent, uint32_t batch_factor, int batch_exponent) {
    for (; exponent >= batch_exponent; exponent -= batch_exponent) Multiply(batch_factor);
    uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= base;
    if (rest != 1) Multiply(rest);
  }

  // The decimal digits, without leading zeros ("0" for zero).
  std::string Digits() const {
    std::string text = WholeDigits(limbs_.back());
    for (size_t i = limbs_.size() - 1; i-- > 0;) text += WholeDigits(limbs_[i], 9);
    return text;
  }

 private:
  static constexpr uint64_t kBase = 1000000000;
  std::vector<uint32_t> limbs_;
};

// A positive value as digits * 10^p, the digits without trailing zeros.
struct DecimalDigits {
  std::string digits;
  int p = 0;
};

void StripTrailingZeros(DecimalDigits& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.p;
  }
}

// The first 16 significant digits, by truncation, of the exact decimal
// expansion of m * 2^e: m * 2^e itself when e >= 0, m * 5^-e * 10^e when e < 0.
DecimalDigits ExactDigits(uint32_t m, int e) {
  Decimal whole(m);
  DecimalDigits d;
  if (e >= 0) {
    whole.MultiplyByPower(2, e, uint32_t{1} << 30, 30);
  } else {
    whole.MultiplyByPower(5, -e, 1220703125u, 13);  // 5^13
    d.p = e;
  }
  d.digits = whole.Digits();
  if (d.digits.size() > 16) {
    d.p += static_cast<int>(d.digits.size()) - 16;
    d.digits.resize(16);
  }
  StripTrailingZeros(d);
  return d;
}

// At most 7 digits, rounded on the 8th, ties away from zero.
void RoundToSeven(DecimalDigits& d) {
  if (d.digits.size() <= 7) return;
  const bool round_up = d.digits[7] >= '5';
  d.p += static_cast<int>(d.digits.size()) - 7;
  uint32_t value = 0;
  for (size_t i = 0; i < 7; ++i) value = value * 10 + static_cast<uint32_t>(d.digits[i] - '0');
  if (round_up) ++value;
  if (value > 9999999) {  // carry out of 9999999
    value = 1;
    d.p += 7;
  }
  d.digits = WholeDigits(value);
  StripTrailingZeros(d);
}

// Without an exponent: "125", "1.5", ".0025", "1500".
std::string PlainForm(const DecimalDigits& d) {
  const int length = static_cast<int>(d.digits.size()) + d.p;  // digits before the point
  if (d.p >= 0) return d.digits + std::string(static_cast<size_t>(d.p), '0');
  if (length > 0) {
    return d.digits.substr(0, static_cast<size_t>(length)) + '.' + d.digits.substr(static_cast<size_t>(length));
  }
  return '.' + std::string(static_cast<size_t>(-length), '0') + d.digits;
}

// With an exponent of at least two digits: "1.234568E+07", "1E-08".
std::string ExponentForm(const DecimalDigits& d) {
  const int n = static_cast<int>(d.digits.size());
  std::string text(1, d.digits[0]);
  if (n > 1) text += '.' + d.digits.substr(1);
  const int exponent = d.p + n - 1;
  text += exponent < 0 ? "E-" : "E+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) text += '0';
  return text + WholeDigits(static_cast<uint64_t>(magnitude));
}

// The plain form while it needs no more than 7 digits before the point and
// 7 places after it, else the exponent form.
std::string Format(const DecimalDigits& d) {
  const int length = static_cast<int>(d.digits.size()) + d.p;
  return d.p >= -7 && length <= 7 ? PlainForm(d) : ExponentForm(d);
}

// The texts of the infinities and NaNs, by their bits.
std::string NonFiniteText(uint32_t bits) {
  const std::string sign = (bits >> 31) != 0 ? "-" : " ";
  if ((bits & 0x7FFFFF) == 0) return sign + "1.#INF";
  if (bits == 0xFFC00000u) return "-1.#IND";
  return sign + "1.#NAN";
}

}  // namespace

std::string NumberText(float x) {
  const uint32_t bits = BitsOf(x);
  const uint32_t exponent_field = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  if (exponent_field == 0xFF) return NonFiniteText(bits);

  // The sign position: a blank for positive numbers and for zeros.
  const std::string sign = x < 0.0f ? "-" : " ";
  if (fraction == 0 && exponent_field == 0) return sign + "0";

  // |x| = m * 2^e.
  const uint32_t m = exponent_field == 0 ? fraction : (fraction | 0x800000u);
  const int e = exponent_field == 0 ? -149 : static_cast<int>(exponent_field) - 150;
  DecimalDigits d = ExactDigits(m, e);
  RoundToSeven(d);
  return sign + Format(d);
}

}  // namespace tavo
