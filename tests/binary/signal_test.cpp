// The built program under signals, in a pseudo-terminal: endings while the
// terminal takes no output, stops and continues in quick succession, a
// hang-up in the middle of a printing, and a storm of resizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "pc/monotonic_clock.h"
#include "support/binary_support.h"
#include "support/case_name.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using pty::Session;
using pty::SpawnOptions;
using namespace std::chrono_literals;
using Clock = tavo::MonotonicClock;
using binary::CountOf;
using binary::EndsWithoutReading;
using binary::ExpectCleanExit;
using binary::kEndingBound;
using binary::kEsc;
using binary::MenuShown;
using binary::ReadProc;
using binary::StartToMenu;
using binary::State;
using binary::StopAsTheShellSeesIt;

// An ending by SIGQUIT leaves no core file behind.
void NoCoreFiles() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// Whether the process waits inside write().
bool InWrite(pid_t pid) {
  const std::string call = ReadProc(pid, "syscall");
  return call.rfind(std::to_string(SYS_write) + " ", 0) == 0;
}

bool RawNow(const Session& s) { return (s.ModesNow().c_lflag & (ICANON | ECHO)) == 0; }

void ExpectModesBack(const Session& s) {
  const termios after = s.ModesNow();
  EXPECT_TRUE(pty::SameModes(after, s.ModesBefore()))
      << "before: " << pty::DescribeModes(s.ModesBefore()) << "\nafter:  " << pty::DescribeModes(after);
}

// ---------------------------------------------------------------------------
// Ending while nobody reads the terminal

struct StallCase {
  const char* name;
  int signal_number;
};
std::string Name(const StallCase& c) { return c.name; }
void PrintTo(const StallCase& c, std::ostream* out) { *out << Name(c); }

class BinaryStalledTerminal : public testing::TestWithParam<StallCase> {};

// Resizes make the program repaint the whole screen, over and over, into a
// terminal that is not read, until it waits inside write(); the signal then
// must end it within the bound with the terminal's modes back, although the
// leave bytes can no longer be written. A hang-up is the case of an ssh link
// that drops while output is queued.
TEST_P(BinaryStalledTerminal, EndingSignalStillEndsAndRestoresTheModes) {
  NoCoreFiles();
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  const auto deadline = Clock::now() + pty::kScreenTimeout;
  for (int i = 0; !InWrite(s.pid()) && Clock::now() < deadline; ++i) {
    s.Resize(i % 2 == 0 ? 26 : 25, 80);
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(InWrite(s.pid())) << "the terminal's output never filled up";
  s.Signal(GetParam().signal_number);
  EXPECT_TRUE(EndsWithoutReading(s.pid(), kEndingBound)) << "still running, state " << State(s.pid());
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, GetParam().signal_number) << pty::Describe(*status);
  ExpectModesBack(s);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryStalledTerminal,
                         testing::Values(StallCase{"Sigterm", SIGTERM}, StallCase{"Sigint", SIGINT},
                                         StallCase{"Sigquit", SIGQUIT}, StallCase{"Sigpipe", SIGPIPE},
                                         StallCase{"Sighup", SIGHUP}),
                         CaseName<StallCase>);

// ---------------------------------------------------------------------------
// Stop and continue

// Waits until the program is stopped or has run on for a while.
char Settle(Session& s) {
  for (int i = 0; i < 10; ++i) {
    s.Pump(50ms);
    if (State(s.program_pid()) == 'T') return 'T';
  }
  return State(s.program_pid());
}

TEST(BinaryStopContinue, StopHandsTheTerminalBackAndContinueTakesItAgain) {
  SpawnOptions options;
  options.foreground_job = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  ASSERT_NE(s.program_pid(), s.pid()) << "the program runs as a job of its own";
  ASSERT_TRUE(StopAsTheShellSeesIt(s));
  ExpectModesBack(s);
  EXPECT_TRUE(s.WaitFor([&] { return s.CursorVisible(); })) << "the leave bytes show the cursor";
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return State(s.program_pid()) != 'T' && RawNow(s) && !s.CursorVisible(); }));
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  s.Send(kEsc);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
  ExpectModesBack(s);
}

