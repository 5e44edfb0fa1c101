#include "platform/terminal/printer/printer_device.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

namespace tavo {
namespace {

// Once a byte's deadline has passed the alarm keeps firing at this period, so
// a write() that began just after one signal is still cut short by the next.
constexpr long kAlarmRepeatMs = 10;
// Pause between attempts when a parallel port answers EAGAIN (busy): its
// driver has no poll() of its own, so waiting for POLLOUT would spin.
constexpr int kBusyRetryMs = 10;
constexpr long kNanosPerMs = 1000000L;

struct ErrnoRow {
  int errno_value;
  Error error;
};

constexpr ErrnoRow kOpenErrors[] = {
    {ENOENT, Error::kDeviceUnavailable},        // no such node: no printer there
    {ENXIO, Error::kDeviceUnavailable},         // node with no unit behind it; FIFO with no reader
    {ENODEV, Error::kDeviceUnavailable},        // the driver knows no such device
    {ENOTDIR, Error::kDeviceUnavailable},       // a directory of the path is a file
    {EISDIR, Error::kDeviceUnavailable},        // the path is a directory
    {ELOOP, Error::kDeviceUnavailable},         // symbolic links in a loop
    {ENAMETOOLONG, Error::kDeviceUnavailable},  // too long to name any device
    {EACCES, Error::kPermissionDenied},         // no write permission on the node
    {EPERM, Error::kPermissionDenied},          // refused by security policy
    {EROFS, Error::kPermissionDenied},          // node on a read-only mount
    {EBUSY, Error::kPermissionDenied},          // port held by another program
};

constexpr ErrnoRow kWriteErrors[] = {
    {ENOSPC, Error::kOutOfPaper},         // lp with abort on: paper out
    {ENODEV, Error::kDeviceUnavailable},  // device unplugged while open
    {ENXIO, Error::kDeviceUnavailable},   // unit gone while open
    {EACCES, Error::kPermissionDenied},   // permission withdrawn
    {EPERM, Error::kPermissionDenied},    // refused by security policy
    {EROFS, Error::kPermissionDenied},    // write-protected
    {EBUSY, Error::kPermissionDenied},    // port taken by another program
};

// Parallel-port status rules, first match wins.
struct StatusRow {
  uint8_t mask;
  uint8_t value;
  Error error;
};

constexpr StatusRow kStatusRules[] = {
    {LP_POUTPA | LP_PERRORP, LP_POUTPA | LP_PERRORP, Error::kOutOfPaper},  // paper out, error line quiet
    {LP_PSELECD, 0, Error::kDeviceTimeout},                                // not selected: off line or off
    {LP_PERRORP, 0, Error::kDeviceFault},                                  // error line active (low)
};

Error Lookup(std::span<const ErrnoRow> rows, int errno_value) {
  for (const ErrnoRow& row : rows) {
    if (row.errno_value == errno_value) return row.error;
  }
  return Error::kDeviceIoError;
}

using Deadline = MonotonicClock::time_point;

Deadline After(int delay_ms) { return MonotonicClock::now() + std::chrono::milliseconds(std::max(delay_ms, 0)); }

bool Passed(Deadline deadline) { return MonotonicClock::now() >= deadline; }

// Does nothing: its only job is to make a blocked write() return EINTR.
void OnDeadlineAlarm(int) {}

// While alive, SIGALRM reaches this thread at the deadline and then every
// kAlarmRepeatMs, interrupting a blocked write(). Destruction stops the timer
// and gives back the caller's SIGALRM action and signal mask.
class DeadlineAlarm {
 public:
  explicit DeadlineAlarm(Deadline deadline) {
    InstallHandler();
    Arm(deadline);
  }
  ~DeadlineAlarm() {
    // SIGALRM is unblocked here, so a signal the timer raised before being
    // deleted is taken by our handler on return from timer_delete, never by
    // the caller's action restored below.
    if (created_) timer_delete(timer_);
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  DeadlineAlarm(const DeadlineAlarm&) = delete;
  DeadlineAlarm& operator=(const DeadlineAlarm&) = delete;

  // 0, or the errno that kept the timer from being armed.
  int error() const { return error_; }

 private:
  void InstallHandler() {
    struct sigaction action {};
    action.sa_handler = &OnDeadlineAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the kernel must not resume the write
    sigaction(SIGALRM, &action, &previous_action_);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, &previous_mask_);
  }

