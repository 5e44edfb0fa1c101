// The run-time error that an operation raises, and an error as a failure
// message shows it, for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "console/runtime_error.h"
#include "pc/errors.h"

namespace tavo {

// An error in a test's failure message: its number.
inline void PrintTo(Error error, std::ostream* out) { *out << "error " << NumberOf(error); }

// The number of the error the operation raised, or nullopt when it raised none.
template <typename Operation>
std::optional<uint16_t> ErrorOf(Operation operation) {
  try {
    operation();
  } catch (const RuntimeError& error) {
    return error.number;
  }
  return std::nullopt;
}

}  // namespace tavo
