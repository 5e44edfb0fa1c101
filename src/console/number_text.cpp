#include "console/number_text.h"

#include <bit>
#include <cstdint>
#include <vector>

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

void StripTrailingZeros(std::string& digits, int& p) {
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++p;
  }
}

}  // namespace

std::string NumberText(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t exponent_field = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  const bool sign_bit = (bits >> 31) != 0;

  if (exponent_field == 0xFF) {
    const std::string sign = sign_bit ? "-" : " ";
    if (fraction == 0) return sign + "1.#INF";
    if (bits == 0xFFC00000u) return "-1.#IND";
    return sign + "1.#NAN";
  }

  // Step 1 and 2: the sign position; zero (also negative zero).
  std::string text = x < 0.0f ? "-" : " ";
  if (fraction == 0 && exponent_field == 0) return text + "0";

  // Step 3: the exact decimal expansion. |x| = m * 2^e, so |x| = m * 2^e when
  // e >= 0, and m * 5^-e * 10^e when e < 0.
  const uint32_t m = exponent_field == 0 ? fraction : (fraction | 0x800000u);
  const int e = exponent_field == 0 ? -149 : static_cast<int>(exponent_field) - 150;
  Decimal whole(m);
  int p = 0;
  if (e >= 0) {
    whole.MultiplyByPower(2, e, uint32_t{1} << 30, 30);
  } else {
    whole.MultiplyByPower(5, -e, 1220703125u, 13);  // 5^13
    p = e;
  }
  std::string digits = whole.Digits();
  if (digits.size() > 16) {  // first 16 significant digits, by truncation
    p += static_cast<int>(digits.size()) - 16;
    digits.resize(16);
  }
  StripTrailingZeros(digits, p);

  // Step 4: at most 7 digits, rounded on the 8th, ties away from zero.
  if (digits.size() > 7) {
    const bool round_up = digits[7] >= '5';
    p += static_cast<int>(digits.size()) - 7;
    uint32_t value = 0;
    for (size_t i = 0; i < 7; ++i) value = value * 10 + static_cast<uint32_t>(digits[i] - '0');
    if (round_up) ++value;
    if (value > 9999999) {  // carry out of 9999999
      value = 1;
      p += 7;
    }
    digits = WholeDigits(value);
    StripTrailingZeros(digits, p);
  }

  // Steps 5 to 7: plain or exponent form.
  const int n = static_cast<int>(digits.size());
  const int length = n + p;  // digits before the decimal point
  if (p >= -7 && length <= 7) {
    if (p >= 0) {
      text += digits;
      text.append(static_cast<size_t>(p), '0');
    } else if (length > 0) {
      text += digits.substr(0, static_cast<size_t>(length));
      text += '.';
      text += digits.substr(static_cast<size_t>(length));
    } else {
      text += '.';
      text.append(static_cast<size_t>(-length), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (n > 1) {
      text += '.';
      text += digits.substr(1);
    }
    const int exponent = p + n - 1;
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += WholeDigits(static_cast<uint64_t>(magnitude));
  }
  return text;
}

}  // namespace tavo
