// tavo --check-printer, run as a user runs it: against a private scheduler
// in each of the states a destination can be in, and against devices that
// are missing, are no character device, may not be written, or take bytes.
// What it says, its exit status, and that it never makes a job.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/case_name.h"
#include "support/cupsd_fixture.h"
#include "support/pty_harness.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using cups_test::Cupsd;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The user an ordinary run becomes when the test runs as root.
constexpr uid_t kNobody = 65534;

struct CheckRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string output;
  bool running_at_until = false;  // the check still ran when the awaited text came
};

// Writes a line that says why the child could not run the program, with the
// error's text, where the test reads the program's output.
void SayWhyNot(const std::string& what) {
  const std::string line = "cannot " + what + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// Runs tavo --check-printer (binary) with the environment changed as given
// (and TAVO_LPT1 set, or unset for nullopt); unprivileged runs it as an
// ordinary user, which a test running as root is not. With until set, the
// check is ended as soon as its output holds that text.
CheckRun RunCheck(const Environment& environment, const std::optional<std::string>& lpt1, bool unprivileged = false,
                  const std::optional<std::string>& until = std::nullopt, const std::string& binary = TAVO_BINARY) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    for (const auto& [name, value] : environment) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    if (lpt1) ::setenv("TAVO_LPT1", lpt1->c_str(), 1);
    else ::unsetenv("TAVO_LPT1");
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      SayWhyNot("become the user nobody (uid 65534)");
      ::_exit(126);
    }
    ::execl(binary.c_str(), "tavo", "--check-printer", static_cast<char*>(nullptr));
    SayWhyNot("run " + binary + (unprivileged ? " as an ordinary user" : ""));
    ::_exit(127);
  }
  ::close(out[1]);
  CheckRun run;
  const auto deadline = tavo::MonotonicClock::now() + 60s;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - tavo::MonotonicClock::now());
    pollfd ready{out[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char bytes[512];
    const ssize_t count = ::read(out[0], bytes, sizeof bytes);
    if (count <= 0) break;
    run.output.append(bytes, static_cast<std::size_t>(count));
    if (until && run.output.find(*until) != std::string::npos) {
      siginfo_t info{};
      run.running_at_until =
          ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(out[0]);
  // Its output closed as it exits; it is reaped a moment later.
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 && tavo::MonotonicClock::now() < deadline) {
    ::poll(nullptr, 0, 10);
  }
  if (reaped != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return run;
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// A plain substring search, which checks neither order nor position. A trailing "\n" in the
// expected text pins the end of the line; without it, as in "(error 68", the rest of the line is
// left open.
bool Says(const CheckRun& run, const std::string& line) { return run.output.find(line) != std::string::npos; }

// ---------------------------------------------------------------------------
// CUPS

struct CupsCase {
  const char* name;
  enum Setup { Ready, Reject, Disable, StopScheduler, Default } setup;
  std::optional<std::string> lpt1;
  int status;
  std::vector<std::string> lines;  // each stands in the report
  // How CUPS_SERVER names the scheduler: its socket, a loopback port it
  // listens on, a loopback port where nothing listens, or a socket that is
  // not there.
  enum Server { Socket, Port, RefusingPort, MissingSocket } server = Socket;
};
std::string Name(const CupsCase& c) { return c.name; }
// GoogleTest prints a parameter through this; without it, a failure would show the struct as raw
// bytes.
void PrintTo(const CupsCase& c, std::ostream* out) { *out << Name(c); }

class CheckPrinterCups : public testing::TestWithParam<CupsCase> {
 protected:
  void SetUp() override {
    if (GetParam().server == CupsCase::Port) port = cupsd.ListenOnLoopback();
    if (GetParam().server == CupsCase::RefusingPort) port = cups_test::FreeLoopbackPort();
    const bool on_port = GetParam().server == CupsCase::Port || GetParam().server == CupsCase::RefusingPort;
    ASSERT_TRUE(!on_port || port != 0) << "no free loopback port";
    ASSERT_TRUE(cupsd.Start()) << cupsd.error();
    ASSERT_TRUE(cupsd.AddQueue("Ufficio")) << cupsd.error();
    ASSERT_TRUE(cupsd.AddQueue("Casa")) << cupsd.error();
  }
  // What CUPS_SERVER holds, as the check shows it.
  std::string Server() const {
    switch (GetParam().server) {
      case CupsCase::Socket: return cupsd.socket();
      case CupsCase::MissingSocket: return cupsd.directory() + "/none.sock";
      case CupsCase::Port:
      case CupsCase::RefusingPort: break;
    }
    return "127.0.0.1:" + std::to_string(port);
  }
  Environment CheckEnvironment() const {
    Environment environment = cupsd.Environment();
    environment.emplace_back("CUPS_SERVER", Server());
    return environment;
  }
  Cupsd cupsd;
  int port = 0;
};

TEST_P(CheckPrinterCups, SaysWhatTheSchedulerHasAndMakesNoJob) {
  const CupsCase& c = GetParam();
  switch (c.setup) {
    case CupsCase::Reject:
      ASSERT_TRUE(cupsd.Command({"cupsreject", "-r", "toner low", "Ufficio"})) << cupsd.error();
      break;
    case CupsCase::Disable:
      ASSERT_TRUE(cupsd.Command({"cupsdisable", "-r", "paper jam", "Ufficio"})) << cupsd.error();
      break;
    case CupsCase::StopScheduler: cupsd.Stop(); break;
    case CupsCase::Default: ASSERT_TRUE(cupsd.SetDefault("Casa")) << cupsd.error(); break;
    case CupsCase::Ready: break;
  }
  const CheckRun run = RunCheck(CheckEnvironment(), c.lpt1);
  EXPECT_EQ(run.status, c.status) << run.output;
  if (c.lpt1 != "Ufficio") {  // every value but one that names no printer asks the scheduler
    EXPECT_TRUE(Says(run, "  scheduler: " + Server() + "\n")) << run.output;
  }
  for (const std::string& line : c.lines) EXPECT_TRUE(Says(run, line)) << line << "\n" << run.output;
  if (c.setup != CupsCase::StopScheduler) {
    EXPECT_TRUE(cupsd.Jobs().empty());
  }
  EXPECT_EQ(cupsd.SpooledDocuments(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scheduler, CheckPrinterCups,
    testing::Values(
        CupsCase{"Ready",
                 CupsCase::Ready,
                 "cups:Ufficio",
                 0,
                 {"TAVO_LPT1: \"cups:Ufficio\"\n", "CUPS destination: \"Ufficio\"\n", "  found: Ufficio\n",
                  "  state: idle\n", "  accepting jobs: yes\n", "  state reasons: none\n",
                  "A report would be printed now.\n"}},
        CupsCase{"Unknown",
                 CupsCase::Ready,
                 "cups:Nessuna",
                 1,
                 {"  the scheduler has no such destination (error 68", "  the scheduler's destinations: Casa Ufficio\n",
                  "A report would not be printed now.\n"}},
        CupsCase{"Stopped",
                 CupsCase::Disable,
                 "cups:Ufficio",
                 1,
                 {"  state: stopped\n", "  accepting jobs: yes\n", "  state reasons: paused\n",
                  "  state message: paper jam\n", "  it prints again after: cupsenable Ufficio\n",
                  "A report would not be printed now.\n"}},
        CupsCase{"Rejecting",
                 CupsCase::Reject,
                 "cups:Ufficio",
                 1,
                 {"  state: idle\n", "  accepting jobs: no\n", "  state message: toner low\n",
                  "  it takes jobs again after: cupsaccept Ufficio\n", "A report would not be printed now.\n"}},
        CupsCase{"NoDefault",
                 CupsCase::Ready,
                 "cups:",
                 1,
                 {"CUPS destination: the default destination\n", "  the scheduler has no default destination",
                  "A report would not be printed now.\n"}},
        CupsCase{"Default",
                 CupsCase::Default,
                 "cups:",
                 0,
                 {"CUPS destination: the default destination\n", "  found: Casa\n",
                  "A report would be printed now.\n"}},
        CupsCase{"NoScheduler",
                 CupsCase::StopScheduler,
                 "cups:Ufficio",
                 1,
                 {"  Scheduler is not running", "A report would not be printed now.\n"}},
        CupsCase{"OnAnotherPort",
                 CupsCase::Ready,
                 "cups:Ufficio",
                 0,
                 {"  found: Ufficio\n", "A report would be printed now.\n"},
                 CupsCase::Port},
        CupsCase{"ConnectionRefused",
                 CupsCase::Ready,
                 "cups:Ufficio",
                 1,
                 {"  Scheduler is not running", "A report would not be printed now.\n"},
                 CupsCase::RefusingPort},
        CupsCase{"NoSocket",
                 CupsCase::Ready,
                 "cups:Ufficio",
                 1,
                 {"  Scheduler is not running", "A report would not be printed now.\n"},
                 CupsCase::MissingSocket},
        // Unset: the default destination, else the first parallel port, which this machine lacks.
        CupsCase{"UnsetWithoutScheduler",
                 CupsCase::StopScheduler,
                 std::nullopt,
                 1,
                 {"TAVO_LPT1: unset\n", "  Scheduler is not running", "so the printing tries next:\ndevice: /dev/lp0\n",
                  "  exists: no\n", "A report would not be printed now.\n"}},
        CupsCase{"UnsetWithADefault",
                 CupsCase::Default,
                 std::nullopt,
                 0,
                 {"TAVO_LPT1: unset\n", "  found: Casa\n", "A report would be printed now.\n"}},
        CupsCase{"NotAForm",
                 CupsCase::Ready,
                 "Ufficio",
                 1,
                 {"This names no printer. TAVO_LPT1 takes:\n", "  cups:NAME", "  /PATH",
                  "A report would not be printed now.\n"}}),
    CaseName<CupsCase>);

// A scheduler that takes the connection and never answers: the check says
// what it waits for, and for how long, before the wait, while it still runs.
TEST(CheckPrinterFrozenScheduler, SaysWhatItWaitsForBeforeItWaits) {
  Cupsd cupsd;
  ASSERT_TRUE(cupsd.Start()) << cupsd.error();
  ASSERT_TRUE(cupsd.AddQueue("Ufficio")) << cupsd.error();
  cupsd.Freeze();
  const CheckRun run = RunCheck(cupsd.Environment(), "cups:Ufficio", false, "waiting up to 20 s for its answer...\n");
  cupsd.Thaw();
  EXPECT_TRUE(run.running_at_until) << run.output;
  EXPECT_TRUE(Says(run, "CUPS destination: \"Ufficio\"\n  scheduler: " + cupsd.socket() + "\n")) << run.output;
}

// ---------------------------------------------------------------------------
// Devices

TEST(CheckPrinterDevice, MissingDevice) {
  // The empty list leaves the inherited environment as it is, apart from TAVO_LPT1.
  const CheckRun run = RunCheck({}, "/nonexistent/lp");
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* line : {"device: /nonexistent/lp\n", "  exists: no\n", "  opens for writing: no (error 68",
                           "A report would not be printed now.\n"}) {
    EXPECT_TRUE(Says(run, line)) << line << "\n" << run.output;
  }
}

// A file is no printer: it is not even opened, so whoever watches it sees
// nothing happen to it.
TEST(CheckPrinterDevice, RegularFileIsNotOpened) {
  TempDir dir("tavo-check");
  const std::string path = dir.path() + "/report.txt";
  std::ofstream(path) << "kept";
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_ALL_EVENTS), 0);
  const CheckRun run = RunCheck({}, path);
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* line : {"  exists: yes\n", "  character device: no, a regular file\n",
                           "  opens for writing: not tried, the printing takes only a character device (error 68)\n"}) {
    EXPECT_TRUE(Says(run, line)) << line << "\n" << run.output;
  }
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the file was opened or changed";
  ::close(watch);
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "kept");
}

