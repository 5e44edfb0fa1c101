#include "platform/terminal/terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "pc/monotonic_clock.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/printer/lpt_device.h"

namespace tavo::terminal {
namespace {

// A terminal that takes no output gets at most this many short waits for
// what is written to it before the bytes are given up: an ending never hangs
// on a stalled screen.
constexpr int kLeaveWaits = 5;
constexpr int kLeaveWaitMs = 20;

// One budget for an ending, from its signal to the process's end, shared out
// in turn. An ending that waits for the main loop, whose close-down includes
// the printer's, is forced from a signal handler after kEndingGraceMs: a
// signal that came just before a blocking call began does not interrupt it.
// The forced end then waits up to kForcedCloseMs for the printer's own thread
// to settle its job (no library call is safe in a handler), and every
// hand-back gives the leave bytes and the keyboard mode's pop kHandBackMs
// between them. What is left is for the exit itself.
constexpr int kEndingBudgetMs = 1000;
constexpr long kEndingGraceMs = 500;
constexpr int kHandBackMs = kLeaveWaits * kLeaveWaitMs;
constexpr int kExitMarginMs = 250;
static_assert(kEndingGraceMs + kForcedCloseMs + kHandBackMs + kExitMarginMs <= kEndingBudgetMs,
              "an ending's shares fit in its budget");

// One copy of the leave bytes.
struct LeaveCopy {
  char bytes[256]{};
  std::size_t length = 0;
};

// Everything a signal handler touches: fixed storage, set up before the
// handlers are installed.
struct SavedTerminal {
  int fd = -1;         // the terminal whose modes are switched
  int screen_fd = -1;  // where the leave bytes go
  termios saved{};
  termios raw{};
  std::atomic<bool> raw_active{false};
  // The main program fills the spare copy, then flips `current`; a handler
  // only ever reads the current one, which nobody writes meanwhile.
  std::array<LeaveCopy, 2> leave{};
  std::atomic<int> current{0};
  std::atomic<bool> leave_pending{false};  // the screen was taken and must be handed back
};
SavedTerminal g_terminal;

// The keyboard mode asked of the terminal, apart from the screen's bytes: it
// is decided once at start-up, undone whenever the terminal is handed back
// and asked for again when it is taken back after a stop.
struct KeyboardMode {
  char enter[32]{};
  std::size_t enter_length = 0;
  char leave[32]{};
  std::size_t leave_length = 0;
  std::atomic<bool> active{false};
};
KeyboardMode g_keyboard;
// The start-up question while its answer is out, and that answer when a
// fence read it in the program's stead.
struct Question {
  std::atomic<bool> out{false};
  std::atomic<int64_t> deadline_ms{0};
  std::atomic<bool> fenced{false};
  std::atomic<bool> fenced_flags{false};
  std::atomic<int64_t> round_trip_ms{-1};  // of the start-up answer; -1 while none came
};
Question g_question;
std::atomic<bool> g_repaint{false};
// Counts the continues, so that a stop can tell whether one came after it.
std::atomic<unsigned> g_continues{0};
// The ending signal that the main loop is to close down for; 0 for none.
std::atomic<int> g_ending{0};
// Fires kEndingGraceMs after the first such signal, on the main thread.
struct EndingTimer {
  timer_t timer{};
  bool created = false;
  std::atomic<bool> armed{false};
};
EndingTimer g_ending_timer;
// Set once the program ends: a stop and continue then never take the
// terminal back.
std::atomic<bool> g_released{false};
int g_wake_pipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<unsigned>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "signal handlers read these");

// Each is noted for the main loop, which closes down (a print job handed
// over or cancelled, the printer line given back) and then ends by it. A
// closed output pipe ends the program too, with the keyboard handed back.
constexpr std::array kEndingSignals = {SIGTERM, SIGINT, SIGQUIT, SIGPIPE, SIGHUP};
constexpr std::array kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void SetMask(int how, int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(how, &set, nullptr);
}

// `held`, when not 0, is a signal held back while the handler runs.
void Install(int signal_number, void (*handler)(int), int flags, int held = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  if (held != 0) sigaddset(&action.sa_mask, held);
  sigaction(signal_number, &action, nullptr);
}

// Takes a pending signal, held by the mask, back before it is delivered.
void TakeBack(int signal_number) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  const timespec now{0, 0};
  sigtimedwait(&only, nullptr, &now);
}

