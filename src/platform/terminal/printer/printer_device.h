// The Linux device that stands for "LPT1": a parallel port (/dev/lp*), a
// serial line, a pseudo-terminal or any other character device named by the
// user. It delivers single bytes, unbuffered, and reports every failure as the
// number of the run-time error that the program raises for it. The column,
// the line ends and the raising itself belong to the printer channel above.
#pragma once

#include <termios.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/terminal/printer/lpt_device.h"

namespace tavo {

// Run-time error numbers that a printer failure can come to.
inline constexpr int kErrorDeviceTimeout = 24;
inline constexpr int kErrorDeviceFault = 25;
inline constexpr int kErrorOutOfPaper = 27;
inline constexpr int kErrorDeviceIo = 57;
inline constexpr int kErrorDeviceUnavailable = 68;
inline constexpr int kErrorPermissionDenied = 70;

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

// The run-time error number for a failure; 57 for anything unrecognised.
int PrinterErrorFor(const PrinterFailure& failure);

// The run-time error number for a parallel-port status byte read after EIO.
int PrinterErrorForStatus(uint8_t status);
// Whether a parallel-port status byte shows none of the faults above.
bool StatusShowsNoFault(uint8_t status);

class PrinterDevice final : public LptDevice {
 public:
  explicit PrinterDevice(std::string path, int deadline_ms = kPrinterDeadlineMs, EndingCheck ending = nullptr);
  // Closes the device, giving a parallel port back its former abort flag.
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  // Opens and prepares the device; 0 or an error number. 0 at once when open.
  int Open() override;
  // Delivers one byte, opening first if needed; 0 or an error number.
  int Write(uint8_t byte) override;
  // Closes the device, if open, restoring a parallel port's abort flag and
  // a line's modes; at an ending, what the line has not sent is dropped.
  void Close() override;

  bool is_open() const { return fd_ >= 0; }
  // The status byte that an open parallel port reports; nullopt for any
  // other device, or a port whose status cannot be read.
  std::optional<uint8_t> PortStatus() const;
  const std::string& path() const { return path_; }

 private:
  int Prepare();
  void PrepareParallelPort();
  int WriteBefore(uint8_t byte, const timespec& deadline);
  int WriteFailure(int errno_value) const;
  int FailOpening(PrinterStage stage, int errno_value);

  std::string path_;
  int deadline_ms_;
  int fd_ = -1;
  bool parallel_port_ = false;
  std::optional<bool> lp_abort_before_;  // set once LPABORT was changed
  std::optional<termios> line_modes_before_;  // a terminal line's modes before raw mode
};

}  // namespace tavo
