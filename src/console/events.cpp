#include "console/events.h"

#include <algorithm>
#include <array>

#include "console/keyboard.h"
#include "console/printer.h"
#include "console/runtime_error.h"
#include "console/text_screen.h"
#include "pc/pc_keys.h"

namespace tavo {
namespace {

constexpr int32_t kLongestPeriod = 86400;

// The keys that leave a pause in force, pressed or released: Shift and Ctrl
// work as usual, Alt, Ins and the locks are thrown away.
constexpr std::array kPauseKeepers = {
    PcKey::LeftShift, PcKey::RightShift, PcKey::LeftCtrl, PcKey::LeftAlt,
    PcKey::Insert,    PcKey::NumLock,    PcKey::CapsLock, PcKey::ScrollLock,
};

}  // namespace

bool KeepsPause(uint8_t make_code) {
  return std::any_of(kPauseKeepers.begin(), kPauseKeepers.end(),
                     [&](PcKey key) { return MakeCodeOf(key) == make_code; });
}

uint32_t TimerIntervalTicks(int32_t seconds) { return TicksInSeconds(static_cast<uint32_t>(seconds)); }

// Counts one tick down and reports true only on the tick that fires. With an interval of 3 the
// countdown goes 2, 1, 0, fires on the third tick and starts again from 3.
bool TickTimer(TimerTrap& trap) {
  if (!trap.counting() || --trap.countdown != 0) return false;
  trap.countdown = trap.interval;  // the next firing counts from this one
  trap.fired = true;
  return true;
}

// Takes over a firing at a statement boundary. Outside the On state it is only remembered as
// occurred, and becomes pending when the handler returns or the timer is enabled again; further
// firings until then merge into that one.
void PollTimer(TimerTrap& trap) {
  if (!trap.fired) return;
  trap.fired = false;
  if (trap.state == TimerState::Off || trap.occurred) return;  // off, or absorbed
  trap.occurred = true;
  if (trap.state == TimerState::On && trap.has_handler) trap.pending = true;
}

// Only a timer that was off starts a full interval; enabling one that is already on does not put
// off its next firing.
void EnableTimer(TimerTrap& trap) {
  if (trap.state == TimerState::Off) trap.countdown = trap.interval;
  trap.state = TimerState::On;
  if (trap.occurred && trap.has_handler) trap.pending = true;
}

void DisableTimer(TimerTrap& trap) {
  trap.state = TimerState::Off;
  trap.fired = false;
  trap.occurred = false;
  trap.pending = false;
}

// Leaves the state alone: a timer that is off stays off until EnableTimer.
void SetTimer(TimerTrap& trap, uint32_t interval) {
  trap.interval = interval;
  trap.countdown = interval;
  trap.has_handler = true;
}

void ReturnFromTimerHandler(TimerTrap& trap) {
  // A handler that turned its own timer off must not have it turned on again by returning.
  if (trap.state == TimerState::Off) return;
  trap.state = TimerState::On;
  if (trap.occurred) trap.pending = true;
}

// An error inside the error handler is not trapped again, which keeps a failing handler from
// jumping to itself without end.
bool IsTrapped(uint16_t number, bool armed, bool handling) { return number <= 255 && armed && !handling; }

bool MayDeliver(bool pending, bool handling_error, bool ending) { return pending && !handling_error && !ending; }

Events::Events(Platform& platform, Keyboard& keyboard, TextScreen& screen, PrinterChannel& printer)
    : platform_(platform), keyboard_(keyboard), screen_(screen), printer_(printer) {}

void Events::SetTimerEvent(int32_t seconds, std::function<void()> handler) {
  // Checked before anything is stored, so a refused period leaves the earlier handler and interval
  // in place.
  if (seconds < 1 || seconds > kLongestPeriod) RaiseError(Error::kIllegalFunctionCall);
  handler_ = std::move(handler);
  SetTimer(timer_, TimerIntervalTicks(seconds));
  UpdateTickCounting();
}

void Events::EnableTimerEvent() {
  EnableTimer(timer_);
  UpdateTickCounting();
}

void Events::DisableTimerEvent() {
  DisableTimer(timer_);
  UpdateTickCounting();
}

void Events::ReturnFromHandler() {
  // The count rises only when CheckSlow delivers a handler, so a return outside one is an error.
  if (subroutines_running_ == 0) RaiseError(Error::kReturnWithoutGosub);
  --subroutines_running_;
  ReturnFromTimerHandler(timer_);
}

void Events::ArmErrorHandler(LabelId label) { error_.handler = label; }

// Ends the handling of an error; until then a further error is untrapped and timer handlers are
// held back.
LabelId Events::LeaveHandlerAt(LabelId label) {
  if (!error_.handling) RaiseError(Error::kResumeWithoutError);
  error_.current_error = 0;
  error_.handling = false;
  return label;
}

std::optional<LabelId> Events::Trap(uint16_t number) {
  error_.current_error = number;
  if (!IsTrapped(number, error_.handler.has_value(), error_.handling)) {
    error_.handling = false;
    return std::nullopt;
  }
  error_.handling = true;
  // The jump leaves any timer handler that was running: none runs any more.
  subroutines_running_ = 0;
  return error_.handler;
}

void Events::OnKeyDown() { keyboard_.OnKeyDown(); }

bool Events::OnKey(Key key) {
  if (paused_) {
    // While paused every key is thrown away; most of them end the pause too.
    if (!KeepsPause(key.scan)) paused_ = false;
    return false;
  }
  if (key == kPauseKey) {
    pause_key_ = true;
    poll_requested_ = true;
    return false;
  }
  if (key == kCtrlPrtScKey) {
    // Flips a request, not the echo itself, so two presses before the next poll cancel out.
    echo_toggles_ = !echo_toggles_;
    poll_requested_ = true;
  }
  return true;
}

void Events::OnKeyStroke(uint8_t code) {
  // Removing the release bit makes press and release of a key count alike: letting go of Shift
  // keeps the pause.
  if (paused_ && !KeepsPause(static_cast<uint8_t>(code & ~kReleaseBit))) paused_ = false;
}

void Events::OnTick() {
  keyboard_.OnTick();
  if (!TickTimer(timer_)) return;
  poll_requested_ = true;
  // Only a firing on this very tick ends a pause.
  if (timer_.state == TimerState::On) keyboard_.EndPause();
}

std::optional<uint32_t> Events::TicksUntilWake() const {
  WakeState state = keyboard_.wake_state();
  // Only an enabled timer that is not held ends a pause or has a handler to run.
  if (timer_.state == TimerState::On) state.timer_ticks = timer_.countdown;
  state.event_due = poll_requested_ || MayDeliver(timer_.pending, error_.handling, ending_);
  return WakeTicks(state);
}

void Events::CheckSlow() {
  // Polling can block in a pause, and a tick during it may request another poll, so the flag is
  // cleared first and tested again afterwards.
  while (poll_requested_) {
    poll_requested_ = false;
    PollTimer(timer_);
    PollKeyboard();
  }
  if (!MayDeliver(timer_.pending, error_.handling, ending_)) return;
  timer_.pending = false;
  timer_.occurred = false;
  // Set before the call because the handler's own statements check events too: a new firing then
  // waits for the return instead of entering the handler a second time.
  timer_.state = TimerState::Running;
  ++subroutines_running_;
  handler_();
}

// Switches the echo before it may wait, so a toggle made before the pause does not have to wait
// for its end.
void Events::PollKeyboard() {
  if (echo_toggles_) {
    echo_toggles_ = false;
    echo_ = !echo_;
    screen_.SetEcho(echo_ ? &printer_ : nullptr);
  }
  if (pause_key_) {
    pause_key_ = false;
    paused_ = true;
    WaitWhilePaused();
  }
}

void Events::WaitWhilePaused() {
  // Ticks go on being counted meanwhile; the loop of CheckSlow then takes
  // an occurrence that came during the pause.
  while (paused_) keyboard_.Wait(Waiter::Key);
}

// Ticks are needed by the timer and by a sleep, so turning the timer off must not stop them while
// a sleep is still counting.
void Events::UpdateTickCounting() {
  keyboard_.set_ticking(timer_.counting());
  platform_.SetTickCounting(timer_.counting() || keyboard_.sleep_counting());
}

}  // namespace tavo
