#include "platform/terminal/terminal_platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/monotonic_clock.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "platform/terminal/printer/printer_choice.h"
#include "platform/terminal/printer/printer_device.h"
#include "platform/terminal/screen/screen_terminal.h"
#include "platform/terminal/screen/terminal_type.h"
#include "platform/terminal/terminal_mode.h"

namespace tavo {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// Writes everything, unless an ending comes meanwhile: a write that the
// ending's signal cut short is given up, since the terminal may never take
// the rest.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty() && terminal::PendingEnding() == 0) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool ProgramEnding() { return terminal::PendingEnding() != 0; }

bool TrueColor() {
  const char* value = std::getenv("COLORTERM");
  return value != nullptr && (std::strcmp(value, "truecolor") == 0 || std::strcmp(value, "24bit") == 0);
}

TerminalTraits TraitsOfTerm() {
  const char* term = std::getenv("TERM");
  return terminal::TraitsOfType(term != nullptr ? term : "");
}

}  // namespace

TerminalPlatform::TerminalPlatform() : renderer_(TrueColor(), TraitsOfTerm()) { epoch_ms_ = MonotonicMs(); }

TerminalPlatform::~TerminalPlatform() {
  terminal::SetForcedClose(-1, -1);  // the printer's thread goes with the printer
  terminal::RestoreTerminal();
}

void TerminalPlatform::Open() {
  stdin_tty_ = ::isatty(kInput) == 1;
  stdout_tty_ = ::isatty(kOutput) == 1;
  screen_fd_ = terminal::PickScreenFd();
  const char* term = std::getenv("TERM");
  key_input_.set_options(DecoderOptions{.linux_console = term != nullptr && std::strcmp(term, "linux") == 0});
  key_input_.set_escape_timeout(EscapeTimeoutMs(std::getenv("ESCDELAY")));
  terminal::InstallSignalHandlers();
  if (stdin_tty_) terminal::EnterRawMode(kInput);
  if (screen_fd_ >= 0) terminal::SetScreenFd(screen_fd_);
  if (stdin_tty_ && screen_fd_ >= 0 && MayAskForKittyKeyboard(term, std::getenv("TMUX"))) AskKittyKeyboard();
  if (screen_fd_ >= 0) {
    renderer_.SetLineFeed(terminal::LineFeedOn(screen_fd_));
    UpdateSize();
    HandOverLeaveBytes();
  }
  opened_ = true;
}

void TerminalPlatform::SetCursor(int row, int column, CursorShape shape) {
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_shape_ = shape;
}

void TerminalPlatform::Pump() {
  EndIfEnding();
  if (stdin_tty_) ReadInput(0);
  DeliverTicks();
  AttendPrinter();
}

void TerminalPlatform::Wait() {
  // The program waits: what it printed so far is all it meant to print.
  printing_whole_ = true;
  // A pause that began with keys waiting is ended by the next of them.
  if (keys_.MoveIn()) return;
  Present();
  if (stdin_tty_) {
    ReadInput(WaitTimeoutMs());
  } else {
    const int timeout_ms = WaitTimeoutMs();
    pollfd wake{terminal::WakeFd(), POLLIN, 0};
    ::poll(&wake, wake.fd >= 0 ? 1 : 0, timeout_ms);
    terminal::DrainWake();
  }
  EndIfEnding();
  DeliverTicks();
  AttendPrinter();
  HandleRepaint();
}

// The time until something can happen that is not an input byte: the tick
// the program waits for, the next blink phase, the end of a lone Esc, the end
// of the wait for the start-up question's answer, the end of an idle print
// job, or a paced repaint; -1 for none.
int TerminalPlatform::WaitTimeoutMs() {
  int64_t timeout_ms = -1;
  auto consider = [&](int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
  };
  const int64_t now_ms = NowMs();
  if (const auto tick_ms = ticks_.WakeInMs(now_ms, hooks_)) consider(*tick_ms);
  if (screen_fd_ >= 0 && renderer_.HasBlinkingCells()) {
    consider(NextBlinkChangeMs(now_ms, ticks_.anchor_tick()) - now_ms);
  }
  if (const auto deadline_ms = key_input_.DeadlineMs()) consider(*deadline_ms - now_ms);
  // An answer arriving is waited for by its own deadline, past the question's.
  if (ProbeAwaited(key_input_.probe_state()) && !key_input_.AnswerMayBeArriving()) {
    consider(key_input_.answer_deadline_ms() - now_ms);
  }
  if (const auto repaint_ms = repaint_pacing_.DueInMs(now_ms)) consider(*repaint_ms);
  if (const int attend_ms = printer_ ? printer_->AttendInMs() : -1; attend_ms >= 0) consider(attend_ms);
  return static_cast<int>(timeout_ms);
}

void TerminalPlatform::ReadInput(int timeout_ms) {
  if (WaitForInput(timeout_ms)) ReadAvailableInput();
  DeliverInput();
  AttendProbe();
}

