// When a wait of the services must return although no key comes: the tick
// that ends a pause, the tick on which the timer event fires, the tick at
// which a clock-reading loop can see something new. Ticks in between change
// nothing the program shows or does, so the program sleeps through them.
#pragma once

#include <cstdint>
#include <optional>

namespace tavo {

// What a wait is for; input and signals end every one of them.
enum class Waiter : uint8_t {
  Key,    // a key and nothing else: the line input, the user's pause
  Poll,   // PollKey with no key waiting: a key, or an event to deliver
  Pause,  // Sleep: its last tick, a key-down, or the timer event firing
  Clock,  // the clock read again within one tick: a new reading, or an event
};

// What the services know about the ticks to come when a wait begins.
struct WakeState {
  Waiter waiter = Waiter::Key;
  uint32_t pause_ticks = 0;  // ticks left of the pause's countdown; 0: none armed
  uint32_t timer_ticks = 0;  // ticks until the timer event fires while it is on; 0: not on
  bool event_due = false;    // an event is to be taken at the next statement boundary
  uint32_t clock_ticks = 1;  // ticks until the reading a clock loop waits for (at least 1)
};

// The ticks after which the wait must return (1: the next tick), nullopt
// when no tick can end it.
std::optional<uint32_t> WakeTicks(const WakeState& state);

// Seconds from one clock reading to a later one, across a midnight between them.
double ClockElapsed(float from_seconds, float to_seconds);

// The most ticks a clock loop may sleep, the clock wanting remaining_seconds
// more: never past the reading it waits for, whatever the hundredths, single
// precision and the moment within a tick of the reading; at least 1.
uint32_t ClockWaitTicks(double remaining_seconds);

}  // namespace tavo
