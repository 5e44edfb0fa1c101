// Keyboard polling, pauses and the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/platform.h"
#include "console/wake_deadline.h"

namespace tavo {

// The pause of Sleep: cleared by its last tick, a key-down or a timer event.
struct SleepState {
  bool sleeping = false;
  bool countdown_armed = false;
  uint32_t countdown = 0;
};

// Timer ticks in n whole seconds: 18 a second plus a fifth, rounded to the
// nearest tick. Pauses and timer events both count this way.
constexpr uint32_t TicksInSeconds(uint32_t n) {
  const uint32_t remainder = n % 5;
  return 18 * n + n / 5 + (remainder == 3 || remainder == 4 ? 1 : 0);
}
// Timer ticks for a pause of n seconds; 0 when no countdown is armed.
uint32_t SleepTicks(int32_t seconds);
// Whether a character code is one of the two (E0h, F0h) with which the
// enhanced keyboard marks its grey duplicate keys.
constexpr bool IsGreyKeyMark(uint8_t character) { return character == 0xE0 || character == 0xF0; }
// The text of a key as PollKey returns it: "", one code, or 0 and the scan code.
std::string KeyStringOf(Key key);
// Date as MM-DD-YYYY, time rounded to the second as HH:MM:SS (24:00:00 allowed).
std::string DateTextOf(const DateTime& now);
std::string TimeTextOf(const DateTime& now);
// Seconds since midnight in hundredths, rounded to single precision.
float ClockSecondsOf(const DateTime& now);

class Keyboard {
 public:
  Keyboard(Platform& platform, SleepState& sleep) : platform_(platform), sleep_(sleep) {}

  // Start-up: records whether standard input is redirected.
  void Start();
  // The waiting key as a KeyString, or "" at once. With stdin redirected it
  // reads one byte, and the end of input is reported through at_end_of_input.
  std::string PollKey();
  // Pauses for whole seconds, ending early on a key-down or a timer event.
  void Sleep(int32_t seconds);
  float ClockSeconds();
  // A loop that follows reads the clock only to learn when seconds have
  // passed since the reading from_seconds: a reading within the same tick as
  // the one before sleeps until then (or an event) instead of until the next
  // tick. Holds until a reading gets there, or an error abandons the loop.
  void WatchClock(float from_seconds, float seconds) { watch_ = ClockWatch{from_seconds, seconds}; }
  void EndClockWatch() { watch_.reset(); }
  std::string DateText();
  std::string TimeText();

  // The next key, waiting for one; nullopt when redirected stdin has ended.
  std::optional<Key> WaitKey();
  // A key already waiting, if any (not taken).
  std::optional<Key> PeekKey();
  // Takes the key that PeekKey returned.
  Key TakeKey();
  // Empties the type-ahead buffer.
  void Flush();
  // Whether redirected stdin has ended in PollKey (the program then ends).
  bool at_end_of_input() const { return at_end_of_input_; }
  bool stdin_redirected() const { return stdin_redirected_; }

  // Tick-source part of the pause: one tick passed.
  void OnTick();
  // A key-down: ends a pause.
  void OnKeyDown();
  // A timer event occurred while enabled: ends a pause.
  void EndPause() { sleep_.sleeping = false; }
  // Whether the timer event counts ticks.
  void set_ticking(bool on) { ticking_ = on; }
  // Whether a pause counts ticks.
  bool sleep_counting() const { return sleep_.countdown_armed; }
  // Waits for input, a signal or what waiter needs (see WakeState).
  void Wait(Waiter waiter);
  // What the wait in progress needs of the ticks to come, the timer's part aside.
  WakeState wake_state() const;

 private:
  std::string TakeKeyString();

  struct ClockWatch {
    float from_seconds;
    float seconds;
  };

  Platform& platform_;
  SleepState& sleep_;
  bool stdin_redirected_ = false;
  bool at_end_of_input_ = false;
  // Ticks seen, and the tick of the last ClockSeconds: a loop that reads the
  // clock again within one tick waits for the next tick (or the reading it
  // watches for) instead of spinning.
  uint64_t ticks_ = 0;
  uint64_t clock_tick_ = UINT64_MAX;
  float last_reading_ = 0;  // the clock as last read
  std::optional<ClockWatch> watch_;
  Waiter waiter_ = Waiter::Key;  // what the wait in progress is for
  bool ticking_ = false;
};

}  // namespace tavo
