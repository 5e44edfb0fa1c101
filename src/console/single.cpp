#include "console/single.h"

#include <cmath>

#include "console/runtime_error.h"

namespace tavo {

namespace {

// Why double intermediates give correctly rounded singles:
//  - a * b: the product of two 24-bit significands has at most 48 bits and the
//    exponent range of double holds every product of singles (subnormal ones
//    included), so the double product is exact and the cast rounds once.
//  - a + b, a - b, a / b: the double result is rounded once, then the cast
//    rounds it again. Double rounding from a format of q bits to one of p bits
//    is innocuous for +, -, *, / and sqrt when q >= 2p + 2 (S. A. Figueroa,
//    "When is double rounding innocuous?", ACM SIGNUM Newsletter 30(3), 1995);
//    double has q = 53 >= 2 * 24 + 2 = 50. (The same holds for the 64-bit
//    extended precision of the original coprocessor.) The tests check sums
//    and quotients, subnormal ones included, against exact integer rounding.
// A double result of single operands never overflows, so the cast alone
// decides overflow (to infinity) and subnormal or zero results.

// Checks the rounded result of an operation on a and b.
float Checked(float a, float b, double exact_or_rounded) {
  const float result = static_cast<float>(exact_or_rounded);
  if (std::isnan(result)) {
    if (!std::isnan(a) && !std::isnan(b)) RaiseError(Error::kOverflow);  // invalid
  } else if (std::isinf(result)) {
    if (std::isfinite(a) && std::isfinite(b)) RaiseError(Error::kOverflow);
  }
  return result;
}

}  // namespace

float SingleAdd(float a, float b) { return Checked(a, b, static_cast<double>(a) + static_cast<double>(b)); }

float SingleSubtract(float a, float b) { return Checked(a, b, static_cast<double>(a) - static_cast<double>(b)); }

float SingleMultiply(float a, float b) { return Checked(a, b, static_cast<double>(a) * static_cast<double>(b)); }

float SingleDivide(float a, float b) {
  if (b == 0.0f && std::isfinite(a) && a != 0.0f) RaiseError(Error::kDivisionByZero);
  return Checked(a, b, static_cast<double>(a) / static_cast<double>(b));
}

float SingleFromDouble(double value) {
  if (!std::isfinite(value)) RaiseError(Error::kOverflow);
  const float result = static_cast<float>(value);
  if (std::isinf(result)) RaiseError(Error::kOverflow);
  return result;
}

}  // namespace tavo
