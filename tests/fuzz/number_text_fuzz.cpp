// NumberText on every kind of bit pattern: 2 to 13 characters, a sign
// position, at most 7 digits, and the text reads back within half a unit of
// the value's 7th significant digit. The special values have their fixed texts.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number_text.h"
#include "fuzz_check.h"

namespace tavo {
namespace {

using fuzz::Check;

constexpr uint32_t kDefaultNan = 0xFFC00000u;

void CheckSpecial(float x, uint32_t bits, const std::string& text) {
  const std::string sign = std::signbit(x) ? "-" : " ";
  if (std::isinf(x)) Check(text == sign + "1.#INF", "an infinity is 1.#INF");
  else if (bits == kDefaultNan) Check(text == "-1.#IND", "the default NaN is -1.#IND");
  else Check(text == sign + "1.#NAN", "another NaN is 1.#NAN");
}

// 10^k as the nearest double; exact enough to place a single between powers.
double PowerOfTen(int k) { return std::strtod(("1e" + std::to_string(k)).c_str(), nullptr); }

void CheckFinite(float x, const std::string& text) {
  Check(text[0] == (x < 0 ? '-' : ' '), "the sign position is '-' only below zero");
  const std::size_t exponent_at = text.find('E');
  const std::string mantissa = text.substr(1, exponent_at == std::string::npos ? std::string::npos : exponent_at - 1);
  int digits = 0;
  for (const char c : mantissa) {
    Check((c >= '0' && c <= '9') || c == '.', "the mantissa is digits and a point");
    digits += c != '.';
  }
  Check(digits >= 1 && digits <= 7, "1 to 7 digits");
  if (exponent_at != std::string::npos) {
    const std::string exponent = text.substr(exponent_at + 1);
    Check(exponent.size() == 3 && (exponent[0] == '+' || exponent[0] == '-'), "an exponent is a sign and 2 digits");
  }
  const double read_back = std::strtod(text.c_str(), nullptr);
  const double value = x;
  if (value == 0) {
    Check(read_back == 0, "zero reads back as zero");
    return;
  }
  int k = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  if (std::fabs(value) < PowerOfTen(k)) --k;  // log10 may land a hair off a power
  if (std::fabs(value) >= PowerOfTen(k + 1)) ++k;
  const double half_unit = 0.5 * PowerOfTen(k - 6);
  // The read-back and the unit carry a double's rounding, some 1e-16 of the
  // value; the allowance of 1e-14 of the value is far below what a wrong 7th
  // digit would cost (1e-7 of it). Ties (8.0078125 shows as 8.007813) sit on
  // the limit exactly.
  const double allowance = std::fabs(value) * 1e-14;
  Check(std::fabs(read_back - value) <= half_unit + allowance, "reads back within half a unit of the 7th digit");
}

}  // namespace
}  // namespace tavo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  uint32_t bits;
  std::memcpy(&bits, data, sizeof bits);
  const float x = std::bit_cast<float>(bits);
  const std::string text = tavo::NumberText(x);
  tavo::fuzz::Check(text.size() >= 2 && text.size() <= 13, "2 to 13 characters");
  if (std::isfinite(x)) tavo::CheckFinite(x, text);
  else tavo::CheckSpecial(x, bits, text);
  return 0;
}
