// Stable names for parameterised cases. Each case struct has a Name(case),
// found by argument-dependent lookup, that spells what the case is about in
// letters, digits and underscores; CaseName hands it to INSTANTIATE_TEST_SUITE_P
// and the struct's PrintTo prints it, so neither ctest nor a failure message
// shows the parameter's raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <string>
#include <string_view>

namespace tavo {

// The suffix of a parameterised test: the name its case gives itself.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return Name(info.param);
}

// A whole number as a name part: "12", "Minus1".
inline std::string NamePart(int64_t number) {
  return number < 0 ? "Minus" + std::to_string(-number) : std::to_string(number);
}

// A text as a name part: letters and digits kept, '-' spelt "Minus", '.' as
// '_', everything else dropped.
inline std::string NamePart(std::string_view text) {
  std::string part;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) part += c;
    if (c == '-') part += "Minus";
    if (c == '.') part += '_';
  }
  return part;
}

// A flag as a name part: the word when set, nothing otherwise.
inline std::string NamePart(bool set, const char* word) { return set ? word : ""; }

}  // namespace tavo
