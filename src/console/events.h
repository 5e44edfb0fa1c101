// Error trapping and timer events: the two traps, EventCheck at every
// statement boundary, and the keyboard watch with its special keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/label_id.h"
#include "console/platform.h"

namespace tavo {

class Keyboard;
class TextScreen;
class PrinterChannel;

// Ticks for a timer period of n seconds: 18n plus n/5 rounded to nearest.
uint32_t TimerIntervalTicks(int32_t seconds);

// Off: no firing counts. On: a firing queues the handler. Running: the
// handler runs, and a firing is only remembered until it returns.
enum class TimerState : uint8_t { Off, On, Running };

// The state of the one timer event.
struct TimerTrap {
  TimerState state = TimerState::Off;
  bool occurred = false;  // a firing since the handler last ran
  bool has_handler = false;
  uint32_t interval = 0;
  uint32_t countdown = 0;
  bool fired = false;    // the tick source fired; the poller has not yet taken it
  bool pending = false;  // stands in the pending queue
  // Ticks count down in every state but Off.
  bool counting() const { return state != TimerState::Off; }
};

// The state of error trapping.
struct ErrorTrap {
  std::optional<LabelId> handler;  // the armed handler label
  bool handling = false;
  uint16_t current_error = 0;
};

// Pure transitions of the timer trap, each as the operation of that name.
bool TickTimer(TimerTrap& trap);  // one tick of the tick source; true when it fired
void PollTimer(TimerTrap& trap);  // the timer poller of EventCheck
void EnableTimer(TimerTrap& trap);
void DisableTimer(TimerTrap& trap);
void SetTimer(TimerTrap& trap, uint32_t interval);
void ReturnFromTimerHandler(TimerTrap& trap);
// Whether a raised error goes to the handler.
bool IsTrapped(uint16_t number, bool armed, bool handling);
// Whether a key, by its make code or its word's scan code, leaves the user's
// pause in force.
bool KeepsPause(uint8_t make_code);
// Whether EventCheck may deliver a pending event now.
bool MayDeliver(bool pending, bool handling_error, bool ending);

class Events final : public InputHooks {
 public:
  Events(Platform& platform, Keyboard& keyboard, TextScreen& screen, PrinterChannel& printer);

  // EventCheck: at every statement boundary. Common case: two flag tests.
  void Check() {
    if (poll_requested_ || timer_.pending) CheckSlow();
  }

  // Timer events. The handler is called from Check as a subroutine.
  void SetTimerEvent(int32_t seconds, std::function<void()> handler);
  void EnableTimerEvent();
  void DisableTimerEvent();
  void ReturnFromHandler();

  // Error trapping.
  void ArmErrorHandler(LabelId label);
  // Ends the error handler: the label to go on at; error 20 when none runs.
  LabelId LeaveHandlerAt(LabelId label);
  // A raised error: the handler label when trapped (handling is then set),
  // nullopt when untrapped. Records the current error either way.
  std::optional<LabelId> Trap(uint16_t number);
  // The program has begun to end: no event is delivered from now on.
  void BeginEnding() { ending_ = true; }

  const TimerTrap& timer() const { return timer_; }
  const ErrorTrap& error_trap() const { return error_; }
  bool paused() const { return paused_; }
  bool echo_on() const { return echo_; }
  void set_current_error(uint16_t number) { error_.current_error = number; }

  // InputHooks: the PC's keyboard and timer interrupts.
  void OnKeyDown() override;
  bool OnKey(Key key) override;
  bool TakesNextKey() const override { return paused_; }
  void OnKeyStroke(uint8_t code) override;
  void OnTick() override;
  std::optional<uint32_t> TicksUntilWake() const override;

 private:
  void CheckSlow();
  void PollKeyboard();
  void WaitWhilePaused();
  void UpdateTickCounting();

  Platform& platform_;
  Keyboard& keyboard_;
  TextScreen& screen_;
  PrinterChannel& printer_;
  TimerTrap timer_;
  ErrorTrap error_;
  std::function<void()> handler_;
  int subroutines_running_ = 0;
  bool poll_requested_ = false;
  bool pause_key_ = false;     // Ctrl+NumLock seen since the last check
  bool echo_toggles_ = false;  // Ctrl+PrtSc seen an odd number of times
  bool paused_ = false;
  bool echo_ = false;
  bool ending_ = false;
};

}  // namespace tavo
