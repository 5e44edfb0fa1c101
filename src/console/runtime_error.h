// The one exception type of the program: a numbered run-time error.
#pragma once

#include <cstdint>

namespace tavo {

// Numbers 1-255 can be trapped; 256 and up are fatal conditions.
struct RuntimeError {
  uint16_t number;
};

// Raises run-time error n: the statement in progress is abandoned.
[[noreturn]] inline void RaiseError(uint16_t number) { throw RuntimeError{number}; }

}  // namespace tavo