// The last signal wins: after a storm of stops each followed at once by a
// continue, the program runs, with the terminal raw, every time. Should it
// be stopped, the terminal must at least be the shell's again, with echo.
TEST(BinaryStopContinue, QuickPairsLeaveItRunningAfterTheLastContinue) {
  SpawnOptions options;
  options.foreground_job = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  const pid_t program = s.program_pid();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int pair = 0; pair < 50; ++pair) {
      ::kill(program, SIGTSTP);
      ::kill(program, SIGCONT);
    }
    if (Settle(s) == 'T') {
      ADD_FAILURE() << "stopped after the last continue";
      EXPECT_FALSE(RawNow(s)) << "stopped with the terminal raw";
      ExpectModesBack(s);
      ::kill(program, SIGCONT);
    }
    ASSERT_TRUE(s.WaitFor([&] { return State(program) != 'T' && RawNow(s); })) << "state " << State(program);
  }
  s.Send(kEsc);
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
  ExpectModesBack(s);
}

// Stops and continues that land while the program ends: the ending hands the
// terminal back once and for all, so no continue may take it raw again after
// the program has gone.
TEST(BinaryStopContinue, PairsDuringTheEndingLeaveTheModesBack) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    SpawnOptions options;
    options.foreground_job = true;
    Session s(options);
    ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
    const pid_t program = s.program_pid();
    s.Send(kEsc);
    for (int pair = 0; pair < 200; ++pair) {
      if (::kill(program, SIGTSTP) != 0) break;
      ::kill(program, SIGCONT);
    }
    // A stop handled after the last continue stops it again, as a stop
    // typed at any time would; then the terminal must be the shell's, and
    // the user's "fg" lets the program finish.
    std::optional<pty::ExitStatus> status;
    for (int tries = 0; tries < 20 && !status; ++tries) {
      if (Settle(s) == 'T') {
        EXPECT_FALSE(RawNow(s)) << "stopped with the terminal raw";
        ::kill(program, SIGCONT);
      }
      status = s.WaitExit(500ms);
    }
    ASSERT_TRUE(status.has_value()) << "state " << State(program) << "\n" << s.ScreenDump();
    ExpectModesBack(s);
  }
}

// ---------------------------------------------------------------------------
// A hang-up closes down like every other ending

