// The one exception type of the program: a numbered run-time error.
#pragma once

#include <cstdint>

#include "pc/errors.h"

namespace tavo {

// Numbers 1-255 can be trapped; 256 and up are fatal conditions.
struct RuntimeError {
  uint16_t number;
};

// Raises a run-time error: the statement in progress is abandoned.
[[noreturn]] inline void RaiseError(Error error) { throw RuntimeError{NumberOf(error)}; }

}  // namespace tavo