// The forced end's request to the printer's thread, and its answer: -1
// while there is no such thread.
struct ForcedClose {
  std::atomic<int> request_fd{-1};
  std::atomic<int> done_fd{-1};
};
ForcedClose g_forced_close;

// Writes what the descriptor takes within a few short waits, none of them
// past until_ms; true when all of it went. The descriptor is switched to
// non-blocking for the while and then put back, since its open file is
// shared with the shell.
bool WriteBoundedUntil(int fd, const char* bytes, std::size_t length, int64_t until_ms) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  for (int waits = kLeaveWaits; length > 0;) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    const bool retry = written < 0 && (errno == EAGAIN || errno == EINTR);
    const int64_t left_ms = until_ms - MonotonicMs();
    if (!retry || waits-- == 0 || left_ms <= 0) break;
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left_ms, kLeaveWaitMs)));
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
  return length == 0;
}

bool WriteBounded(int fd, const char* bytes, std::size_t length) {
  return WriteBoundedUntil(fd, bytes, length, MonotonicMs() + kHandBackMs);
}

// The forced end hands the printer's close to its thread and waits for it,
// within its share of the ending: write and poll are safe in a handler.
void AwaitForcedClose() {
  const int request_fd = g_forced_close.request_fd.load();
  const int done_fd = g_forced_close.done_fd.load();
  if (request_fd < 0 || done_fd < 0) return;
  const char byte = 1;
  if (::write(request_fd, &byte, 1) != 1) return;
  const int64_t until_ms = MonotonicMs() + kForcedCloseMs;
  pollfd done{done_fd, POLLIN, 0};
  for (int64_t left_ms = kForcedCloseMs; left_ms > 0; left_ms = until_ms - MonotonicMs()) {
    // Done, or the time is up; only a signal's interruption waits on.
    if (::poll(&done, 1, static_cast<int>(left_ms)) >= 0 || errno != EINTR) return;
  }
}

void EnterKeyboard() {
  if (g_keyboard.enter_length == 0 || g_terminal.screen_fd < 0 || g_keyboard.active.exchange(true)) return;
  WriteBounded(g_terminal.screen_fd, g_keyboard.enter, g_keyboard.enter_length);
}

// Keys still waiting were encoded for this program (a release that came
// just before the pop): they would reach the shell as text like "27;1:3u",
// so they are dropped with the pop. Nothing here waits for the terminal
// past until_ms.
void LeaveKeyboard(int64_t until_ms) {
  if (!g_keyboard.active.exchange(false) || g_terminal.screen_fd < 0) return;
  WriteBoundedUntil(g_terminal.screen_fd, g_keyboard.leave, g_keyboard.leave_length, until_ms);
  if (g_terminal.fd >= 0) ::tcflush(g_terminal.fd, TCIFLUSH);
}

// What the fence has read, scanned as it comes and never stored, so that
// its answer is found however much comes before it and however long it
// is; and when bytes last came, for a string or a report still arriving.
struct FenceBytes {
  uint8_t make_code = 0;  // the key whose release is awaited; 0 for none
  FenceScan scan;
  int64_t last_byte_ms = 0;

  void Append(std::string_view more) {
    ScanFenceBytes(scan, more, make_code);
    last_byte_ms = MonotonicMs();
  }
};

// The fence's times: the end of the wait for the release, and the end of
// the bound that the link's round trip sets.
struct FenceClock {
  int64_t start_ms = 0;
  int64_t release_end_ms = 0;
  int64_t bound_end_ms = 0;

  // An answer is coming while a sequence or string is open, and after the
  // start-up flags, which the device attributes follow.
  int64_t DeadlineMs(const FenceBytes& read) const {
    const bool answer_coming = UnitOpen(read.scan.scan) || read.scan.flags;
    return FenceEndMs(start_ms, bound_end_ms, answer_coming, read.last_byte_ms);
  }
};

// A terminal that has answered gets the time its round trip needs; one
// that has not answered the start-up question yet, no more than the
// question's own deadline.
FenceClock StartFenceClock(bool asked) {
  const int64_t start_ms = MonotonicMs();
  const int64_t round_trip_ms = g_question.round_trip_ms.load();
  const std::optional<int64_t> round_trip = round_trip_ms >= 0 ? std::optional(round_trip_ms) : std::nullopt;
  int64_t bound_end_ms = start_ms + FenceBoundMs(round_trip);
  if (asked && !round_trip) bound_end_ms = std::min(bound_end_ms, g_question.deadline_ms.load());
  return FenceClock{start_ms, start_ms + kReleaseWaitMs, bound_end_ms};
}

