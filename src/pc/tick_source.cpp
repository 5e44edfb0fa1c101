#include "pc/tick_source.h"

#include <algorithm>
#include <cmath>

namespace tavo {
namespace {

// After a stop, the ticks it missed are delivered at most this many at once:
// enough for the longest timer period, not hours of them.
constexpr uint64_t kMostTicksAtOnce = uint64_t{1} << 23;

}  // namespace

uint64_t TickAt(int64_t ms) { return static_cast<uint64_t>(static_cast<double>(ms) * kTicksPerSecond / 1000.0); }

int64_t TickStartMs(uint64_t tick) {
  return static_cast<int64_t>(std::ceil(static_cast<double>(tick) * 1000.0 / kTicksPerSecond));
}

void TickSource::SetCounting(bool on, int64_t now_ms) {
  if (on && !counting_) {
    next_tick_ = TickAt(now_ms) + 1;
    anchor_tick_ = next_tick_ - 1;
  }
  if (!on) anchor_tick_.reset();
  counting_ = on;
}

void TickSource::Deliver(int64_t now_ms, InputHooks* hooks) {
  if (!counting_) return;
  const uint64_t now_tick = TickAt(now_ms);
  if (now_tick >= next_tick_ + kMostTicksAtOnce) next_tick_ = now_tick - kMostTicksAtOnce + 1;
  // A hook may turn counting off; the ticks after that are not counted.
  while (counting_ && next_tick_ <= now_tick) {
    ++next_tick_;
    if (hooks != nullptr) hooks->OnTick();
  }
}

std::optional<int64_t> TickSource::WakeInMs(int64_t now_ms, const InputHooks* hooks) const {
  if (!counting_ || hooks == nullptr) return std::nullopt;
  const auto ticks = hooks->TicksUntilWake();
  if (!ticks) return std::nullopt;
  if (*ticks == 0) return 0;
  // Just past the start of the awaited tick, so that it has begun on waking.
  return std::max<int64_t>(TickStartMs(next_tick_ + *ticks - 1) - now_ms + 1, 0);
}

}  // namespace tavo
