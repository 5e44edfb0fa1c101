// A seeded random-key soak of the built program in a pseudo-terminal:
// random keys and garbage bytes, bursts, window resizes (TIOCSWINSZ and
// SIGWINCH), stops and continues (SIGTSTP, SIGCONT, also in quick pairs).
// Whenever the program ends, and at the very end, the terminal's modes must
// be those it had before the program started; a stopped program must have
// handed the terminal back; and a program still running at the end must end
// on SIGTERM.
//
//   tavo_soak [--seconds N] [--seed S] [--binary PATH]
//
// Exits 0 when every check held, 1 with the seed and the reason otherwise.
//
// The program runs as the terminal's foreground job, in a process group of
// its own under a parent in the terminal's session, as under a shell: run as
// the session leader, it could not stop (the kernel drops SIGTSTP sent to an
// orphaned process group).
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using Clock = tavo::MonotonicClock;

struct Options {
  int seconds = 30;
  uint32_t seed = 1;
  std::string binary = TAVO_BINARY;
};

// Key texts a user would type: menu choices, digits, editing keys, function
// keys, Esc, Ctrl+C, accented letters; garbage is added by the soak itself.
const std::vector<std::string_view> kKeys = {
    "1",          "2",
    "3",          "4",
    "0",          "5",
    "9",          ".",
    "E",          "-",
    "\r",         "\x7f",
    "\x1b",
    "\x03",  // Ctrl+C
    "\x1b[A",     "\x1b[B",
    "\x1b[C",     "\x1b[D",     // arrows
    "\x1b[1;5D",  "\x1b[1;5C",  // Ctrl+Left, Ctrl+Right
    "\x1b[2~",    "\x1b[3~",
    "\x1b[H",     "\x1b[F",  // Insert, Delete, Home, End
    "\x1bOP",     "\x1b[15~",
    "\x1b[24;2~",  // F1, F5, Shift+F12
    "\xc3\xa8",   "\xe2\x96\x88",
    " ",          "a",  // è, a full block, blank, a letter
};

// An exit with code 0, or an end by Ctrl+C or Ctrl+\\ typed while the
// terminal was handed back (between a SIGTSTP and the stop), which the
// terminal turns into SIGINT or SIGQUIT.
// The job's parent passes on an end by a signal as that signal, or as the
// exit code 128 + its number when the signal cannot end the parent.
bool EndedBy(const pty::ExitStatus& status, int signal_number) {
  return status.signal == signal_number || (status.exited && status.code == 128 + signal_number);
}

bool CleanEnd(const pty::ExitStatus& status) {
  return (status.exited && status.code == 0) || EndedBy(status, SIGINT) || EndedBy(status, SIGQUIT);
}

class Soak {
 public:
  explicit Soak(const Options& options) : options_(options), random_(options.seed) {}

  // Runs until the time is up; the reason of the first failure, or "".
  std::string Run() {
    const auto end = Clock::now() + std::chrono::seconds(options_.seconds);
    if (std::string problem = StartSession(); !problem.empty()) return problem;
    while (Clock::now() < end) {
      if (std::string problem = Step(); !problem.empty()) return problem;
    }
    return Finish();
  }

  void PrintSummary() const {
    std::printf("soak seed %u: %d actions, %d sessions, %d resizes, %d stops, %d bursts, %zu bytes drawn\n",
                options_.seed, actions_, sessions_, resizes_, stops_, bursts_, drawn_bytes_);
  }

 private:
  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  std::string StartSession() {
    drawn_bytes_ += session_ ? session_->TerminalBytes().size() : 0;
    pty::SpawnOptions spawn;
    spawn.binary = options_.binary;
    spawn.foreground_job = true;
    session_ = std::make_unique<pty::Session>(spawn);
    ++sessions_;
    if (!session_->Start()) return "cannot start: " + session_->error();
    // The job leads its own process group once it has become the terminal's.
    if (!session_->WaitFor([&] { return session_->program_pid() != session_->pid(); })) {
      return "the program did not become the foreground job";
    }
    program_ = session_->program_pid();
    return "";
  }

