// The run-time error that an operation raises, for tests.
#pragma once

#include <cstdint>
#include <optional>

#include "console/runtime_error.h"

namespace tavo {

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
