/*
 * Brings the console up before the program runs and takes it down again at the end. A normal end,
 * an untrapped error and an interruption all pass through Terminate, which records the error,
 * closes down, may wait for a key, restores the console and exits. A fatal error skips that path,
 * and so neither records a current error nor waits for a key.
 */
#include "console/lifecycle.h"

#include <cstdio>
#include <string>

#include "console/events.h"
#include "console/keyboard.h"
#include "console/messages.h"
#include "console/printer.h"
#include "console/text_screen.h"
#include "pc/cp437.h"

namespace tavo {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kModuleName = "TAVO    ";  // always written with its four blanks
constexpr int kClosingPauseMs = 250;

// Pads with zeros to four capital digits: 171 gives "00AB".
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

// The environment is UTF-8; the console shows code page 437.
std::string FromUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const cp437::Utf8Step step = cp437::DecodeUtf8(text);
    // A step of length 0 drops all the remaining text; removing nothing would loop forever.
    const std::size_t length = step.length == 0 ? text.size() : step.length;
    if (const auto code = cp437::FromUnicode(step.ch); step.length != 0 && code) {
      out.push_back(static_cast<char>(*code));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace

int ExitStatusOf(uint16_t current_error) {
  if (current_error == 0) return 0;
  if (current_error == kInterrupted) return kInterruptedStatus;
  // An exit status keeps only eight bits, so a number outside 1 to 255 becomes kFatalStatus; 256
  // would otherwise read as success.
  const int number = current_error - kErrorClass;
  return number >= 1 && number <= 255 ? number : kFatalStatus;
}

void Lifecycle::StartUp() {
  // There is no system version to check on Linux, and the floating point
  // is IEEE single throughout, with overflow checked by the arithmetic helpers.
  screen_.TakeSystemCursor();
  // Leading blanks are cut, and a value of blanks alone shows nothing.
  if (const auto value = platform_.Environment("NO87")) {
    const std::size_t start = value->find_first_not_of(' ');
    if (start != std::string::npos) {
      screen_.Teletype(FromUtf8(value->substr(start)) + std::string(kLineBreak));
    }
  }
  keyboard_.Start();
  screen_.Start();
  sound_queue_ = platform_.ReserveSoundQueue(kSoundQueueBytes);
  if (!sound_queue_) ReportUntrapped(NumberOf(Error::kOutOfMemory), Place{});
}

void Lifecycle::EndProgram() { Terminate(0); }

std::string Lifecycle::ReportText(uint16_t number, const Place& place) {
  std::string text(MessageText(ErrorCode(number)));
  // Numbers above 255 are used directly as message codes, bypassing ErrorCode.
  if (number > 255) text = MessageText(number);
  // An error before the first statement has no line to name.
  if (place.line > 0) {
    text += MessageText(kPieceIn);
    text += MessageText(kPieceLine);
    text += std::to_string(place.line);
    text += MessageText(kPieceOf);
  } else {
    text += MessageText(kPieceIn);
  }
  text += MessageText(kPieceModule);
  text += kModuleName;
  text += MessageText(kPieceAddress);
  text += Hex4(place.segment) + ":" + Hex4(place.offset);
  return text;
}

void Lifecycle::ReportUntrapped(uint16_t number, const Place& place) {
  screen_.Teletype(kLineBreak);
  screen_.TeletypeInSystemColours(ReportText(number, place));
  screen_.Teletype(kLineBreak);
  Terminate(ErrorCode(number));
}

void Lifecycle::InterruptProgram() {
  keyboard_.Flush();
  screen_.TeletypeInSystemColours(MessageText(kInterrupted));
  Terminate(kInterrupted);
}

void Lifecycle::FatalError(uint16_t code) {
  CloseDown();
  RestoreConsole();
  // Written after RestoreConsole, so that blanking the bottom row cannot wipe the text.
  screen_.Teletype(MessageText(kFatalPrefix));
  screen_.Teletype(MessageText(code));
  platform_.Exit(kFatalStatus);
}

void Lifecycle::Terminate(uint16_t current_error) {
  events_.set_current_error(current_error);
  CloseDown();
  // With either stream redirected the wait is skipped; WaitKey would take a byte of redirected
  // input as the key.
  if (current_error != 0 && !keyboard_.stdin_redirected() && !platform_.StdoutRedirected()) {
    ClosingPrompt();
  }
  RestoreConsole();
  platform_.Exit(ExitStatusOf(current_error));
}

void Lifecycle::ClosingPrompt() {
  screen_.Teletype(kLineBreak);
  screen_.TeletypeInSystemColours(MessageText(kKeyPrompt));
  platform_.ShortPause(kClosingPauseMs);
  // Drops keys struck before or during the pause, so that only a later one ends the wait.
  keyboard_.Flush();
  keyboard_.WaitKey();
  screen_.Teletype(kLineBreak);
}

void Lifecycle::CloseDown() {
  events_.BeginEnding();
  printer_.Close();
  if (sound_queue_) platform_.ReleaseSoundQueue();
  // Cleared so that a repeated call cannot release the queue twice.
  sound_queue_ = false;
}

void Lifecycle::RestoreConsole() {
  screen_.BlankBottomRow();
  screen_.ShowCursor(CursorShape::Hidden);
}

}  // namespace tavo