// A copy of the program in a directory of its own that every user may enter:
// the build tree may lie where an ordinary user cannot reach it (a clone in
// root's home, mode 0700). Empty, with why in error, when it cannot be made.
std::string CopyEveryoneCanRun(const TempDir& dir, std::string& error) {
  const std::string copy = dir.path() + "/tavo";
  std::error_code failure;
  if (dir.path().empty() || ::chmod(dir.path().c_str(), 0755) != 0) {
    error = "cannot make a directory under /tmp that every user may enter";
  } else if (!std::filesystem::copy_file(TAVO_BINARY, copy, failure) || ::chmod(copy.c_str(), 0755) != 0) {
    error = "cannot copy " + std::string(TAVO_BINARY) + " to " + copy + ": " + failure.message();
  } else {
    return copy;
  }
  return "";
}

// A program that waits to read a FIFO, as `cat < fifo` does: the check
// must not open the FIFO, which would hand the reader an end of file.
TEST(CheckPrinterDevice, FifoReaderKeepsWaitingAndReceivesNothing) {
  TempDir dir("tavo-check");
  const std::string path = dir.path() + "/lpt1";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    const int fifo = ::open(path.c_str(), O_RDONLY);  // waits for a writer
    char byte = 0;
    const ssize_t count = ::read(fifo, &byte, 1);
    const char what = count == 0 ? 'E' : 'B';  // an end of file, or a byte
    (void)!::write(report[1], &what, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  const CheckRun run = RunCheck({}, path);
  EXPECT_TRUE(Says(run, "  character device: no, a FIFO\n")) << run.output;
  EXPECT_EQ(run.status, 1) << run.output;
  pollfd heard{report[0], POLLIN, 0};
  EXPECT_EQ(::poll(&heard, 1, 200), 0) << "the reader stopped waiting";
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
  ::close(report[0]);
}

// A character device the user may not write: a pseudo-terminal made read-only,
// checked by an ordinary user (root may write anything), who runs a copy of
// the program that such a user can reach.
TEST(CheckPrinterDevice, NoWritePermission) {
  pty::PtyDevice device;
  ASSERT_TRUE(device.ok());
  ASSERT_EQ(::chmod(device.path().c_str(), 0444), 0);
  TempDir dir("tavo-check-user");
  std::string error;
  const std::string binary = CopyEveryoneCanRun(dir, error);
  ASSERT_FALSE(binary.empty()) << error;
  const CheckRun run = RunCheck({}, device.path(), true, std::nullopt, binary);
  EXPECT_EQ(run.status, 1) << run.output;
  for (const char* line : {"  character device: yes\n", "  opens for writing: no (error 70, permission denied)\n",
                           "A report would not be printed now.\n"}) {
    EXPECT_TRUE(Says(run, line)) << line << "\n" << run.output;
  }
}

// Character devices that take bytes: the check opens them and sends none.
TEST(CheckPrinterDevice, DevNullTakesAReport) {
  // A status that cannot be reported does not count against the device: the run still expects 0.
  const CheckRun run = RunCheck({}, "/dev/null");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* line : {"  exists: yes\n", "  character device: yes\n", "  opens for writing: yes\n",
                           "  printer status: not reported (no parallel port)\n", "A report would be printed now.\n"}) {
    EXPECT_TRUE(Says(run, line)) << line << "\n" << run.output;
  }
}

TEST(CheckPrinterDevice, SendsNothingToADeviceThatTakesBytes) {
  pty::PtyDevice device;
  ASSERT_TRUE(device.ok());
  const CheckRun run = RunCheck({}, device.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Says(run, "A report would be printed now.\n")) << run.output;
  // Drained only once the run is over, when the program can write no more, so the empty result
  // below covers the whole run.
  device.Drain();
  EXPECT_EQ(device.Received(), "");
}

}  // namespace
}  // namespace tavo
