// The Linux device that stands for "LPT1": a parallel port (/dev/lp*), a
// serial line, a pseudo-terminal or any other character device named by the
// user. It delivers single bytes, unbuffered, and reports every failure as the
// number of the run-time error that the program raises for it. The column,
// the line ends and the raising itself belong to the printer channel above.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "pc/monotonic_clock.h"
#include "platform/terminal/printer/lpt_device.h"

namespace tavo {

inline constexpr int kPrinterDeadlineMs = 20000;
inline constexpr const char* kDefaultPrinterPath = "/dev/lp0";

// Where a delivery went wrong.
enum class PrinterStage : uint8_t {
  Open,           // open() or the set-up that follows it refused
  NotCharDevice,  // the path opened but is a file, FIFO, socket or directory
  Write,          // write() refused the byte
  Deadline,       // the byte was still not taken when its time ran out
};

// One failure as Linux reported it.
struct PrinterFailure {
  PrinterStage stage = PrinterStage::Write;
  int errno_value = 0;
  std::optional<uint8_t> lp_status;  // LPGETSTATUS byte, when it could be read
};

// The run-time error for a failure; kDeviceIoError for anything unrecognised.
Error PrinterErrorFor(const PrinterFailure& failure);

// The run-time error for a parallel-port status byte read after EIO.
Error PrinterErrorForStatus(uint8_t status);
// Whether a parallel-port status byte shows none of the faults above.
bool StatusShowsNoFault(uint8_t status);

class PrinterDevice final : public LptDevice {
 public:
  explicit PrinterDevice(std::string path, int deadline_ms = kPrinterDeadlineMs, EndingCheck ending = nullptr);
  // Closes the device, giving a parallel port back its former abort flag.
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  // Opens and prepares the device; kNone or the error. kNone at once when
  // open. Anything but a character device is refused without being opened.
  Error Open() override;
  // Delivers one byte, opening first if needed; kNone or the error.
  Error Write(uint8_t byte) override;
  // Closes the device, if open, restoring a parallel port's abort flag and
  // a line's modes; at an ending, what the line has not sent is dropped.
  void Close() override;

  bool is_open() const { return fd_ >= 0; }
  // The status byte that an open parallel port reports; nullopt for any
  // other device, or a port whose status cannot be read.
  std::optional<uint8_t> PortStatus() const;
  const std::string& path() const { return path_; }

 private:
  Error Prepare();
  void PrepareParallelPort();
  Error WriteBefore(uint8_t byte, MonotonicClock::time_point deadline);
  Error WriteFailure(int errno_value) const;
  Error FailOpening(PrinterStage stage, int errno_value);

  std::string path_;
  int deadline_ms_;
  int fd_ = -1;
  bool parallel_port_ = false;
  std::optional<bool> lp_abort_before_;       // set once LPABORT was changed
  std::optional<termios> line_modes_before_;  // a terminal line's modes before raw mode
};

}  // namespace tavo
