/*
 * Runs a program on a pseudo-terminal and plays the terminal at the other end. Start() opens the
 * pty, sets up a libvterm screen and forks the child; there is no background thread, so output is
 * read when the test calls Pump(), directly or through the waiting functions. Feed() adds what was
 * read to the transcript, answers keyboard queries and gives the emulator what updates_ lets
 * through, and Cell() and the text functions read the resulting screen. Replies leave through
 * Answer(), at once or by way of delayed_answers_. PtyDevice is a separate raw pty that collects
 * the bytes written to it.
 */
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "pc/monotonic_clock.h"
#include "support/vga_palette.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace tavo::pty {
namespace {

using Clock = tavo::MonotonicClock;

// Slices in which a wait looks at the predicate again even when nothing
// arrives, so that predicates on other sources (a device) are seen too.
constexpr std::chrono::milliseconds kSlice = 20ms;

// Encodes one code point from a screen cell. U+2588 takes the three-byte branch and becomes E2 96
// 88.
void AppendUtf8(std::string& out, uint32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// Gives the PC colour number, or -1 for the terminal's default and for a colour outside the
// palette. The default is tested first because such a colour also carries an index or RGB value.
// An RGB colour has to equal a palette entry in all three parts.
int PcColor(VTermColor color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    return color.indexed.idx < kAnsiOfPc.size() ? kAnsiOfPc[color.indexed.idx] : -1;
  }
  for (std::size_t pc = 0; pc < kVgaRgb.size(); ++pc) {
    const Rgb& rgb = kVgaRgb[pc];
    if (color.rgb.red == rgb.red && color.rgb.green == rgb.green && color.rgb.blue == rgb.blue) {
      return static_cast<int>(pc);
    }
  }
  return -1;
}

// The colour is taken by value because the conversion rewrites it in place. Red AA, green 55, blue
// 00 gives 0xAA5500.
uint32_t Rgb24(const VTermScreen* screen, VTermColor color) {
  vterm_screen_convert_color_to_rgb(screen, &color);
  return static_cast<uint32_t>(color.rgb.red) << 16 | static_cast<uint32_t>(color.rgb.green) << 8 | color.rgb.blue;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
void SetCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The -1 lets a descriptor be closed twice without harm; the number could by then belong to
// another file.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The master does not block, so a full buffer shows as EAGAIN: wait up to 100 ms for room and try
// again. Any other error drops the rest without a report, as when the other side has gone.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 100);
      continue;
    }
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads what is there now; false when the other side has gone for good.
bool ReadAvailable(int fd, const std::function<void(const char*, std::size_t)>& sink) {
  char bytes[4096];
  // Needs a non-blocking descriptor, because EAGAIN is what ends the loop while the other side is
  // open. The sink may be called several times in one go.
  for (;;) {
    const ssize_t count = ::read(fd, bytes, sizeof bytes);
    if (count > 0) {
      sink(bytes, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO from a master whose slave is closed
  }
}

// The environment of the child, "NAME=value" strings.
std::vector<std::string> ChildEnvironment(const SpawnOptions& options) {
  // The map keeps one value for each name. The options are applied last, so they win over both the
  // inherited values and the TERM set here.
  std::map<std::string, std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    entries[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  // Inherited values would make results depend on the shell that started the tests; a test that
  // wants one of these passes it in the options.
  for (const char* name : {"NO87", "TAVO_LPT1", "COLORTERM", "COLUMNS", "LINES"}) entries.erase(name);
  entries["TERM"] = "xterm-256color";
  for (const auto& [name, value] : options.environment) {
    if (value) {
      entries[name] = *value;
    } else {
      entries.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : entries) result.push_back(name + "=" + value);
  return result;
}

// A file holding the bytes, already unlinked, positioned at its start.
int StdinFile(const std::string& bytes) {
  // A file needs no one to feed it while the child reads, whatever its size. Being unlinked, it
  // vanishes with its last descriptor. The seek back matters because the child's copy shares this
  // descriptor's offset.
  char path[] = "/tmp/tavo-stdin-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return -1;
  ::unlink(path);
  WriteAll(fd, bytes);
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

std::string Describe(const ExitStatus& status) {
  if (status.exited) return "exit code " + std::to_string(status.code);
  return "signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) + ")";
}

// Compares field by field, since memcmp over the whole struct would take in padding and members
// that do not matter here.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeModes(const termios& modes) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o VMIN=%d VTIME=%d",
                static_cast<unsigned>(modes.c_iflag), static_cast<unsigned>(modes.c_oflag),
                static_cast<unsigned>(modes.c_cflag), static_cast<unsigned>(modes.c_lflag), modes.c_cc[VMIN],
                modes.c_cc[VTIME]);
  return text;
}

// Nothing runs yet. The size is copied out of the options because Resize() changes it later.
Session::Session(SpawnOptions options) : options_(std::move(options)) {
  if (options_.binary.empty()) options_.binary = TAVO_BINARY;
  rows_ = options_.rows;
  columns_ = options_.columns;
}

// SIGKILL cannot be caught, so the blocking Reap() comes to an end. vt_ is null when Start() did
// not get as far as making it.
Session::~Session() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  CloseFd(stdout_read_);
  CloseFd(master_);
  CloseFd(slave_);
  if (vt_ != nullptr) vterm_free(vt_);
}

namespace {

// In the child, after the terminal is set up: starts the program in a new
// process group, makes that the terminal's foreground group, waits for it
// and ends the same way. Only async-signal-safe calls: this runs after fork.
[[noreturn]] void RunForegroundJob(char* const argv[], char* const envp[]) {
  // Plays the part of a job-control shell: pid_ in the harness is this waiting process, while the
  // program is its child.
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    // A background group that sets the foreground group gets SIGTTOU.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(STDERR_FILENO, ::getpid());
    ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  // The parent repeats the child's setpgid, so the group exists whichever of the two runs first.
  if (job < 0) ::_exit(127);
  ::setpgid(job, job);
  int raw = 0;
  while (::waitpid(job, &raw, 0) < 0) {
    if (errno != EINTR) ::_exit(127);
  }
  if (WIFEXITED(raw)) ::_exit(WEXITSTATUS(raw));
  // Raising the same signal with its default action gives the harness the status that the job had.
  // The exit code after it is the shell's convention, 137 for signal 9, in case the signal did not
  // end this process.
  const int signal_number = WTERMSIG(raw);
  ::signal(signal_number, SIG_DFL);
  ::kill(::getpid(), signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

// The pty has its size before the fork, so the program's first question about it gets the right
// answer. On failure error_ says which step went wrong, and whatever the members hold by then is
// left to the destructor.
bool Session::Start() {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The parent keeps slave_ open as well. The terminal and its modes thus outlast the child, and
  // the master reports no hang-up when the child ends; Reap() has to find that out.
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    error_ = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  SetCloseOnExec(master_);
  SetCloseOnExec(slave_);
  // Not done for the slave: its flags are shared with the child, which would find its own input
  // non-blocking.
  SetNonBlocking(master_);
  ::tcgetattr(slave_, &modes_before_);

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  // Replies such as cursor reports reach OnOutput() from within vterm_input_write, that is, in the
  // middle of Feed().
  vterm_output_set_callback(vt_, &Session::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer and not a copy, so the struct has to outlive the screen. It serves
  // every session, as each passes its own this.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &Session::OnTermProp;
    c.bell = &Session::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);

  int stdin_fd = slave_;
  // Kept apart from stdin_fd, which may be the slave; CloseFd(stdin_file) must not close that.
  int stdin_file = -1;
  if (options_.stdin_bytes) {
    stdin_file = StdinFile(*options_.stdin_bytes);
    if (stdin_file < 0) {
      error_ = std::string("stdin file: ") + std::strerror(errno);
      return false;
    }
    stdin_fd = stdin_file;
  }
  int stdout_fd = slave_;
  int out_pipe[2] = {-1, -1};
  if (options_.stdout_to_pipe) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
      error_ = std::string("pipe: ") + std::strerror(errno);
      CloseFd(stdin_file);
      return false;
    }
    stdout_fd = out_pipe[1];
  }

  // Everything the child needs is made before the fork.
  const std::vector<std::string> environment = ChildEnvironment(options_);
  // Allocating after the fork could hang on a lock that another thread held. The pointers borrow
  // from environment and arguments, which must stay unchanged until the fork.
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<std::string> arguments = {options_.binary};
  arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    CloseFd(stdin_file);
    CloseFd(out_pipe[0]);
    CloseFd(out_pipe[1]);
    return false;
  }
  if (pid_ == 0) {
    // The child: a session of its own with the slave as its controlling
    // terminal, default signal handling, and only fds 0-2.
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(stdin_fd, STDIN_FILENO);
    ::dup2(stdout_fd, STDOUT_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    ::close_range(3, ~0U, 0);
    // A signal mask and ignored signals survive execve, so whatever the test runner blocked or
    // ignored would carry over to the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    if (options_.foreground_job) RunForegroundJob(argv.data(), envp.data());
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  CloseFd(stdin_file);
  if (options_.stdout_to_pipe) {
    // While the parent held the write end, the read end could not report end of file.
    CloseFd(out_pipe[1]);
    stdout_read_ = out_pipe[0];
    SetNonBlocking(stdout_read_);
  }
  return true;
}

// A key typed while an answer is half sent comes after the rest of it.
void Session::Send(std::string_view bytes) {
  // The front entry has continues set when the bytes ahead of it in the same answer have already
  // gone out. An answer that has not begun does not hold a key back.
  if (delayed_answers_.empty() || !delayed_answers_.front().continues) {
    WriteAll(master_, bytes);
    return;
  }
  // Queues the key behind the last byte of the half-sent answer and gives it the same due time.
  // With three bytes left of that answer and another answer after them, end becomes 3.
  std::size_t end = 1;
  while (end < delayed_answers_.size() && delayed_answers_[end].continues) ++end;
  const auto at = delayed_answers_[end - 1].at;
  delayed_answers_.insert(delayed_answers_.begin() + static_cast<std::ptrdiff_t>(end), Delayed{at, std::string(bytes)});
}

void Session::Signal(int signal_number) {
  if (running()) ::kill(program_pid(), signal_number);
}

// Signals have to reach the program and not the process that waits for it. Until the job has taken
// the terminal, the foreground group is still that of pid_.
pid_t Session::program_pid() const {
  if (!options_.foreground_job) return pid_;
  // The job is the terminal's foreground process group, led by the program.
  const pid_t group = ::tcgetpgrp(master_);
  return group > 0 ? group : pid_;
}

// The kernel sends SIGWINCH itself when the size changes, and Signal() sends one in any case, so
// the program may get two. What it draws in response is read at the next Pump(), when the emulator
// already has the new size.
void Session::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  Signal(SIGWINCH);
}

// The transcript comes first because AnswerKeyboardQueries() scans it. It holds every byte as it
// arrived, while the screen can lag behind it by what updates_ holds back.
void Session::Feed(const char* bytes, std::size_t length) {
  transcript_.append(bytes, length);
  AnswerKeyboardQueries();
  const std::string shown = updates_.Arrive(std::string_view(bytes, length));
  vterm_input_write(vt_, shown.data(), shown.size());
}

void Session::ShowHeld() {
  const std::string held = updates_.Release();
  vterm_input_write(vt_, held.data(), held.size());
}

// Follows the kitty keyboard sequences in what the program wrote: pushes
// (CSI > flags u), pops (CSI < u) and queries (CSI ? u), which a kitty
// terminal answers with the flags in force before anything that follows;
// answers the device attributes (CSI c) when the options give the answer.
void Session::AnswerKeyboardQueries() {
  // keyboard_scanned_ marks how far the transcript has been examined, so a sequence is not handled
  // twice.
  for (;;) {
    const std::size_t start = transcript_.find("\x1b[", keyboard_scanned_);
    if (start == std::string::npos) {
      keyboard_scanned_ = transcript_.size();
      return;
    }
    // A CSI sequence ends at its first byte from 0x40 to 0x7E; the parameters in front of it lie
    // below that range.
    std::size_t end = start + 2;
    while (end < transcript_.size() && (transcript_[end] < 0x40 || transcript_[end] > 0x7E)) ++end;
    if (end >= transcript_.size()) {
      keyboard_scanned_ = start;  // the rest of the sequence is still on its way
      return;
    }
    keyboard_scanned_ = end + 1;
    const std::string body = transcript_.substr(start + 2, end - start - 2);
    // CSI c and CSI 0 c ask the same question, while CSI > c has the body ">" and passes by.
    // AnswersAttributes() stands last because it records an answer as given.
    if (transcript_[end] == 'c' && (body.empty() || body == "0") && options_.attributes_answer && AnswersAttributes()) {
      Answer(*options_.attributes_answer);
      continue;
    }
    if (transcript_[end] != 'u' || body.empty()) continue;
    // CSI > 5 u has the body ">5": it pushes 5 and logs "+5".
    if (body[0] == '>') {
      keyboard_flags_.push_back(std::atoi(body.c_str() + 1));
      keyboard_log_ += "+" + body.substr(1);
    } else if (body == "<") {
      // The sleep holds up the whole session. The before_pop bytes go out while the old flags are
      // still in force, like keys typed just before the program's pop took effect. A pop with
      // nothing pushed is logged but removes nothing.
      std::this_thread::sleep_for(options_.pop_delay);
      WriteAll(master_, options_.before_pop);
      if (!keyboard_flags_.empty()) keyboard_flags_.pop_back();
      keyboard_log_ += "-";
    } else if (body == "?" && options_.answers == SpawnOptions::Answers::KittyKeyboard) {
      Answer("\x1b[?" + std::to_string(KeyboardFlags()) + "u");
    }
  }
}

// Writes the reply at once when there is no delay, no gap and nothing queued. Behind a queued
// entry it must queue too, or replies would overtake each other. With a gap each byte becomes an
// entry of its own, and those after the first are marked as continuing for Send().
void Session::Answer(std::string_view bytes) {
  // Worked out before start_answered_ is set, so the first attributes answer itself still gets
  // answer_delay.
  const bool later = start_answered_ && options_.later_answer_delay;
  if (bytes.starts_with("\x1b[?") && bytes.ends_with('c')) start_answered_ = true;
  const auto delay = later ? *options_.later_answer_delay : options_.answer_delay;
  const auto gap = options_.answer_byte_gap;
  if (delay == 0ms && gap == 0ms && delayed_answers_.empty()) {
    WriteAll(master_, bytes);
    return;
  }
  auto at = Clock::now() + delay;
  // Keeps due times from going backwards: with a gap of 5 ms and the last entry due at 20, a reply
  // ready at 10 waits until 25.
  if (!delayed_answers_.empty()) at = std::max(at, delayed_answers_.back().at + gap);
  if (gap == 0ms) {
    delayed_answers_.push_back(Delayed{at, std::string(bytes)});
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i, at += gap) {
    delayed_answers_.push_back(Delayed{at, std::string(1, bytes[i]), i > 0});
  }
}

// Due times do not decrease along the queue, so the first entry that is not due ends the search.
// The result tells Pump() how long it may sleep; nullopt means nothing is queued.
std::optional<std::chrono::milliseconds> Session::SendDueAnswers() {
  const auto now = Clock::now();
  std::size_t sent = 0;
  while (sent < delayed_answers_.size() && delayed_answers_[sent].at <= now) {
    WriteAll(master_, delayed_answers_[sent].bytes);
    ++sent;
  }
  delayed_answers_.erase(delayed_answers_.begin(), delayed_answers_.begin() + static_cast<std::ptrdiff_t>(sent));
  if (delayed_answers_.empty()) return std::nullopt;
  // Rounded up: 0.4 ms cut down to 0 would make poll return at once, again and again.
  return std::chrono::ceil<std::chrono::milliseconds>(delayed_answers_.front().at - now);
}

// Whether the device attributes question is answered now; notes that it is.
bool Session::AnswersAttributes() {
  // Both sources of an attributes answer, the options and the emulator, ask here, so
  // silent_after_start lets one answer through between them.
  if (options_.answers == SpawnOptions::Answers::None) return false;
  if (options_.silent_after_start && attributes_answered_) return false;
  attributes_answered_ = true;
  return true;
}

// Returns at the first output or at the deadline, so callers waiting for a condition call it
// repeatedly. A timeout of 0 still makes one full pass, which the waiting functions use to collect
// last bytes.
void Session::Pump(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stdout_read_, POLLIN, 0}};
    const int count = stdout_read_ >= 0 ? 2 : 1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A queued answer may fall due before the deadline; poll then wakes early and the next turn of
    // the loop sends it.
    if (const auto answer_due = SendDueAnswers()) left = std::min(left, *answer_due);
    const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::max<int64_t>(left.count(), 0)));
    bool got = false;
    if (ready > 0) {
      // A hang-up counts as readable, since bytes may still be buffered behind it.
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ReadAvailable(master_, [&](const char* bytes, std::size_t length) {
          Feed(bytes, length);
          got = true;
        });
      }
      if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const bool open = ReadAvailable(stdout_read_, [&](const char* bytes, std::size_t length) {
          stdout_bytes_.append(bytes, length);
          got = true;
        });
        // A pipe at its end would make each poll return at once. With stdout_read_ at -1 the next
        // turn polls the master alone.
        if (!open) CloseFd(stdout_read_);
      }
    }
    Reap(false);
    // A program that has gone sends no update's end: show what it left.
    if (!running()) ShowHeld();
    if (got || Clock::now() >= deadline) return;
    if (ready < 0 && errno != EINTR) return;
  }
}

