// Conversion of a finished input line into a single-precision number.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/errors.h"

namespace tavo {

struct Conversion {
  enum class Outcome {
    Value,    // value holds the converted number
    Refused,  // text follows the number: only "Ricominciare da capo" is shown
    Error,    // error holds kOverflow or kTypeMismatch
  } outcome;
  float value;  // the number when outcome is Value, else 0
  Error error;  // the error when outcome is Error, else kNone
};

// Converts a typed line of code page 437 bytes.
//
// How it treats the unusual lines (each covered by the tests):
//  - A hexadecimal or octal number of more than 32 bits (leading zeros do not
//    count) fails with error 6, "Overflow". "&", "&H" or "&O" without digits
//    is 0.
//  - In a decimal number blanks, tabs, line feeds and carriage returns are
//    ignored everywhere from its first character on (the sign, or a carriage
//    return, which the leading blanks do not include), also between the
//    number and its type mark: "7 !" is 7, "\r5" is 5. A hexadecimal or octal number ends at the
//    first character that is not one of its digits, so "&HFF !" is refused.
//  - "%" and "&" after a hexadecimal or octal number test the value after the
//    16/32-bit sign rule ("&HFFFF%" is -1, "&H10000%" fails with error 13).
//  - A decimal number without mantissa digits counts as the whole number 0
//    for the type marks: "%" alone and "-&" alone are 0.
//  - The sign applies to zero results: "-0" and "-1E-50" give negative zero,
//    which NumberText shows as " 0"; a line without mantissa digits gives +0.
//  - The checks run in order: an overflow or a type mismatch is reported
//    even when text follows ("1E39x" is
//    error 6, "12.5%x" error 13).
Conversion ConvertNumber(std::string_view line);

}  // namespace tavo
