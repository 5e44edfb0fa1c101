#include "platform/terminal/blink_clock.h"

#include <cmath>

#include "console/platform.h"

namespace tavo {
namespace {

double TicksAt(int64_t ms) { return static_cast<double>(ms) * kTicksPerSecond / 1000.0; }

}  // namespace

int64_t BlinkPhase(int64_t now_ms, std::optional<uint64_t> anchor_tick) {
  if (!anchor_tick) return now_ms / kBlinkHalfPeriodMs;
  const double ticks = TicksAt(now_ms) - static_cast<double>(*anchor_tick);
  return static_cast<int64_t>(std::floor(ticks / kBlinkHalfPeriodTicks));
}

int64_t NextBlinkChangeMs(int64_t now_ms, std::optional<uint64_t> anchor_tick) {
  const int64_t phase = BlinkPhase(now_ms, anchor_tick);
  if (!anchor_tick) return (phase + 1) * kBlinkHalfPeriodMs;
  const double change_tick = static_cast<double>(*anchor_tick) + static_cast<double>(phase + 1) * kBlinkHalfPeriodTicks;
  // The millisecond the change falls in, and one more, as for a tick: the
  // clock read then is past it however the division rounds.
  int64_t change_ms = static_cast<int64_t>(std::ceil(change_tick * 1000.0 / kTicksPerSecond)) + 1;
  while (BlinkPhase(change_ms, anchor_tick) == phase) ++change_ms;
  return change_ms;
}

}  // namespace tavo