// Pump() comes back as soon as something arrives, so it is called until the whole time has passed.
void Session::PumpFor(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    Pump(std::chrono::ceil<std::chrono::milliseconds>(end - now));
  }
}

bool Session::WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested ahead of the deadline, so a condition that already holds succeeds even with a timeout
    // of 0.
    if (predicate()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    if (!running()) {
      // Gone: take what is still buffered, then decide.
      Pump(0ms);
      return predicate();
    }
    Pump(std::min(kSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
  }
}

bool Session::WaitForText(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return WaitFor([&] { return RowText(row).find(text) != std::string::npos; }, timeout);
}

bool Session::WaitForTextAt(int row, int column, std::string_view text, std::chrono::milliseconds timeout) {
  // rfind from position 0 asks whether the text begins there. The length runs to the right edge:
  // column 71 of 80 leaves 10 cells.
  return WaitFor([&] { return Text(row, column, columns_ - column + 1).rfind(text, 0) == 0; }, timeout);
}

// nullopt means that the program was still running at the deadline; it is not killed here.
std::optional<ExitStatus> Session::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running() && Clock::now() < deadline) Pump(kSlice);
  if (running()) return std::nullopt;
  // The last bytes may still be on their way through the terminal.
  Pump(0ms);
  return status_;
}

