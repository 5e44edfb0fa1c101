// Start-up, the three endings and the report of an untrapped error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/platform.h"

namespace tavo {

class TextScreen;
class Keyboard;
class Events;
class PrinterChannel;

// Where a failing statement stands: its line number and code address.
struct Place {
  int line = 0;
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// The bytes of the sound queue block, reserved at start-up.
inline constexpr std::size_t kSoundQueueBytes = 256;

// The shell's status for a program stopped by Ctrl+C.
inline constexpr int kInterruptedStatus = 130;
// The status after R6000 or R6002, and after an error with no number of its own.
inline constexpr int kFatalStatus = 255;

// The process's exit status for the current error at termination: 0 after a
// normal end, the error's number after an untrapped error, 130 after an
// interruption.
int ExitStatusOf(uint16_t current_error);

class Lifecycle {
 public:
  Lifecycle(Platform& platform, TextScreen& screen, Keyboard& keyboard, Events& events, PrinterChannel& printer)
      : platform_(platform), screen_(screen), keyboard_(keyboard), events_(events), printer_(printer) {}

  // Everything before the first label runs. May report error 7.
  void StartUp();
  // Normal end: no text, exit status 0.
  [[noreturn]] void EndProgram();
  // Reports an untrapped error with its place, then ends.
  [[noreturn]] void ReportUntrapped(uint16_t number, const Place& place);
  // Ctrl+C or Ctrl+Break in the line input: "*Interruzione*", then ends.
  [[noreturn]] void InterruptProgram();
  // R6000 or R6002: its text, then exit status 255.
  [[noreturn]] void FatalError(uint16_t code);

  // The report line of an untrapped error, without the line breaks around it.
  static std::string ReportText(uint16_t number, const Place& place);

 private:
  [[noreturn]] void Terminate(uint16_t current_error);
  void ClosingPrompt();
  // The first steps of every ending: no more events, printer closed, sound queue released.
  void CloseDown();
  // The console handed back: row 25 blanked in the current colours, cursor hidden.
  void RestoreConsole();

  Platform& platform_;
  TextScreen& screen_;
  Keyboard& keyboard_;
  Events& events_;
  PrinterChannel& printer_;
  bool sound_queue_ = false;
};

}  // namespace tavo
