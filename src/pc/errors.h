// The numbers of the run-time errors, one list for the services that raise
// them, the message table that names them and the machines whose printers
// fail with them. A number is what the program's error handler sees and
// what an untrapped error gives as the exit status.
#pragma once

#include <cstdint>

namespace tavo {

enum class Error : uint16_t {
  kNone = 0,                 // no error: what a printer call returns when it worked
  kReturnWithoutGosub = 3,   // a return with no subroutine running
  kIllegalFunctionCall = 5,  // an argument out of its range
  kOverflow = 6,             // a number too large, or an invalid operation
  kOutOfMemory = 7,          // no memory for the sound queue
  kDivisionByZero = 11,      // a finite number divided by zero
  kTypeMismatch = 13,        // a typed number that does not fit its type
  kResumeWithoutError = 20,  // leaving an error handler with no error
  kDeviceTimeout = 24,       // the printer not ready in time
  kDeviceFault = 25,         // the printer refused the write
  kOutOfPaper = 27,          // the printer says it has no paper
  kDeviceIoError = 57,       // any other failure of the device
  kInputPastEnd = 62,        // redirected input ended
  kDeviceUnavailable = 68,   // no printer there
  kPermissionDenied = 70,    // the printer refused access
  kDiskNotReady = 71,        // a disk not ready
  kDiskMediaError = 72,      // a disk's media failed
};

// The number of an error (0 for kNone).
constexpr uint16_t NumberOf(Error error) { return static_cast<uint16_t>(error); }

}  // namespace tavo
