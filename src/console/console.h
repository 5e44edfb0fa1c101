// The statements the flow is written in. Each one runs EventCheck first, at
// the statement boundary, then its service.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/events.h"
#include "console/keyboard.h"
#include "console/label_id.h"
#include "console/lifecycle.h"
#include "console/line_input.h"
#include "console/platform.h"
#include "console/print_items.h"
#include "console/printer.h"
#include "console/runtime_error.h"
#include "console/text_screen.h"

namespace tavo {

// One item of a print statement and the separator after it.
struct Item {
  PrintValue value;
  ItemSeparator separator;
};

inline constexpr std::nullopt_t kKeep = std::nullopt;  // an omitted argument
// The code segment named in error reports.
inline constexpr uint16_t kCodeSegment = 0x1F3A;

class Console {
 public:
  explicit Console(Platform& platform);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Start-up of the run, before the first label.
  void StartUp();

  // --- Statements -------------------------------------------------------
  void ClearScreen();
  void SetColor(std::optional<int> foreground, std::optional<int> background = kKeep);
  void MoveCursor(std::optional<int> row, std::optional<int> column = kKeep);
  // A print statement on the screen (or wherever output is selected).
  void Print(std::initializer_list<Item> items);
  // A print statement addressed to the printer.
  void PrintToPrinter(std::initializer_list<Item> items);
  int CursorRow();
  int CursorColumn();
  void StoreScreenByte(uint32_t offset, uint8_t value);
  void Beep();
  std::string PollKey();
  void Sleep(int32_t seconds);
  float ClockSeconds();
  // Not a statement: tells the clock that the loop which follows reads it
  // only to see seconds pass since the reading from_seconds, so that it
  // sleeps through the ticks in between (Keyboard::WatchClock).
  void WatchClock(float from_seconds, float seconds) { keyboard_.WatchClock(from_seconds, seconds); }
  std::string DateText();
  std::string TimeText();
  float InputNumber(std::string_view prompt, InputOptions options);
  void SetTimerEvent(int32_t seconds, std::function<void()> handler);
  void EnableTimerEvent();
  void DisableTimerEvent();
  void ReturnFromHandler();
  void ArmErrorHandler(LabelId label);
  LabelId LeaveHandlerAt(LabelId label);
  [[noreturn]] void EndProgram();

  // --- The runner's side --------------------------------------------------
  // A label begins: its line number and its code address for reports.
  void EnterLabel(int line, LabelId label);
  // A numbered place inside a label.
  void SetLine(int line) { place_.line = line; }
  const Place& place() const { return place_; }
  void RestorePlace(const Place& place) { place_ = place; }
  // A raised error: cleans up what the statement left, then the handler label
  // when trapped; untrapped errors are reported and the program ends.
  LabelId Trap(const RuntimeError& error);

  TextScreen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  Events& events() { return events_; }
  PrinterChannel& printer() { return printer_; }
  Lifecycle& lifecycle() { return lifecycle_; }
  Platform& platform() { return platform_; }

 private:
  // The statement boundary: EventCheck, and the next code address.
  void Boundary() {
    place_.offset = static_cast<uint16_t>(place_.offset + 4);
    events_.Check();
  }
  void PrintItems(std::initializer_list<Item> items);

  Platform& platform_;
  SleepState sleep_;
  TextScreen screen_;
  ScreenChannel screen_channel_;
  PrinterChannel printer_;
  Keyboard keyboard_;
  Events events_;
  Lifecycle lifecycle_;
  LineInput line_input_;
  Place place_;
};

}  // namespace tavo