// A child can be waited for once, so a status already taken ends the call. Without block, waitpid
// gives 0 for a child that still runs, and status_ stays empty.
void Session::Reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int raw = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return;
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  status_ = status;
}

// Rows and columns count from 1, and length counts cells, not bytes. A row off the screen gives
// "", and cells past the right edge are left out.
std::string Session::Text(int row, int column, int length) const {
  std::string text;
  if (row < 1 || row > rows_) return text;
  for (int col = column; col < column + length && col <= columns_; ++col) {
    const CellLook look = Cell(row, col);
    // A blank in its own colour looks like, and stands for, a full block.
    const bool solid = look.text == " " && look.foreground >= 0 && look.foreground == look.background;
    text += solid ? "\u2588" : look.text;
  }
  return text;
}

std::string Session::RowText(int row) const { return Text(row, 1, columns_); }

// A position off the screen gives a blank with the default colours of CellLook, so callers need
// not check the range.
CellLook Session::Cell(int row, int column) const {
  CellLook look;
  look.text = " ";
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return look;
  VTermScreenCell cell{};
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0) return look;
  // A first character of 0 is an empty cell and keeps the blank set above. Further entries are
  // combining marks on the first.
  if (cell.chars[0] != 0) {
    look.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(look.text, cell.chars[i]);
  }
  look.foreground = PcColor(cell.fg, true);
  look.background = PcColor(cell.bg, false);
  look.foreground_rgb = Rgb24(screen_, cell.fg);
  look.background_rgb = Rgb24(screen_, cell.bg);
  // Reverse video swaps the two RGB values; the PC colour numbers stay as the program set them.
  if (cell.attrs.reverse != 0) std::swap(look.foreground_rgb, look.background_rgb);
  return look;
}