  void SignalProgram(int signal_number) {
    if (session_->running()) ::kill(program_, signal_number);
  }
  // What a user's "fg" does for a stopped job.
  void Foreground() { SignalProgram(SIGCONT); }

  // The modes now must be those from before the program.
  std::string CheckModes(std::string_view when) const {
    const termios now = session_->ModesNow();
    if (pty::SameModes(now, session_->ModesBefore())) return "";
    return std::string(when) + ": terminal modes differ\nbefore: " + pty::DescribeModes(session_->ModesBefore()) +
           "\nnow:    " + pty::DescribeModes(now);
  }

  // After an ending: a clean exit (code 0) with the terminal handed back, then a new run.
  std::string AfterExit() {
    const auto status = session_->WaitExit();
    if (!status) return "";
    if (!CleanEnd(*status)) return "the program ended badly: " + pty::Describe(*status) + Recent();
    if (std::string problem = CheckModes("after the program ended (" + pty::Describe(*status) + ")");
        !problem.empty()) {
      const std::string& bytes = session_->TerminalBytes();
      return problem + Recent() + "\nthe screen:\n" + session_->ScreenDump() + "last bytes: " +
             Printable(std::string_view(bytes).substr(bytes.size() > 300 ? bytes.size() - 300 : 0), 2000);
    }
    return StartSession();
  }

