#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <algorithm>

namespace tavo::terminal {
namespace {

// Everything a signal handler touches: fixed storage, set up before the
// handlers are installed.
struct SavedTerminal {
  int fd = -1;
  int screen_fd = STDOUT_FILENO;
  termios saved{};
  termios raw{};
  std::atomic<bool> raw_active{false};
  char leave[256]{};
  std::size_t leave_length = 0;
  std::atomic<bool> leave_pending{false};  // the screen was taken and must be handed back
};
SavedTerminal g_terminal;
std::atomic<bool> g_repaint{false};
int g_wake_pipe[2] = {-1, -1};

// A closed output pipe ends the program too, with the keyboard handed back.
constexpr std::array kEndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE};
constexpr std::array kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void Wake() {
  const int saved_errno = errno;
  const char byte = 1;
  if (g_wake_pipe[1] >= 0) [[maybe_unused]] auto ignored = ::write(g_wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Restores, then lets the signal do what it does by default.
void OnEndingSignal(int signal_number) {
  RestoreTerminal();
  ::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
}

void ReenterRaw() {
  if (g_terminal.leave_length > 0) g_terminal.leave_pending = true;
  g_repaint = true;
  if (g_terminal.fd < 0) return;
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw);
  g_terminal.raw_active = true;
  Wake();
}

// Ctrl+Z from outside: restore, stop; on continuing, raw mode and a repaint.
void OnStop(int) {
  const int saved_errno = errno;
  RestoreTerminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  ReenterRaw();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  if (!g_terminal.raw_active && !g_terminal.leave_pending) ReenterRaw();
  g_repaint = true;
  Wake();
  errno = saved_errno;
}

void OnResize(int) {
  g_repaint = true;
  Wake();
}

void Install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

bool EnterRawMode(int fd) {
  if (::tcgetattr(fd, &g_terminal.saved) != 0) return false;
  termios raw = g_terminal.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_terminal.raw = raw;
  g_terminal.fd = fd;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  g_terminal.raw_active = true;
  return true;
}

void RestoreTerminal() {
  if (g_terminal.leave_pending.exchange(false)) {
    WriteAll(g_terminal.screen_fd, g_terminal.leave, g_terminal.leave_length);
  }
  if (g_terminal.fd >= 0 && g_terminal.raw_active.exchange(false)) {
    ::tcsetattr(g_terminal.fd, TCSADRAIN, &g_terminal.saved);
  }
}

void SetLeaveBytes(std::string_view bytes) {
  const std::size_t length = std::min(bytes.size(), sizeof g_terminal.leave);
  std::memcpy(g_terminal.leave, bytes.data(), length);
  g_terminal.leave_length = length;
  g_terminal.leave_pending = true;
}

void SetScreenFd(int fd) { g_terminal.screen_fd = fd; }

void InstallSignalHandlers() {
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  for (const int signal_number : kEndingSignals) Install(signal_number, OnEndingSignal, 0);
  for (const int signal_number : kFatalSignals) Install(signal_number, OnEndingSignal, SA_RESETHAND);
  Install(SIGTSTP, OnStop, 0);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
}

bool TakeRepaintRequest() { return g_repaint.exchange(false); }

int WakeFd() { return g_wake_pipe[0]; }

void DrainWake() {
  char bytes[64];
  while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace tavo::terminal