  void Arm(Deadline deadline) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;  // this thread, the one in write()
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = gettid();  // glibc names no macro for this field
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
      error_ = errno;
      return;
    }
    created_ = true;
    itimerspec when{};
    when.it_value = ToTimespec(deadline);
    when.it_interval.tv_nsec = kAlarmRepeatMs * kNanosPerMs;
    if (timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) != 0) error_ = errno;
  }

  struct sigaction previous_action_ {};
  sigset_t previous_mask_{};
  timer_t timer_{};
  bool created_ = false;
  int error_ = 0;
};

// Raw mode so that bytes pass untranslated (no LF to CR LF, 8 bits, no
// parity). cfmakeraw leaves the speed alone; XON/XOFF pacing is kept as
// well, since a serial printer may rely on it to hold the host back.
bool MakeRaw(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  const tcflag_t pacing = mode.c_iflag & IXON;
  cfmakeraw(&mode);
  mode.c_iflag |= pacing;
  return tcsetattr(fd, TCSANOW, &mode) == 0;
}

std::optional<uint8_t> ReadLpStatus(int fd) {
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) != 0) return std::nullopt;
  return static_cast<uint8_t>(status);
}

// The lp driver reads LPABORT's argument as an unsigned long value, so it is
// widened here rather than left to varargs promotion of an int.
void SetLpAbort(int fd, bool on) { ioctl(fd, LPABORT, static_cast<unsigned long>(on ? 1 : 0)); }

}  // namespace

Error PrinterErrorForStatus(uint8_t status) {
  for (const StatusRow& rule : kStatusRules) {
    if ((status & rule.mask) == rule.value) return rule.error;
  }
  return Error::kDeviceIoError;
}

bool StatusShowsNoFault(uint8_t status) {
  return std::ranges::none_of(kStatusRules, [&](const StatusRow& rule) { return (status & rule.mask) == rule.value; });
}

Error PrinterErrorFor(const PrinterFailure& failure) {
  switch (failure.stage) {
    case PrinterStage::Open: return Lookup(kOpenErrors, failure.errno_value);
    case PrinterStage::NotCharDevice: return Error::kDeviceUnavailable;
    case PrinterStage::Deadline: return Error::kDeviceTimeout;
    case PrinterStage::Write:
      if (failure.errno_value == EIO && failure.lp_status) {
        return PrinterErrorForStatus(*failure.lp_status);
      }
      return Lookup(kWriteErrors, failure.errno_value);
  }
  return Error::kDeviceIoError;
}

PrinterDevice::PrinterDevice(std::string path, int deadline_ms, EndingCheck ending)
    : LptDevice(ending), path_(std::move(path)), deadline_ms_(deadline_ms) {}

PrinterDevice::~PrinterDevice() { Close(); }

Error PrinterDevice::Open() {
  if (is_open()) return Error::kNone;
  // Looked at before it is opened: opening a FIFO for writing would end its
  // reader's wait with an end of file, and opening a file would fire its
  // watchers' notifications, though neither is written. fstat below still
  // catches a path that changed meanwhile.
  struct stat info {};
  if (stat(path_.c_str(), &info) != 0) return PrinterErrorFor({PrinterStage::Open, errno, {}});
  if (!S_ISCHR(info.st_mode)) return PrinterErrorFor({PrinterStage::NotCharDevice, 0, {}});
  // O_NONBLOCK so that opening a FIFO with no reader, or a modem line
  // waiting for carrier, fails or returns at once instead of waiting.
  // Never O_CREAT or O_TRUNC: a wrong path must not create or spoil a file.
  fd_ = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return PrinterErrorFor({PrinterStage::Open, errno, {}});
  return Prepare();
}

