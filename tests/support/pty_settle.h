// Waiting for a program in a pseudo-terminal to stop drawing: for the
// screenshot tool's pictures and the browser tests' native printer bytes.
#pragma once

#include <chrono>
#include <cstddef>

#include "pc/monotonic_clock.h"
#include "support/pty_harness.h"

namespace tavo::pty {

// Pumps until nothing has come for quiet, or for at most most in all
// (blinking cells keep a program drawing).
inline void Settle(Session& session, std::chrono::milliseconds quiet, std::chrono::milliseconds most) {
  const auto deadline = MonotonicClock::now() + most;
  std::size_t seen = 0;
  do {
    seen = session.TerminalBytes().size();
    session.Pump(quiet);
  } while (session.TerminalBytes().size() != seen && MonotonicClock::now() < deadline);
}

}  // namespace tavo::pty