// Blocks until the terminal has bytes, a signal wakes the program or the
// time is up; true when there is something to read (or the terminal hung up).
bool TerminalPlatform::WaitForInput(int timeout_ms) {
  pollfd fds[2] = {{kInput, POLLIN, 0}, {terminal::WakeFd(), POLLIN, 0}};
  const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
  if (fds[1].revents != 0) terminal::DrainWake();
  return ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void TerminalPlatform::ReadAvailableInput() {
  char bytes[4096];
  const ssize_t count = ::read(kInput, bytes, sizeof bytes);
  if (count > 0) {
    key_input_.Add(std::string_view(bytes, static_cast<std::size_t>(count)), NowMs());
  } else if (count == 0 || (count < 0 && errno == EIO)) {
    // The terminal went away: nothing more can be typed.
    terminal::NoteHangUp();
    EndIfEnding();
  }
}

void TerminalPlatform::DeliverInput() {
  key_input_.Deliver(NowMs(), hooks_, keys_);
  NoteRoundTrip();
}

// The time the start-up question took to be answered, once: the fences of
// the hand-back wait as long as the link needs.
void TerminalPlatform::NoteRoundTrip() {
  if (round_trip_noted_ || !asked_ms_) return;
  const std::optional<int64_t> answered_ms = key_input_.first_answer_ms();
  if (!answered_ms) return;
  round_trip_noted_ = true;
  terminal::NoteRoundTrip(*answered_ms - *asked_ms_);
}

// Asks the terminal whether it speaks the kitty keyboard protocol. The
// first frame does not wait: the answers come in among the keys, which are
// read as legacy keys meanwhile (AttendProbe).
void TerminalPlatform::AskKittyKeyboard() {
  terminal::NoteQuestionOut(true);
  key_input_.set_probe_state(ProbeState::Asked);
  asked_ms_ = NowMs();
  key_input_.set_answer_deadline(*asked_ms_ + kKittyProbeTimeoutMs);
  WriteAll(screen_fd_, kKittyKeyboardProbe);
}

// Steps the start-up question by an answer that a stop's fence read, and by
// its deadline; once it is decided, the question is no longer out, and the
// flags are pushed where the answer said the protocol is there.
void TerminalPlatform::AttendProbe() {
  // Bytes that came before the push are legacy keys: a lone Esc among them
  // still ends by its timeout; none is needed once they are decoded.
  if (escape_timeout_ending_ && key_input_.undecoded().empty()) {
    key_input_.set_escape_timeout(std::nullopt);
    escape_timeout_ending_ = false;
  }
  if (probe_settled_) return;
  ProbeState state = key_input_.probe_state();
  const terminal::FencedAnswer fenced = terminal::TakeFencedAnswer();
  if (fenced.flags) state = NextProbeState(state, ProbeEvent::Flags);
  if (fenced.answered) state = NextProbeState(state, ProbeEvent::Attributes);
  // An answer still arriving over a slow link is waited for.
  if (ProbeAwaited(state) && NowMs() >= key_input_.answer_deadline_ms() && !key_input_.AnswerMayBeArriving()) {
    state = NextProbeState(state, ProbeEvent::DeadlineUp);
  }
  key_input_.set_probe_state(state);
  if (ProbeAwaited(state)) return;
  probe_settled_ = true;
  terminal::NoteQuestionOut(false);
  if (state != ProbeState::Kitty) return;
  terminal::EnterKeyboardMode(KittyKeyboardPush(), kKittyKeyboardPop);
  escape_timeout_ending_ = true;
  AttendProbe();
}

void TerminalPlatform::DeliverTicks() { ticks_.Deliver(NowMs(), hooks_); }

void TerminalPlatform::SetTickCounting(bool on) { ticks_.SetCounting(on, NowMs()); }

DateTime TerminalPlatform::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return DateTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  std::min(local.tm_sec, 59),
                  static_cast<int>(now.tv_nsec / 10'000'000)};
}

