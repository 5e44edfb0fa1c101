// The PC system timer as a platform keeps it from its own clock: the tick
// count worked out from the time, every tick delivered to the hooks in
// order, and the moment a wait must end for the ticks the program needs.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/input_hooks.h"

namespace tavo {

// Ticks of the PC system timer: 1,193,182 / 65,536 a second.
inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// The tick under way at a time, in milliseconds from the clock's start.
uint64_t TickAt(int64_t ms);
// The millisecond in which a tick begins, rounded up.
int64_t TickStartMs(uint64_t tick);

class TickSource {
 public:
  // Starts or stops counting; counting starts with the tick after now_ms's.
  void SetCounting(bool on, int64_t now_ms);
  bool counting() const { return counting_; }
  // While counting: the tick before the first one counted.
  std::optional<uint64_t> anchor_tick() const { return anchor_tick_; }
  // Delivers every tick begun by now_ms and not yet delivered, one OnTick
  // each (hooks may be null); a long gap (a stop) gives at most a bounded
  // number of them.
  void Deliver(int64_t now_ms, InputHooks* hooks);
  // Milliseconds from now_ms until a wait must end to deliver the tick the
  // hooks wait for (0: at once); nullopt when no tick ends the wait.
  std::optional<int64_t> WakeInMs(int64_t now_ms, const InputHooks* hooks) const;

 private:
  bool counting_ = false;
  uint64_t next_tick_ = 0;  // the first tick not yet delivered
  std::optional<uint64_t> anchor_tick_;
};

}  // namespace tavo