void NoteEnding(int signal_number);

// The fence read the start-up question's answer (or gave up on it): the
// program learns it from here, since the bytes never reach it.
void NoteFencedAnswer(bool answered, bool flags) {
  g_question.out = false;
  if (!answered) return;
  g_question.fenced_flags = flags;
  g_question.fenced = true;
}

// What happened since the last look: the bytes scanned, the clocks, an ending.
std::optional<FenceEvent> FenceEventNow(FencePhase phase, const FenceBytes& read, const FenceClock& clock) {
  if (g_ending.load() != 0) return FenceEvent::HungUp;  // an ending does not wait for the terminal
  if (phase == FencePhase::Answer && read.scan.answered) return FenceEvent::Answered;
  if (phase == FencePhase::Release && read.scan.released) return FenceEvent::Released;
  const int64_t now_ms = MonotonicMs();
  if (now_ms >= clock.DeadlineMs(read)) return FenceEvent::DeadlineUp;
  if (phase == FencePhase::Release && now_ms >= clock.release_end_ms) return FenceEvent::ReleaseTimeUp;
  return std::nullopt;
}

// Waits for the terminal's bytes (or a signal) until the phase's time is up.
void ReadFenceBytes(FencePhase phase, FenceBytes& read, const FenceClock& clock) {
  const int64_t deadline_ms = clock.DeadlineMs(read);
  const int64_t end_ms = phase == FencePhase::Release ? std::min(clock.release_end_ms, deadline_ms) : deadline_ms;
  pollfd fds[2] = {{g_terminal.fd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int timeout_ms = static_cast<int>(std::max<int64_t>(end_ms - MonotonicMs(), 0));
  if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms) <= 0) return;
  char bytes[4096];
  // A signal woke the wait: its note stays for the main loop.
  while (fds[1].revents != 0 && ::read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (fds[0].revents == 0) return;
  const ssize_t count = ::read(g_terminal.fd, bytes, sizeof bytes);
  if (count > 0) {
    read.Append(std::string_view(bytes, static_cast<std::size_t>(count)));
  } else if (count == 0 || errno != EINTR) {
    NoteEnding(SIGHUP);  // the terminal went away: nothing more can come
  }
}

// The pop, with the question behind it; false when the terminal did not
// take them, so that no answer can come.
bool PopWithQuestion() {
  if (!g_keyboard.active.exchange(false)) return false;
  char bytes[sizeof g_keyboard.leave + kDeviceAttributesQuery.size()];
  std::memcpy(bytes, g_keyboard.leave, g_keyboard.leave_length);
  std::memcpy(bytes + g_keyboard.leave_length, kDeviceAttributesQuery.data(), kDeviceAttributesQuery.size());
  return WriteBounded(g_terminal.screen_fd, bytes, g_keyboard.leave_length + kDeviceAttributesQuery.size());
}

// Writes the leave bytes once, undoes the keyboard mode and puts the saved
// modes back; the two writes share one wait for a stalled terminal.
void HandBack() {
  const int64_t until_ms = MonotonicMs() + kHandBackMs;
  if (g_terminal.leave_pending.exchange(false) && g_terminal.screen_fd >= 0) {
    const auto current = static_cast<std::size_t>(g_terminal.current.load(std::memory_order_acquire));
    WriteBoundedUntil(g_terminal.screen_fd, g_terminal.leave[current].bytes, g_terminal.leave[current].length,
                      until_ms);
  }
  LeaveKeyboard(until_ms);
  // An answer to the start-up question that came already is dropped.
  if (g_question.out.exchange(false) && g_terminal.fd >= 0) ::tcflush(g_terminal.fd, TCIFLUSH);
  // TCSANOW: waiting for the output to drain would wait for ever on a
  // terminal that is not read.
  if (g_terminal.fd >= 0 && g_terminal.raw_active.exchange(false)) {
    ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
  }
}

void Wake() {
  const int saved_errno = errno;
  const char byte = 1;
  if (g_wake_pipe[1] >= 0) [[maybe_unused]]
    auto ignored = ::write(g_wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Restores, then lets the signal do what it does by default.
void OnFatalSignal(int signal_number) {
  RestoreTerminal();
  EndBySignal(signal_number);
}

// The ending is the main loop's to carry out; should it not get there in
// time, the timer ends the program from here.
void NoteEnding(int signal_number) {
  int none = 0;
  g_ending.compare_exchange_strong(none, signal_number);
  if (g_ending_timer.created && !g_ending_timer.armed.exchange(true)) {
    itimerspec when{};
    when.it_value.tv_sec = kEndingGraceMs / 1000;
    when.it_value.tv_nsec = (kEndingGraceMs % 1000) * 1'000'000L;
    timer_settime(g_ending_timer.timer, 0, &when, nullptr);
  }
}

// The program closes down from its main loop, which the wake pipe rouses
// and the signal takes out of a blocking call (after a hang-up the terminal
// may be gone).
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  NoteEnding(signal_number);
  Wake();
  errno = saved_errno;
}

// The main loop did not end the program in time: it is blocked somewhere
// that no signal took it out of, perhaps with a print job half-made.
void OnEndingOverdue(int) {
  AwaitForcedClose();
  RestoreTerminal();
  EndBySignal(g_ending.load());
}

// The timer that forces an overdue ending, aimed at this thread: the one
// whose blocking calls an ending interrupts.
void CreateEndingTimer() {
  if (g_ending_timer.created) return;
  const int overdue_signal = SIGRTMIN;
  Install(overdue_signal, OnEndingOverdue, 0);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = overdue_signal;
  event._sigev_un._tid = gettid();  // glibc names no macro for this field
  g_ending_timer.created = timer_create(CLOCK_MONOTONIC, &event, &g_ending_timer.timer) == 0;
}

// Switches the terminal to raw mode with every signal held: a handler that
// ran between the switch and the flag would find nothing to restore and
// leave the shell a raw terminal.
bool SwitchToRaw() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const bool switched = ::tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw) == 0;
  if (switched) g_terminal.raw_active = true;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return switched;
}

