// Single-precision arithmetic of the program.
//
// Every result is the exact result rounded once to the nearest single
// (ties to even). Failures are raised as run-time errors instead of
// floating-point traps:
//   - error 6 ("Overflow") for an overflow, i.e. finite operands whose
//     rounded result lies beyond the largest single, and for an invalid
//     operation (a NaN result from operands that are not NaN: inf - inf,
//     0 * inf, 0 / 0, inf / inf);
//   - error 11 ("Divisione per zero") for a finite nonzero value divided
//     by zero (0 / 0 is invalid, error 6).
// Underflow, inexact results and subnormal operands pass silently.
// Operands that are already infinite or NaN follow IEEE 754 without an error
// where IEEE raises no invalid-operation exception (inf + 1 = inf, NaN
// propagates); they never occur in this system.
#pragma once

#include <cstdint>
#include <cstring>

namespace tavo {

// The IEEE 754 bits of a single. (std::bit_cast would do, but not every
// standard library that builds the program has it yet.)
inline uint32_t BitsOf(float x) {
  static_assert(sizeof(float) == sizeof(uint32_t));
  uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

float SingleAdd(float a, float b);
float SingleSubtract(float a, float b);
float SingleMultiply(float a, float b);
float SingleDivide(float a, float b);

// Rounds a double to the nearest single (ties to even). Raises error 6 when
// the value is an infinity or NaN, or its magnitude rounds beyond the largest
// single. Values too small for single precision give a subnormal or zero.
float SingleFromDouble(double value);

}  // namespace tavo
