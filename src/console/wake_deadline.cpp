#include "console/wake_deadline.h"

#include <algorithm>
#include <cmath>

#include "console/platform.h"

namespace tavo {
namespace {

constexpr double kSecondsPerDay = 86400;
// What two readings may differ by beyond the time between them: a hundredth
// cut off, half a step of single precision near midnight (1/256 s) each
// way, and room to spare.
constexpr double kClockSlackSeconds = 0.02;

// The sooner of two deadlines, 0 standing for none.
uint32_t Sooner(uint32_t a, uint32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

std::optional<uint32_t> Deadline(uint32_t ticks) {
  if (ticks == 0) return std::nullopt;
  return ticks;
}

}  // namespace

std::optional<uint32_t> WakeTicks(const WakeState& state) {
  switch (state.waiter) {
    case Waiter::Key: return std::nullopt;
    // An event already due is taken at the next boundary: the wait lasts one
    // tick at most, so that a loop that cannot take it yet does not spin.
    case Waiter::Poll: return state.event_due ? 1 : Deadline(state.timer_ticks);
    // A firing before the pause began does not end it: only the ticks to come count.
    case Waiter::Pause: return Deadline(Sooner(state.pause_ticks, state.timer_ticks));
    case Waiter::Clock: {
      const uint32_t clock_ticks = state.event_due ? 1 : std::max<uint32_t>(state.clock_ticks, 1);
      return Sooner(clock_ticks, state.timer_ticks);
    }
  }
  return std::nullopt;
}

double ClockElapsed(float from_seconds, float to_seconds) {
  const double elapsed = static_cast<double>(to_seconds) - static_cast<double>(from_seconds);
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

uint32_t ClockWaitTicks(double remaining_seconds) {
  // The ticks before the last one slept through must leave the reading short.
  const double ticks = std::floor((remaining_seconds - kClockSlackSeconds) * kTicksPerSecond) + 1;
  if (!(ticks >= 1)) return 1;
  return static_cast<uint32_t>(std::min(ticks, static_cast<double>(UINT32_MAX)));
}

}  // namespace tavo