std::optional<uint8_t> TerminalPlatform::ReadStdinByte() {
  Present();
  unsigned char byte = 0;
  for (;;) {
    const ssize_t count = ::read(kInput, &byte, 1);
    if (count == 1) return byte;
    EndIfEnding();
    if (count < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

void TerminalPlatform::WriteStdout(std::string_view bytes) { WriteAll(kOutput, bytes); }

std::optional<std::string> TerminalPlatform::Environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void TerminalPlatform::Present() {
  EndIfEnding();
  HandleRepaint();
  if (screen_fd_ < 0) {
    // No terminal to draw on.
    pending_bells_ = 0;
    return;
  }
  // No frame for a size that is going: the repaint at the new one comes first.
  if (repaint_pacing_.Pending()) return;
  std::string bytes = renderer_.Frame(Frame());
  video_.ForgetChanges();
  bytes.append(static_cast<std::size_t>(pending_bells_), '\a');
  pending_bells_ = 0;
  if (bytes.empty()) return;
  WriteAll(screen_fd_, bytes);
  EndIfEnding();
  HandOverLeaveBytes();
}

void TerminalPlatform::ShortPause(int milliseconds) {
  Present();
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) EndIfEnding();
}

bool TerminalPlatform::ReserveSoundQueue(std::size_t bytes) {
  sound_queue_.reset(new (std::nothrow) char[bytes]);
  return sound_queue_ != nullptr;
}

Error TerminalPlatform::PrinterOpen() {
  // Opening may wait for a print scheduler: the user sees the screen first.
  Present();
  Error error = Error::kNone;
  if (printer_) {
    error = printer_->Open();
  } else {
    // A device that did not open is not kept: the next printing chooses again.
    OpenedPrinter opened = OpenPrinter(ChoosePrinter(std::getenv("TAVO_LPT1")), kPrinterDeadlineMs, &ProgramEnding);
    printer_ = std::move(opened.device);
    error = opened.error;
    // The device kept is kept for the run: the forced end may ask it.
    if (printer_) {
      const LptDevice::ForcedClose forced = printer_->ForcedCloseFds();
      terminal::SetForcedClose(forced.request_fd, forced.done_fd);
    }
  }
  // An opening given up for an ending is no failure to report.
  EndIfEnding();
  return error;
}

Error TerminalPlatform::PrinterWrite(uint8_t byte) {
  // The write may block: the user sees the screen as it stands first.
  Present();
  printing_whole_ = false;
  const Error error = printer_->Write(byte);
  EndIfEnding();
  return error;
}

void TerminalPlatform::PrinterClose() {
  if (printer_) printer_->Close();
}

// A spooler ends a print job that has been idle long enough.
void TerminalPlatform::AttendPrinter() {
  if (printer_) printer_->Attend();
}

void TerminalPlatform::ExitProcess(int code) {
  if (screen_fd_ >= 0) {
    // The last frame is drawn, at the size that stands now.
    HandleRepaint();
    if (repaint_pacing_.TakePending()) UpdateSize();
    Present();
    terminal::SetLeaveBytes(renderer_.Leave(cursor_row_, cursor_column_));
  }
  // The key that ended the program may still be down, its release on the way.
  key_input_.Deliver(NowMs(), nullptr, keys_);
  NoteRoundTrip();
  // An answer decoded just now leaves nothing to wait for.
  if (!ProbeAwaited(key_input_.probe_state())) terminal::NoteQuestionOut(false);
  terminal::FenceKeyboardMode(key_input_.held_make_code(), key_input_.undecoded());
  PrinterClose();
  // An ending signal that cut the close short: what it gave up is settled
  // within the ending's time.
  if (printer_ && terminal::PendingEnding() != 0) printer_->CloseAtEnding(true);
  CloseDown();
  std::exit(code);
}

void TerminalPlatform::CloseDown() {
  PrinterClose();
  terminal::RestoreTerminal();
}

// An ending signal ends the program here, on its own thread, through the
// same close-down as every other ending, and then by the signal. A print
// job is handed over only when the program had got to a wait since its
// last byte: a report cut short is cancelled rather than printed.
void TerminalPlatform::EndIfEnding() {
  const int signal_number = terminal::PendingEnding();
  if (signal_number == 0) return;
  if (printer_) printer_->CloseAtEnding(printing_whole_);
  CloseDown();
  terminal::EndBySignal(signal_number);
}

// Only the cursor's place changes what the leave bytes are.
void TerminalPlatform::HandOverLeaveBytes() {
  if (leave_row_ == cursor_row_ && leave_column_ == cursor_column_) return;
  leave_row_ = cursor_row_;
  leave_column_ = cursor_column_;
  terminal::SetLeaveBytes(renderer_.LeaveSequence(cursor_row_, cursor_column_));
}

int64_t TerminalPlatform::NowMs() const { return MonotonicMs() - epoch_ms_; }

// A resize or a continue asks for a repaint at the terminal's size, paced
// through a storm of them.
void TerminalPlatform::HandleRepaint() {
  if (terminal::TakeRepaintRequest()) repaint_pacing_.Asked();
  if (repaint_pacing_.TakeDue(NowMs())) UpdateSize();
}

void TerminalPlatform::UpdateSize() {
  winsize size{};
  if (::ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    leave_row_ = -1;  // the leave bytes keep the cursor inside the new size
    renderer_.Resize(size.ws_row, size.ws_col);
  } else {
    renderer_.Invalidate();
  }
}

FrameInput TerminalPlatform::Frame() const {
  return FrameInput{video_.bytes().first<kVideoPageBytes>(),
                    cursor_row_,
                    cursor_column_,
                    cursor_shape_,
                    BlinkVisible(),
                    &video_.changes()};
}

bool TerminalPlatform::BlinkVisible() const { return BlinkPhase(NowMs(), ticks_.anchor_tick()) % 2 == 0; }

}  // namespace tavo
