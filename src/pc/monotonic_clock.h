// The one monotonic clock of the program, its tests and its benchmarks:
// CLOCK_MONOTONIC, which is never set back and which the printer's deadline
// timer counts in too.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

namespace tavo {

// A std::chrono clock on CLOCK_MONOTONIC. now() is async-signal-safe.
struct MonotonicClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

// Milliseconds on the monotonic clock, from an arbitrary start.
inline int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicClock::now().time_since_epoch()).count();
}

// A point of the clock as the timespec that a CLOCK_MONOTONIC timer takes.
inline timespec ToTimespec(MonotonicClock::time_point at) {
  const auto since = at.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((since - seconds).count())};
}

}  // namespace tavo