void ReenterRaw() {
  if (g_terminal.fd < 0 || g_released) return;
  SwitchToRaw();
  g_terminal.leave_pending = g_terminal.leave[static_cast<std::size_t>(g_terminal.current.load())].length > 0;
  EnterKeyboard();  // in raw mode, so that no key in the new encoding is echoed
}

// Ctrl+Z from outside: restore, stop; on continuing, raw mode and a repaint.
// The stop is the default action of SIGTSTP itself, so the shell sees the
// usual stop. Raw mode is re-entered only here, never by the continue
// handler, and only once SIGTSTP is blocked again with this handler back in
// place: a stop that comes while the terminal is raw always finds the
// handler, which restores the terminal before stopping. One that comes
// earlier, before the block, stops the process with the terminal restored.
//
// The last signal wins. A continue held back until the count is read, and
// counted from then on, came after the stop being handled (one before would
// have discarded it). The stop of our own is made pending while SIGTSTP is
// still held: a continue after that discards it, as the kernel discards any
// pending stop; one before it was counted, and the stop is taken back. One
// instant is left open, as in every program that stops itself this way: a
// continue sent while our own stop is being raised, before it reached the
// handler, is discarded by the kernel with that raise, and the process stops.
// A shell continues a job only once it has seen it stop, so this takes a
// continue from elsewhere; the job then shows as stopped again and "fg"
// continues it.
void OnStop(int) {
  const int saved_errno = errno;
  const unsigned continues = g_continues.load();
  SetMask(SIG_UNBLOCK, SIGCONT);
  FenceKeyboardMode(0, {});
  HandBack();
  Install(SIGTSTP, SIG_DFL, 0);
  ::tgkill(::getpid(), ::gettid(), SIGTSTP);  // not raise(), which holds every signal for the while
  if (g_continues.load() != continues) TakeBack(SIGTSTP);
  SetMask(SIG_UNBLOCK, SIGTSTP);  // the stop, unless taken back or discarded
  // Continued.
  SetMask(SIG_BLOCK, SIGTSTP);
  Install(SIGTSTP, OnStop, 0, SIGCONT);
  ReenterRaw();
  g_repaint = true;
  Wake();
  errno = saved_errno;
}

// The screen may have been drawn over while the process was stopped.
void OnContinue(int) {
  g_continues.fetch_add(1);
  g_repaint = true;
  Wake();
}

void OnResize(int) {
  g_repaint = true;
  Wake();
}

}  // namespace

bool EnterRawMode(int fd) {
  if (::tcgetattr(fd, &g_terminal.saved) != 0) return false;
  termios raw = g_terminal.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The frames carry their own line ends: with ONLCR each would reach the
  // terminal as CR CR LF.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_terminal.raw = raw;
  g_terminal.fd = fd;
  return SwitchToRaw();
}

