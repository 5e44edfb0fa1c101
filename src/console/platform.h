// The narrow interface between the console services and the machine they run
// on. The terminal platform provides it on Linux; the simulated platform
// provides it for tests with virtual time. Services never call POSIX directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/errors.h"
#include "pc/input_hooks.h"
#include "pc/key.h"
#include "pc/tick_source.h"
#include "pc/video_memory.h"

namespace tavo {

enum class CursorShape : uint8_t {
  Hidden,
  Underline,  // overwrite mode of the line input
  Block,      // insert mode of the line input
};

// Local date and time of day, with hundredths.
struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Video memory laid out as on the PC: 4 pages of 4096 bytes of character
  // and attribute pairs; page 0 is the one shown. Stores go through it.
  virtual VideoMemory& Video() = 0;
  // The shown cursor: 0-based row and column, and shape (Hidden hides it).
  virtual void SetCursor(int row, int column, CursorShape shape) = 0;
  // Where the system's cursor stood when the program started (0-based).
  virtual int StartCursorRow() = 0;
  virtual int StartCursorColumn() = 0;

  // Installs the receiver of key presses, keys and ticks.
  virtual void SetHooks(InputHooks* hooks) = 0;
  // Delivers pending input and every tick elapsed since the last delivery
  // (counted from the clock) to the hooks; never blocks.
  virtual void Pump() = 0;
  // Sends the frame, then blocks until input arrives, a signal comes, or
  // (only while ticks are counted) the tick that the hooks' TicksUntilWake()
  // names has passed; then Pump(). Never wakes for a tick just to count it.
  virtual void Wait() = 0;
  // Turns the tick source on or off; the first tick is the next one to begin.
  // While off nothing is counted and no tick wakes the program.
  virtual void SetTickCounting(bool on) = 0;

  // The key buffer: the oldest waiting key without taking it, take it, drop them all.
  virtual std::optional<Key> PeekKey() = 0;
  virtual Key TakeKey() = 0;
  virtual void FlushKeys() = 0;

  // The local date and time.
  virtual DateTime Now() = 0;
  // Sounds the bell.
  virtual void Beep() = 0;

  // Standard input and output when they are not the console.
  virtual bool StdinRedirected() = 0;
  virtual bool StdoutRedirected() = 0;
  // The next byte of standard input, waiting for it; nullopt at its end.
  virtual std::optional<uint8_t> ReadStdinByte() = 0;
  virtual void WriteStdout(std::string_view bytes) = 0;

  // One environment variable; nullopt when unset.
  virtual std::optional<std::string> Environment(std::string_view name) = 0;

  // Sends the current frame at once (before an operation that may block).
  virtual void Present() = 0;
  // A short pause that reads nothing, for the closing prompt.
  virtual void ShortPause(int milliseconds) = 0;
  // Takes a block of memory for the sound queue; false when there is none.
  virtual bool ReserveSoundQueue(std::size_t bytes) = 0;
  virtual void ReleaseSoundQueue() = 0;

  // The printer device standing for "LPT1". Each returns kNone or the
  // run-time error that the failure stands for.
  virtual Error PrinterOpen() = 0;
  virtual Error PrinterWrite(uint8_t byte) = 0;
  virtual void PrinterClose() = 0;

  // Restores the terminal and ends the process with the exit code.
  [[noreturn]] void Exit(int code) {
    ExitProcess(code);
    std::abort();  // ExitProcess never returns
  }

 protected:
  // Restores the terminal and ends the process; never returns.
  virtual void ExitProcess(int code) = 0;
};

}  // namespace tavo