  // The last actions, for a failure's report.
  std::string Recent() const {
    std::string text = "\nlast actions:";
    for (const std::string& action : recent_) text += " [" + action + "]";
    return text;
  }
  void Note(std::string action) {
    if (recent_.size() == 12) recent_.erase(recent_.begin());
    recent_.push_back(std::move(action));
  }
  static std::string Printable(std::string_view bytes, std::size_t most = 40) {
    std::string text;
    for (const char c : bytes) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      text += c >= 0x20 && c < 0x7F ? std::string(1, c) : std::string(hex);
    }
    return text.size() > most ? text.substr(0, most) + "..." : text;
  }
  void Send(std::string_view bytes) {
    Note("keys " + Printable(bytes));
    session_->Send(bytes);
  }

  std::string Step() {
    if (std::string problem = CheckQuickPairs(); !problem.empty()) return problem + Recent();
    ++actions_;
    const int action = Pick(100);
    if (action < 60) {
      Send(kKeys[static_cast<std::size_t>(Pick(static_cast<int>(kKeys.size())))]);
    } else if (action < 70) {
      SendGarbage();
    } else if (action < 78) {
      SendBurst();
    } else if (action < 86) {
      ResizeWindow();
    } else if (action < 92) {
      if (std::string problem = StopAndContinue(); !problem.empty()) return problem;
    } else if (action < 94) {
      QuickStopPairs();
    }
    session_->Pump(std::chrono::milliseconds(Pick(30)));
    if (!session_->running()) return AfterExit();
    return "";
  }

  void SendGarbage() {
    std::string bytes(static_cast<std::size_t>(1 + Pick(12)), '\0');
    for (char& c : bytes) c = static_cast<char>(Pick(256));
    Send(bytes);
  }

  void SendBurst() {
    ++bursts_;
    std::string bytes;
    for (int n = 20 + Pick(200); n > 0; --n)
      bytes += kKeys[static_cast<std::size_t>(Pick(static_cast<int>(kKeys.size())))];
    Send(bytes);
  }

  void ResizeWindow() {
    ++resizes_;
    // Mostly usable sizes, sometimes one too small for the screen.
    const int rows = 20 + Pick(21), columns = 70 + Pick(51);
    Note("resize " + std::to_string(rows) + "x" + std::to_string(columns));
    session_->Resize(rows, columns);
  }

  // The state letter of /proc/<pid>/stat: R, S, T (stopped), Z...
  char ProcessState() const {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
  }

  // The signal lines of /proc/<pid>/status (pending, blocked, caught) and the
  // system call the process is in, for a report.
  std::string SignalState() const {
    std::string text;
    std::ifstream status("/proc/" + std::to_string(program_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Sig", 0) == 0 || line.rfind("ShdPnd", 0) == 0) text += "\n" + line;
    }
    std::ifstream call("/proc/" + std::to_string(program_) + "/syscall");
    std::string syscall;
    std::getline(call, syscall);
    text += "\nsyscall: " + syscall;
    if (const char* debug = std::getenv("TAVO_SOAK_BACKTRACE"); debug != nullptr && *debug != '\0') {
      const std::string command = "gdb -batch -p " + std::to_string(program_) + " -ex bt 2>&1 | tail -30";
      if (FILE* out = ::popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, out) != nullptr) text += chunk;
        ::pclose(out);
      }
    }
    return text;
  }

  // Waits (generously) for the process to be stopped, or to run again.
  bool WaitState(bool stopped) {
    return session_->WaitFor([&] { return !session_->running() || (ProcessState() == 'T') == stopped; },
                             pty::kScreenTimeout);
  }

  std::string StopAndContinue() {
    ++stops_;
    Note("stop and continue");
    SignalProgram(SIGTSTP);
    if (!WaitState(true)) {
      return std::string("SIGTSTP did not stop the program (state ") + ProcessState() + ")" + SignalState() + Recent() +
             "\nthe screen:\n" + session_->ScreenDump();
    }
    if (session_->running()) {
      if (std::string problem = CheckModes("while stopped"); !problem.empty()) return problem + Recent();
    }
    Foreground();
    if (!WaitState(false)) return "SIGCONT did not continue the program";
    return "";
  }

  // Pairs sent without waiting; what is left is a running program, or a
  // stopped one with the terminal handed back, which a SIGCONT resumes.
  void QuickStopPairs() {
    Note("quick stop pairs");
    for (int n = 1 + Pick(5); n > 0; --n) {
      SignalProgram(SIGTSTP);
      SignalProgram(SIGCONT);
    }
    session_->Pump(50ms);
    pending_stop_check_ = true;
  }

  std::string CheckQuickPairs() {
    if (!pending_stop_check_ || !session_->running()) return "";
    pending_stop_check_ = false;
    if (ProcessState() != 'T') return "";
    if (std::string problem = CheckModes("stopped after quick SIGTSTP/SIGCONT pairs"); !problem.empty()) return problem;
    Foreground();
    return WaitState(false) ? "" : "SIGCONT did not continue the program";
  }

  std::string Finish() {
    if (std::string problem = CheckQuickPairs(); !problem.empty()) return problem;
    if (session_->running() && ProcessState() == 'T') Foreground();
    SignalProgram(SIGTERM);
    const auto status = session_->WaitExit();
    if (!status) return "SIGTERM did not end the program:\n" + session_->ScreenDump();
    if (!CleanEnd(*status) && !EndedBy(*status, SIGTERM)) {
      return "the program ended badly on SIGTERM: " + pty::Describe(*status);
    }
    drawn_bytes_ += session_->TerminalBytes().size();
    return CheckModes("at the end");
  }

  Options options_;
  std::mt19937 random_;
  std::unique_ptr<pty::Session> session_;
  pid_t program_ = -1;
  bool pending_stop_check_ = false;
  std::vector<std::string> recent_;
  int actions_ = 0, sessions_ = 0, resizes_ = 0, stops_ = 0, bursts_ = 0;
  std::size_t drawn_bytes_ = 0;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--seconds") options.seconds = std::atoi(argv[i + 1]);
    else if (name == "--seed") options.seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (name == "--binary") options.binary = argv[i + 1];
    else return std::nullopt;
  }
  if (argc % 2 == 0) return std::nullopt;
  return options;
}

}  // namespace
}  // namespace tavo

int main(int argc, char** argv) {
  const auto options = tavo::ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [--seconds N] [--seed S] [--binary PATH]\n", argv[0]);
    return 2;
  }
  tavo::Soak soak(*options);
  const std::string problem = soak.Run();
  soak.PrintSummary();
  if (problem.empty()) return 0;
  std::fprintf(stderr, "soak seed %u failed: %s\n", options->seed, problem.c_str());
  return 1;
}
