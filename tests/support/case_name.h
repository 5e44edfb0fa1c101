// Stable names for parameterised cases, the one way every suite names them:
//
//   struct FooCase { const char* name; ... };
//   std::string Name(const FooCase& c) { return c.name; }
//   void PrintTo(const FooCase& c, std::ostream* out) { *out << Name(c); }
//   INSTANTIATE_TEST_SUITE_P(Group, FooTest, testing::Values(...), CaseName<FooCase>);
//
// Name, found by argument-dependent lookup, spells what the case is about in
// letters, digits and underscores, so that it reads as a phrase after the
// test's own name in ctest -N ("...ShowsTheBandThenTheDialog/Stalled").
// PrintTo prints the same name, so neither ctest nor a failure message shows
// the parameter's raw bytes, and no case is known by its index alone.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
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