// A serial line standing for the printer, in the modes a fresh terminal
// line has; the test keeps both sides, so the modes outlive the program.
class SerialLine {
 public:
  SerialLine() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &before_);
    path_ = ::ttyname(slave_);
  }
  ~SerialLine() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  // Holds the line's output, as a printer's XOFF does: writes wait.
  void Stall() { ::tcflow(slave_, TCOOFF); }
  // Takes what the program printed, so that it never waits for room.
  void Drain() {
    char bytes[4096];
    while (::read(master_, bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  std::string path_;
};

// From the menu to the printing of a report on the line.
void PrintOn(Session& s, SerialLine& printer, bool drain) {
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  ASSERT_NO_FATAL_FAILURE(binary::Calculate(s, "1500", "2"));
  s.Send("3");
  ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
  if (!drain) printer.Stall();
  s.Send("x");
  ASSERT_TRUE(s.WaitFor([&] {
    if (drain) printer.Drain();
    return drain ? s.Text(20, 30, 18) == "Stampa in corso..." : s.Text(20, 1, 3) == "███" && InWrite(s.pid());
  })) << s.ScreenDump();
  ASSERT_FALSE(pty::SameModes(printer.ModesNow(), printer.ModesBefore())) << "the printer line runs raw";
}

void ExpectHungUpWithTheLineBack(Session& s, const SerialLine& printer) {
  s.Signal(SIGHUP);
  EXPECT_TRUE(EndsWithoutReading(s.pid(), kEndingBound)) << "still running, state " << State(s.pid());
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_EQ(status->signal, SIGHUP) << pty::Describe(*status);
  EXPECT_TRUE(pty::SameModes(printer.ModesNow(), printer.ModesBefore()))
      << "before: " << pty::DescribeModes(printer.ModesBefore())
      << "\nafter:  " << pty::DescribeModes(printer.ModesNow());
  ExpectModesBack(s);
  EXPECT_TRUE(s.CursorVisible());
}

struct LineCase {
  const char* name;
  bool drained;  // the line takes what is printed; else XOFF holds it
};
std::string Name(const LineCase& c) { return c.name; }
void PrintTo(const LineCase& c, std::ostream* out) { *out << Name(c); }

class BinaryHangUp : public testing::TestWithParam<LineCase> {};

// A held line keeps the program inside write() for the byte's 20-second
// deadline; a hang-up must not wait for it.
TEST_P(BinaryHangUp, EndsAtOnceAndGivesThePrinterLineItsModesBack) {
  SerialLine printer;
  ASSERT_TRUE(printer.ok());
  SpawnOptions options;
  options.environment = {{"TAVO_LPT1", printer.path()}};
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(PrintOn(s, printer, GetParam().drained));
  ExpectHungUpWithTheLineBack(s, printer);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryHangUp,
                         testing::Values(LineCase{"WhilePrinting", true}, LineCase{"WhileTheLineIsHeld", false}),
                         CaseName<LineCase>);

// ---------------------------------------------------------------------------
// A storm of resizes

// Every repaint of the whole screen begins by clearing it, the notice of a
// terminal too small for the screen as well.
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kNoticeText = "Finestra troppo piccola";
constexpr auto kQuietSpell = 200ms;
constexpr double kRepaintIntervalMs = 16;
constexpr auto kBetweenResizes = 3ms;

// Reads until nothing has come for a while.
void PumpUntilQuiet(Session& s) {
  for (std::size_t size = std::string::npos; size != s.TerminalBytes().size();) {
    size = s.TerminalBytes().size();
    s.Pump(kQuietSpell);
  }
}

bool WaitUntilStopped(const Session& s) {
  const auto deadline = Clock::now() + pty::kScreenTimeout;
  while (State(s.program_pid()) != 'T') {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// While resizes keep coming the whole screen is repainted at most once an
// interval, and after the last once more, for the size it left. Sizes the
// notice answers and sizes the screen fits come in turn, so each frame shows
// which kind of size it was drawn for. The last size is then set while the
// program is stopped, so that all it writes from there on comes after it.
TEST(BinaryResizeStorm, RepaintsAtMostOnceAnIntervalThenOnceForTheLastSize) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  PumpUntilQuiet(s);
  const std::size_t storm_begins = s.TerminalBytes().size();
  const auto started = Clock::now();
  for (int i = 0; i < 40; ++i) {
    if (i % 2 == 0) {
      s.Resize(20, 60);
    } else {
      s.Resize(30, 100);
    }
    // Reading meanwhile, so that no frame waits for room in the terminal.
    for (const auto next = Clock::now() + kBetweenResizes; Clock::now() < next;) s.Pump(1ms);
  }
  const double storm_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  PumpUntilQuiet(s);
  const std::string storm = s.TerminalBytes().substr(storm_begins);
  const std::size_t repaints = CountOf(storm, kClearScreen);
  EXPECT_GE(repaints, 1u);
  // One at once, one an interval after it, and the last after the storm.
  EXPECT_LE(repaints, static_cast<std::size_t>(storm_ms / kRepaintIntervalMs) + 2)
      << repaints << " repaints in a storm of " << storm_ms << " ms";
  const std::size_t last_notice = storm.rfind(kNoticeText);
  EXPECT_TRUE(last_notice == std::string::npos || last_notice < storm.rfind(kClearScreen))
      << "the storm ended on a size that fits the screen";
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();

  s.Signal(SIGSTOP);
  ASSERT_TRUE(WaitUntilStopped(s)) << "state " << State(s.program_pid());
  s.Resize(20, 60);
  PumpUntilQuiet(s);
  const std::size_t last_size_set = s.TerminalBytes().size();
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return s.TerminalBytes().find(kNoticeText, last_size_set) != std::string::npos; }))
      << s.ScreenDump();
  PumpUntilQuiet(s);
  const std::string after = s.TerminalBytes().substr(last_size_set);
  EXPECT_EQ(CountOf(after, kClearScreen), 1u) << "one repaint for the last size, and none for one that is gone";

  s.Resize(25, 80);
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
}

}  // namespace
}  // namespace tavo
