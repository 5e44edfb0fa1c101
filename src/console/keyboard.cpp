#include "console/keyboard.h"

#include <array>
#include <cmath>

#include "console/single.h"

namespace tavo {
namespace {

constexpr uint8_t kDroppedCode = 253;

// Extended keys that PollKey hands back, as inclusive scan-code ranges.
struct ScanRange {
  uint8_t first, last;
};
constexpr std::array kReturnedScans = {
    ScanRange{3, 3},      // Ctrl+2
    ScanRange{15, 15},    // Shift+Tab
    ScanRange{16, 25},    // Alt+Q .. Alt+P
    ScanRange{30, 38},    // Alt+A .. Alt+L
    ScanRange{44, 50},    // Alt+Z .. Alt+M
    ScanRange{59, 68},    // F1 .. F10
    ScanRange{71, 73},    // Home, Up, PgUp
    ScanRange{75, 75},    // Left
    ScanRange{77, 77},    // Right
    ScanRange{79, 83},    // End, Down, PgDn, Ins, Del
    ScanRange{84, 113},   // Shift/Ctrl/Alt+F1 .. F10
    ScanRange{114, 114},  // Ctrl+PrtSc
    ScanRange{115, 119},  // Ctrl+Left, Right, End, PgDn, Home
    ScanRange{120, 131},  // Alt+1 .. Alt+0, Alt+-, Alt+=
    ScanRange{132, 132},  // Ctrl+PgUp
    ScanRange{133, 140},  // F11, F12 and their Shift/Ctrl/Alt forms
};

bool IsReturnedScan(uint8_t scan) {
  for (const ScanRange& range : kReturnedScans) {
    if (scan >= range.first && scan <= range.last) return true;
  }
  return false;
}

// The grey key marks never come back as characters, whatever the scan code.
bool IsExtended(Key key) { return key.character == 0 || IsGreyKeyMark(key.character); }

std::string TwoDigits(int value) {
  const int v = ((value % 100) + 100) % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

uint32_t SleepTicks(int32_t seconds) {
  if (seconds < 1 || seconds > 131071) return 0;
  return TicksInSeconds(static_cast<uint32_t>(seconds));
}

std::string KeyStringOf(Key key) {
  if (!IsExtended(key)) {
    if (key.character == kDroppedCode) return "";
    return std::string(1, static_cast<char>(key.character));
  }
  if (!IsReturnedScan(key.scan)) return "";
  return std::string{'\0', static_cast<char>(key.scan)};
}

std::string DateTextOf(const DateTime& now) {
  return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year / 100) + TwoDigits(now.year);
}

std::string TimeTextOf(const DateTime& now) {
  int hour = now.hour, minute = now.minute, second = now.second;
  if (now.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      ++hour;  // not wrapped: half a second before midnight reads 24:00:00
    }
  }
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

float ClockSecondsOf(const DateTime& now) {
  const long hundredths = ((now.hour * 60L + now.minute) * 60L + now.second) * 100L + now.hundredths;
  // The quotient rounded once, to the nearest single: check the neighbours
  // of a first guess exactly, since f * 100 is exact in double.
  float best = static_cast<float>(static_cast<double>(hundredths) / 100.0);
  auto error = [&](float f) { return std::fabs(static_cast<double>(f) * 100.0 - static_cast<double>(hundredths)); };
  for (const float f : {std::nextafter(best, -1.0f), std::nextafter(best, 1e9f)}) {
    const double e = error(f), b = error(best);
    const bool even = (BitsOf(f) & 1u) == 0;
    if (e < b || (e == b && even)) best = f;
  }
  return best;
}

void Keyboard::Start() { stdin_redirected_ = platform_.StdinRedirected(); }

std::string Keyboard::PollKey() {
  if (stdin_redirected_) {
    const auto byte = platform_.ReadStdinByte();
    if (!byte) {
      at_end_of_input_ = true;
      return "";
    }
    return std::string(1, static_cast<char>(*byte));
  }
  platform_.Pump();
  if (!platform_.PeekKey()) Wait(Waiter::Poll);  // nothing yet: sleep until something happens
  return TakeKeyString();
}

std::string Keyboard::TakeKeyString() {
  if (!platform_.PeekKey()) return "";
  const Key key = platform_.TakeKey();
  // The Ctrl+Break word is skipped: the buffer is looked at once more.
  if (key == kCtrlBreakKey) return platform_.PeekKey() ? KeyStringOf(platform_.TakeKey()) : "";
  return KeyStringOf(key);
}

void Keyboard::Sleep(int32_t seconds) {
  // Keys pressed before the pause are already waiting: they must not end it.
  platform_.Pump();
  const uint32_t ticks = SleepTicks(seconds);
  sleep_.countdown_armed = ticks > 0;
  sleep_.countdown = ticks;
  sleep_.sleeping = true;
  if (sleep_.countdown_armed) platform_.SetTickCounting(true);
  while (sleep_.sleeping) Wait(Waiter::Pause);
  sleep_.countdown_armed = false;
  platform_.SetTickCounting(ticking_);
}

float Keyboard::ClockSeconds() {
  // A loop reading the clock again within the same tick waits for the next
  // one, or for the one it watches for.
  if (ticking_ && clock_tick_ == ticks_) Wait(Waiter::Clock);
  clock_tick_ = ticks_;
  last_reading_ = ClockSecondsOf(platform_.Now());
  if (watch_ && ClockElapsed(watch_->from_seconds, last_reading_) >= watch_->seconds) watch_.reset();
  return last_reading_;
}

void Keyboard::Wait(Waiter waiter) {
  waiter_ = waiter;
  platform_.Wait();
  waiter_ = Waiter::Key;
}

WakeState Keyboard::wake_state() const {
  WakeState state{.waiter = waiter_};
  if (sleep_.sleeping && sleep_.countdown_armed) state.pause_ticks = sleep_.countdown;
  if (watch_) state.clock_ticks = ClockWaitTicks(watch_->seconds - ClockElapsed(watch_->from_seconds, last_reading_));
  return state;
}

std::string Keyboard::DateText() { return DateTextOf(platform_.Now()); }

std::string Keyboard::TimeText() { return TimeTextOf(platform_.Now()); }

std::optional<Key> Keyboard::WaitKey() {
  if (stdin_redirected_) {
    const auto byte = platform_.ReadStdinByte();
    if (!byte) return std::nullopt;
    return Key{*byte, 0};
  }
  platform_.Pump();
  while (!platform_.PeekKey()) Wait(Waiter::Key);
  return platform_.TakeKey();
}

std::optional<Key> Keyboard::PeekKey() {
  if (stdin_redirected_) return std::nullopt;
  platform_.Pump();
  return platform_.PeekKey();
}

Key Keyboard::TakeKey() { return platform_.TakeKey(); }

void Keyboard::Flush() {
  if (stdin_redirected_) return;
  platform_.Pump();
  platform_.FlushKeys();
}

void Keyboard::OnTick() {
  ++ticks_;
  if (sleep_.countdown_armed && sleep_.countdown > 0 && --sleep_.countdown == 0) {
    sleep_.sleeping = false;
  }
}

void Keyboard::OnKeyDown() { sleep_.sleeping = false; }

}  // namespace tavo
