// What the terminal platform asks of the device standing for "LPT1",
// whichever it is: a character device or a CUPS destination.
#pragma once

#include <cstdint>

namespace tavo {

class LptDevice {
 public:
  virtual ~LptDevice() = default;
  // Opens the device; 0 or the number of the run-time error. 0 at once when open.
  virtual int Open() = 0;
  // Delivers one byte, opening first if needed; 0 or an error number.
  virtual int Write(uint8_t byte) = 0;
  // Closes the device at the end of the run.
  virtual void Close() = 0;
  // Milliseconds until the device wants Attend() called; -1 while it wants nothing.
  virtual int AttendInMs() const { return -1; }
  // Does what the passing of time asks of the device (a spooler ends an idle job).
  virtual void Attend() {}
};

}  // namespace tavo
