// The text of a single-precision number, as print items show it.
#pragma once

#include <string>

namespace tavo {

// Returns the text of x, 2 to 13 plain ASCII characters: the sign position
// ("-" for a value below zero, else a blank; also a blank for -0) followed by
// at most 7 significant digits in plain form (".5", "125.5", "1200000") or in
// exponent form ("1.234568E+07", "1.5E-07"). The digits come from the exact
// decimal expansion of |x|, first truncated to 16 significant digits and then
// rounded to 7 on the 8th digit, ties away from zero.
// Infinities give the sign position and "1.#INF"; the default NaN (negative,
// quiet, empty payload: bits FFC00000) gives "-1.#IND"; any other NaN gives the
// sign position (from its sign bit) and "1.#NAN". Never fails.
std::string NumberText(float x);

}  // namespace tavo
