/*
 * Each statement of the flow passes through a `Console` method, which first calls `Boundary` to
 * advance the code address and let a due timer handler run, then hands the work to the member that
 * does it. `EnterLabel` and `Trap` are the runner's side: one sets the place that error reports
 * name, the other turns a raised error into the label to go on at.
 */
#include "console/console.h"

#include "console/runtime_error.h"

namespace tavo {

Console::Console(Platform& platform)
    : platform_(platform),
      screen_(platform),
      screen_channel_(screen_),
      printer_(platform),
      keyboard_(platform, sleep_),
      events_(platform, keyboard_, screen_, printer_),
      lifecycle_(platform, screen_, keyboard_, events_, printer_),
      line_input_(platform, screen_, keyboard_, lifecycle_) {
  // Hooks go in last, since ticks and keys reach `keyboard_` through `events_` and both must exist
  // by then.
  platform_.SetHooks(&events_);
}

void Console::StartUp() { lifecycle_.StartUp(); }

void Console::ClearScreen() {
  Boundary();
  screen_.ClearScreen();
}

void Console::SetColor(std::optional<int> foreground, std::optional<int> background) {
  Boundary();
  screen_.SetColor(foreground, background);
}

void Console::MoveCursor(std::optional<int> row, std::optional<int> column) {
  Boundary();
  screen_.MoveCursor(row, column);
}

void Console::Print(std::initializer_list<Item> items) {
  Boundary();
  PrintItems(items);
}

void Console::PrintToPrinter(std::initializer_list<Item> items) {
  Boundary();
  // Selected only after the boundary: a timer handler run there may print, and its items would
  // otherwise go to the printer.
  printer_.Select();
  PrintItems(items);
}

void Console::PrintItems(std::initializer_list<Item> items) {
  for (const Item& item : items) {
    OutputChannel& channel =
        printer_.selected() ? static_cast<OutputChannel&>(printer_) : static_cast<OutputChannel&>(screen_channel_);
    PrintItemOn(channel, item.value, item.separator);
  }
}

int Console::CursorRow() {
  Boundary();
  return screen_.CursorRow();
}

int Console::CursorColumn() {
  Boundary();
  return screen_.CursorColumn();
}

void Console::StoreScreenByte(uint32_t offset, uint8_t value) {
  Boundary();
  screen_.StoreScreenByte(offset, value);
}

void Console::Beep() {
  Boundary();
  screen_.Beep();
}

std::string Console::PollKey() {
  Boundary();
  std::string key = keyboard_.PollKey();
  // Only redirected input sets this flag; an empty key from the real keyboard just means none was
  // waiting.
  if (keyboard_.at_end_of_input()) lifecycle_.EndProgram();
  return key;
}

void Console::Sleep(int32_t seconds) {
  Boundary();
  keyboard_.Sleep(seconds);
}

float Console::ClockSeconds() {
  Boundary();
  return keyboard_.ClockSeconds();
}

std::string Console::DateText() {
  Boundary();
  return keyboard_.DateText();
}

std::string Console::TimeText() {
  Boundary();
  return keyboard_.TimeText();
}

float Console::InputNumber(std::string_view prompt, InputOptions options) {
  Boundary();
  return line_input_.InputNumber(prompt, options);
}

void Console::SetTimerEvent(int32_t seconds, std::function<void()> handler) {
  Boundary();
  events_.SetTimerEvent(seconds, std::move(handler));
}

void Console::EnableTimerEvent() {
  Boundary();
  events_.EnableTimerEvent();
}

void Console::DisableTimerEvent() {
  Boundary();
  events_.DisableTimerEvent();
}

void Console::ReturnFromHandler() {
  Boundary();
  // A firing during the handler was only remembered; this queues it, so it is delivered at the
  // next boundary.
  events_.ReturnFromHandler();
}

void Console::ArmErrorHandler(LabelId label) {
  Boundary();
  events_.ArmErrorHandler(label);
}

LabelId Console::LeaveHandlerAt(LabelId label) {
  Boundary();
  return events_.LeaveHandlerAt(label);
}

void Console::EndProgram() {
  Boundary();
  lifecycle_.EndProgram();
}

// Label 3 starts at 0x300, and its first statement moves the offset to 0x304.
void Console::EnterLabel(int line, LabelId label) {
  // Each label's statements get addresses of their own in the code segment.
  place_ = Place{line, kCodeSegment, static_cast<uint16_t>(static_cast<uint16_t>(label) * 0x100)};
  events_.Check();
}

LabelId Console::Trap(const RuntimeError& error) {
  // Nothing of the abandoned statement stays: no printer selection, no
  // cursor, no clock watched by a loop that is left.
  printer_.EndStatement();
  keyboard_.EndClockWatch();
  screen_.ShowCursor(CursorShape::Hidden);
  // An error raised while the handler is still handling one is not trapped, even with a label
  // armed.
  if (const auto handler = events_.Trap(error.number)) return *handler;
  lifecycle_.ReportUntrapped(error.number, place_);
}

}  // namespace tavo