Error PrinterDevice::Prepare() {
  struct stat info {};
  if (fstat(fd_, &info) != 0) return FailOpening(PrinterStage::Open, errno);
  if (!S_ISCHR(info.st_mode)) return FailOpening(PrinterStage::NotCharDevice, 0);
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return FailOpening(PrinterStage::Open, errno);
  }
  if (isatty(fd_)) {
    termios modes{};
    if (tcgetattr(fd_, &modes) != 0 || !MakeRaw(fd_)) return FailOpening(PrinterStage::Open, errno);
    line_modes_before_ = modes;
  }
  parallel_port_ = major(info.st_rdev) == LP_MAJOR;
  if (parallel_port_) PrepareParallelPort();
  return Error::kNone;
}

// Without LP_ABORT the lp driver retries a faulty printer for ever inside
// write(); with it a fault comes back at once as ENOSPC or EIO. The flag
// belongs to the port, not to this descriptor, so Close() puts it back.
void PrinterDevice::PrepareParallelPort() {
  int flags = 0;  // unreadable flags count as the driver's default, retry
  ioctl(fd_, LPGETFLAGS, &flags);
  SetLpAbort(fd_, true);
  lp_abort_before_ = (flags & LP_ABORT) != 0;
}

Error PrinterDevice::FailOpening(PrinterStage stage, int errno_value) {
  close(fd_);
  fd_ = -1;
  return PrinterErrorFor({stage, errno_value, {}});
}

void PrinterDevice::Close() {
  if (!is_open()) return;
  if (lp_abort_before_) SetLpAbort(fd_, *lp_abort_before_);
  // The line is handed back as it was; TCSANOW, since a stalled device would
  // never drain. At an ending nothing waits for it: a serial line's close
  // would wait for its output to drain.
  if (line_modes_before_) {
    if (Ending()) tcflush(fd_, TCOFLUSH);
    tcsetattr(fd_, TCSANOW, &*line_modes_before_);
  }
  line_modes_before_.reset();
  close(fd_);
  fd_ = -1;
  parallel_port_ = false;
  lp_abort_before_.reset();
}

Error PrinterDevice::Write(uint8_t byte) {
  if (const Error error = Open(); error != Error::kNone) return error;
  const Deadline deadline = After(deadline_ms_);
  const DeadlineAlarm alarm(deadline);
  if (alarm.error() != 0) return PrinterErrorFor({PrinterStage::Write, alarm.error(), {}});
  return WriteBefore(byte, deadline);
}

// EINTR from the alarm or any other signal, and EAGAIN from a busy port,
// are tried again until the deadline or an ending; both are checked only
// after an attempt, so every byte gets at least one.
Error PrinterDevice::WriteBefore(uint8_t byte, MonotonicClock::time_point deadline) {
  while (true) {
    const ssize_t written = write(fd_, &byte, 1);
    if (written == 1) return Error::kNone;
    const int cause = written < 0 ? errno : EAGAIN;
    if (cause != EINTR && cause != EAGAIN) return WriteFailure(cause);
    if (Passed(deadline) || Ending()) return PrinterErrorFor({PrinterStage::Deadline, cause, {}});
    if (cause == EAGAIN) poll(nullptr, 0, kBusyRetryMs);
  }
}

std::optional<uint8_t> PrinterDevice::PortStatus() const {
  if (!is_open() || !parallel_port_) return std::nullopt;
  return ReadLpStatus(fd_);
}

Error PrinterDevice::WriteFailure(int errno_value) const {
  std::optional<uint8_t> status;
  if (errno_value == EIO && parallel_port_) status = ReadLpStatus(fd_);
  return PrinterErrorFor({PrinterStage::Write, errno_value, status});
}

}  // namespace tavo
