// What the terminal platform asks of the device standing for "LPT1",
// whichever it is: a character device or a CUPS destination.
#pragma once

#include <cstdint>

#include "pc/errors.h"

namespace tavo {

// How long the forced end of the program waits for a device's thread to
// settle what the device left open (LptDevice::ForcedCloseFds).
inline constexpr int kForcedCloseMs = 150;

// Whether the program is ending; nullptr stands for never.
using EndingCheck = bool (*)();

class LptDevice {
 public:
  // A device asks `ending` while it waits, and gives the wait up once it holds.
  explicit LptDevice(EndingCheck ending = nullptr) : ending_(ending) {}
  virtual ~LptDevice() = default;
  // Opens the device; kNone or the run-time error. kNone at once when open.
  virtual Error Open() = 0;
  // Delivers one byte, opening first if needed; kNone or the error.
  virtual Error Write(uint8_t byte) = 0;
  // Closes the device at the end of the run.
  virtual void Close() = 0;
  // Closes the device at an ending signal. `whole` tells that the program
  // had finished printing what it meant to print: a spooler then hands its
  // job over, and otherwise gives it up.
  virtual void CloseAtEnding(bool whole) {
    static_cast<void>(whole);
    Close();
  }
  // The pipes through which the forced end of the program, which runs in a
  // signal handler and cannot close the device itself, has a thread of the
  // device's settle what it left open: a byte written to request_fd asks,
  // and done_fd turns readable once that is done. -1 when there is none.
  struct ForcedClose {
    int request_fd = -1;
    int done_fd = -1;
  };
  virtual ForcedClose ForcedCloseFds() const { return {}; }
  // Milliseconds until the device wants Attend() called; -1 while it wants nothing.
  virtual int AttendInMs() const { return -1; }
  // Does what the passing of time asks of the device (a spooler ends an idle job).
  virtual void Attend() {}

 protected:
  bool Ending() const { return ending_ != nullptr && ending_(); }

 private:
  EndingCheck ending_;
};

}  // namespace tavo