void SetScreenFd(int fd) { g_terminal.screen_fd = fd; }

void RestoreTerminal() {
  g_released = true;
  HandBack();
}

void EnterKeyboardMode(std::string_view enter, std::string_view leave) {
  if (enter.size() > sizeof g_keyboard.enter || leave.size() > sizeof g_keyboard.leave) return;
  std::memcpy(g_keyboard.enter, enter.data(), enter.size());
  g_keyboard.enter_length = enter.size();
  std::memcpy(g_keyboard.leave, leave.data(), leave.size());
  g_keyboard.leave_length = leave.size();
  EnterKeyboard();
}

void FenceKeyboardMode(uint8_t held_make_code, std::string_view pending) {
  const bool pushed = g_keyboard.active;
  const bool asked = g_question.out;
  if ((!pushed && !asked) || g_terminal.fd < 0 || g_terminal.screen_fd < 0) return;
  const FenceClock clock = StartFenceClock(asked);
  FenceBytes read;
  read.make_code = held_make_code;
  read.Append(pending);
  FencePhase phase = pushed && held_make_code != 0 ? FencePhase::Release : FencePhase::Answer;
  if (phase == FencePhase::Answer && pushed && !PopWithQuestion()) phase = FencePhase::Done;
  bool answered = false;
  while (phase != FencePhase::Done) {
    const std::optional<FenceEvent> event = FenceEventNow(phase, read, clock);
    if (!event) {
      ReadFenceBytes(phase, read, clock);
      continue;
    }
    answered = *event == FenceEvent::Answered;
    FencePhase next = NextFencePhase(phase, *event);
    if (phase == FencePhase::Release && next == FencePhase::Answer) {
      read.scan.answered = false;  // no question of ours was out: only the one asked now counts
      if (!PopWithQuestion()) next = FencePhase::Done;
    }
    phase = next;
  }
  if (asked) NoteFencedAnswer(answered, read.scan.flags);
  // Popped without the answer: what waits is dropped, as a plain hand-back
  // drops it. Still pushed (a hang-up, the deadline): the hand-back pops.
  if (!answered && !g_keyboard.active) ::tcflush(g_terminal.fd, TCIFLUSH);
}

void NoteRoundTrip(int64_t round_trip_ms) { g_question.round_trip_ms = std::max<int64_t>(round_trip_ms, 0); }

void NoteQuestionOut(bool out) {
  if (out) g_question.deadline_ms = MonotonicMs() + kKittyProbeTimeoutMs;
  g_question.out = out;
}

FencedAnswer TakeFencedAnswer() {
  const bool answered = g_question.fenced.exchange(false);
  return FencedAnswer{answered, answered && g_question.fenced_flags.load()};
}

void SetLeaveBytes(std::string_view bytes) {
  const int spare = 1 - g_terminal.current.load(std::memory_order_relaxed);
  LeaveCopy& copy = g_terminal.leave[static_cast<std::size_t>(spare)];
  copy.length = std::min(bytes.size(), sizeof copy.bytes);
  std::memcpy(copy.bytes, bytes.data(), copy.length);
  g_terminal.current.store(spare, std::memory_order_release);
  g_terminal.leave_pending = true;
}

void InstallSignalHandlers() {
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  CreateEndingTimer();
  for (const int signal_number : kEndingSignals) Install(signal_number, OnEndingSignal, 0);
  for (const int signal_number : kFatalSignals) Install(signal_number, OnFatalSignal, SA_RESETHAND);
  Install(SIGTSTP, OnStop, 0, SIGCONT);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
}

bool TakeRepaintRequest() { return g_repaint.exchange(false); }

int PendingEnding() { return g_ending.load(); }

void NoteHangUp() { NoteEnding(SIGHUP); }

void EndBySignal(int signal_number) {
  Install(signal_number, SIG_DFL, 0);
  SetMask(SIG_UNBLOCK, signal_number);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // only for a signal whose default is to go on
}

void SetForcedClose(int request_fd, int done_fd) {
  g_forced_close.done_fd = done_fd;
  g_forced_close.request_fd = request_fd;
}

int WakeFd() { return g_wake_pipe[0]; }

void DrainWake() {
  char bytes[64];
  while (g_wake_pipe[0] >= 0 && ::read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace tavo::terminal