std::string Session::ScreenDump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number + RowText(row) + "|\n";
  }
  return dump;
}

int Session::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0, the callers of this class from 1.
  return pos.row + 1;
}

int Session::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// Read through the slave that the parent keeps open, so it also works after the program has ended.
termios Session::ModesNow() const {
  termios modes{};
  ::tcgetattr(slave_, &modes);
  return modes;
}

int Session::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<Session*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->cursor_visible_ = value->boolean != 0;
  return 1;
}

int Session::OnBell(void* user) {
  ++static_cast<Session*>(user)->bells_;
  return 1;
}

// What the emulator answers (device reports) goes back as if typed.
void Session::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* session = static_cast<Session*>(user);
  if (session->options_.answers == SpawnOptions::Answers::None) return;
  const std::string_view answer(bytes, length);
  const bool attributes = answer.starts_with("\x1b[?") && answer.ends_with('c');
  // When the options give an attributes answer, AnswerKeyboardQueries() sends it and the
  // emulator's own is dropped. The order of the test keeps AnswersAttributes() from being asked a
  // second time in that case.
  if (attributes && (session->options_.attributes_answer || !session->AnswersAttributes())) return;
  session->Answer(answer);
}

// Raw mode keeps the terminal from turning a newline into CR LF or echoing, so received_ gets the
// bytes as written. The slave stays open here, so a program may open and close path() without the
// master seeing a hang-up. After a failure both descriptors are -1.
PtyDevice::PtyDevice() {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  SetCloseOnExec(master_);
  SetCloseOnExec(slave_);
  SetNonBlocking(master_);
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
  const char* name = ::ptsname(master_);
  path_ = name != nullptr ? name : "";
}

PtyDevice::~PtyDevice() {
  CloseFd(master_);
  CloseFd(slave_);
}

// Adds what has arrived since the last call and does not wait for more.
void PtyDevice::Drain() {
  if (master_ < 0) return;
  ReadAvailable(master_, [&](const char* bytes, std::size_t length) { received_.append(bytes, length); });
}

}  // namespace tavo::pty
