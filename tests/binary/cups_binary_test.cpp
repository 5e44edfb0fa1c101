// The built program printing to CUPS, as a user runs it: in a pseudo-terminal,
// with a real scheduler started for the test and CUPS_SERVER naming its
// socket. What the scheduler spooled is compared with the report.
#include <cups/cups.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/binary_support.h"
#include "support/case_name.h"
#include "support/cupsd_fixture.h"
#include "support/ipp_proxy.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using namespace binary;
using cups_test::Cupsd;
using pty::SpawnOptions;

// The report as a CUPS job holds it: UTF-8, each line ended by CR LF.
std::string ReportDocument(std::string_view watts, std::string_view hours, std::string_view kwh,
                           std::string_view cost) {
  std::string document;
  for (const std::string& line : ReportLines(watts, hours, kwh, cost)) document += line + "\r\n";
  return document;
}

class CupsBinary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cupsd.Start()) << cupsd.error();
    ASSERT_TRUE(cupsd.AddQueue("Ufficio")) << cupsd.error();
  }

  // The program's options with this scheduler and a value of TAVO_LPT1
  // (nullopt: unset).
  SpawnOptions Options(std::optional<std::string> lpt1) const {
    SpawnOptions options;
    options.environment = cupsd.Environment();
    options.environment.emplace_back("TAVO_LPT1", std::move(lpt1));
    return options;
  }

  // From the menu: a calculation, the printing prompt and the key that prints.
  void Print(Session& s, std::string_view watts, std::string_view hours) {
    ASSERT_NO_FATAL_FAILURE(Calculate(s, watts, hours));
    s.Send("3");
    ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
    s.Send("x");
  }

  bool CompletedJobs(std::size_t count) {
    const auto jobs = cupsd.Jobs();
    if (jobs.size() != count) return false;
    for (const auto& job : jobs) {
      if (job.state != cups_test::kJobCompleted) return false;
    }
    return true;
  }

  // Waits (generously) for the scheduler to finish the jobs once the
  // program has gone.
  bool CompletedAfterTheEnd(std::size_t count) {
    const auto until = tavo::MonotonicClock::now() + kAfterPrinting;
    while (!CompletedJobs(count)) {
      if (tavo::MonotonicClock::now() >= until) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // The state of every job, for a failure's message.
  std::string JobStates() {
    std::string states = "job states:";
    for (const auto& job : cupsd.Jobs()) states += " " + std::to_string(job.id) + "=" + std::to_string(job.state);
    return states;
  }

  // Prints with the scheduler frozen at the printing prompt; returns once
  // the band shows.
  void PrintToFrozenScheduler(Session& s) {
    ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
    ASSERT_NO_FATAL_FAILURE(Calculate(s, "1500", "2"));
    s.Send("3");
    ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
    cupsd.Freeze();
    s.Send("x");
    ASSERT_TRUE(s.WaitFor([&] { return s.Text(20, 1, 3) == "███"; })) << s.ScreenDump();
  }

  Cupsd cupsd;
};

// ---------------------------------------------------------------------------
// Reports

struct CupsReportCase {
  const char* name;
  const char* watts;
  const char* hours;
  std::string_view watts_text, hours_text, kwh_text, cost_text;
};
std::string Name(const CupsReportCase& c) { return c.name; }
void PrintTo(const CupsReportCase& c, std::ostream* out) { *out << Name(c); }

class CupsBinaryReport : public CupsBinary, public testing::WithParamInterface<CupsReportCase> {};

TEST_P(CupsBinaryReport, IsOneUtf8JobCompleteDuringThePrintingWait) {
  const CupsReportCase& c = GetParam();
  Session s(Options("cups:Ufficio"));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, c.watts, c.hours));
  // About 2 seconds after the last line the job is closed and printed,
  // while the 15-second notice still stands.
  ASSERT_TRUE(s.WaitFor([&] { return CompletedJobs(1); }, kAfterPrinting)) << s.ScreenDump();
  EXPECT_FALSE(MenuShown(s)) << s.ScreenDump();
  EXPECT_EQ(s.Text(20, 1, 3), "███") << "the printing band stands\n" << s.ScreenDump();

  const auto jobs = cupsd.Jobs();
  EXPECT_EQ(jobs[0].queue, "Ufficio");
  EXPECT_EQ(jobs[0].title, "TAVO");
  EXPECT_EQ(cupsd.Document(jobs[0].id), ReportDocument(c.watts_text, c.hours_text, c.kwh_text, c.cost_text));
  // TwoPrintingsInOneRunAreTwoJobs waits the notice out; here the run ends
  // during it, through the same closing of the printer.
  ASSERT_NO_FATAL_FAILURE(HangUpAndEnd(s));
  EXPECT_EQ(cupsd.Jobs().size(), 1u) << "the end of the run makes no other job";
}

INSTANTIATE_TEST_SUITE_P(
    Cups, CupsBinaryReport,
    testing::Values(CupsReportCase{"Watts1500Hours2", "1500", "2", " 1500 ", " 2 ", " 3 ", " 753 "},
                    CupsReportCase{"Watts100Hours5", "100", "5", " 100 ", " 5 ", " .5 ", " 125.5 "},
                    CupsReportCase{"Negative", "-1500", "2", "-1500 ", " 2 ", "-3 ", "-753 "}),
    CaseName<CupsReportCase>);

TEST_F(CupsBinary, TwoPrintingsInOneRunAreTwoJobs) {
  Session s(Options("cups:Ufficio"));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); }, kAfterPrinting)) << s.ScreenDump();
  ASSERT_NO_FATAL_FAILURE(Print(s, "100", "5"));
  ASSERT_TRUE(s.WaitFor([&] { return CompletedJobs(2); }, kAfterPrinting)) << s.ScreenDump();
  ASSERT_NO_FATAL_FAILURE(HangUpAndEnd(s));  // the first notice has been waited out
  const auto jobs = cupsd.Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(cupsd.Document(jobs[0].id), ReportDocument(" 1500 ", " 2 ", " 3 ", " 753 "));
  EXPECT_EQ(cupsd.Document(jobs[1].id), ReportDocument(" 100 ", " 5 ", " .5 ", " 125.5 "));
}

// ---------------------------------------------------------------------------
// The default destination

struct DefaultCase {
  const char* name;
  std::optional<std::string> lpt1;
};
std::string Name(const DefaultCase& c) { return c.name; }
void PrintTo(const DefaultCase& c, std::ostream* out) { *out << Name(c); }

class CupsBinaryDefault : public CupsBinary, public testing::WithParamInterface<DefaultCase> {};

TEST_P(CupsBinaryDefault, PrintsToTheSchedulersDefault) {
  ASSERT_TRUE(cupsd.AddQueue("Casa")) << cupsd.error();
  ASSERT_TRUE(cupsd.SetDefault("Casa")) << cupsd.error();
  Session s(Options(GetParam().lpt1));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  ASSERT_TRUE(s.WaitFor([&] { return CompletedJobs(1); }, kAfterPrinting)) << s.ScreenDump();
  const auto jobs = cupsd.Jobs();
  EXPECT_EQ(jobs[0].queue, "Casa");
  EXPECT_EQ(cupsd.Document(jobs[0].id), ReportDocument(" 1500 ", " 2 ", " 3 ", " 753 "));
  ASSERT_NO_FATAL_FAILURE(HangUpAndEnd(s));
}

INSTANTIATE_TEST_SUITE_P(Cups, CupsBinaryDefault,
                         testing::Values(DefaultCase{"Unset", std::nullopt}, DefaultCase{"Empty", ""},
                                         DefaultCase{"CupsPrefixAlone", "cups:"}),
                         CaseName<DefaultCase>);

// ---------------------------------------------------------------------------
// Failures: the dialog, and no job

struct CupsFailureCase {
  const char* name;
  const char* lpt1;  // nullptr: unset
  enum Setup { None, Reject, Disable, StopScheduler } setup;
};
std::string Name(const CupsFailureCase& c) { return c.name; }
void PrintTo(const CupsFailureCase& c, std::ostream* out) { *out << Name(c); }

class CupsBinaryFailure : public CupsBinary, public testing::WithParamInterface<CupsFailureCase> {};

TEST_P(CupsBinaryFailure, OpensTheDialogAndMakesNoJob) {
  const CupsFailureCase& c = GetParam();
  switch (c.setup) {
    case CupsFailureCase::Reject: ASSERT_TRUE(cupsd.Command({"cupsreject", "Ufficio"})) << cupsd.error(); break;
    case CupsFailureCase::Disable: ASSERT_TRUE(cupsd.Command({"cupsdisable", "Ufficio"})) << cupsd.error(); break;
    case CupsFailureCase::StopScheduler: cupsd.Stop(); break;
    case CupsFailureCase::None: break;
  }
  Session s(Options(c.lpt1 != nullptr ? std::optional<std::string>(c.lpt1) : std::nullopt));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  ASSERT_TRUE(s.WaitForTextAt(11, 29, "Stampante non risponde!!!")) << s.ScreenDump();
  EXPECT_EQ(s.Text(13, 28, 29), "Controllare se la stampante è");
  s.Send("x");
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
  EXPECT_EQ(cupsd.SpooledDocuments(), 0);
  if (c.setup != CupsFailureCase::StopScheduler) {
    EXPECT_TRUE(cupsd.Jobs().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cups, CupsBinaryFailure,
    testing::Values(CupsFailureCase{"UnknownQueue", "cups:Nessuna", CupsFailureCase::None},
                    CupsFailureCase{"QueueRejectsJobs", "cups:Ufficio", CupsFailureCase::Reject},
                    CupsFailureCase{"QueueStopped", "cups:Ufficio", CupsFailureCase::Disable},
                    CupsFailureCase{"SchedulerStopped", "cups:Ufficio", CupsFailureCase::StopScheduler},
                    CupsFailureCase{"NoDefaultDestination", "cups:", CupsFailureCase::None},
                    CupsFailureCase{"NotAPrinterName", "Ufficio", CupsFailureCase::None},
                    // No scheduler: the first parallel port, which this machine lacks.
                    CupsFailureCase{"UnsetWithoutScheduler", nullptr, CupsFailureCase::StopScheduler}),
    CaseName<CupsFailureCase>);

// A scheduler that takes the connection and never answers: the band shows at
// once, and the dialog opens after the 20-second device deadline.
TEST_F(CupsBinary, ASchedulerThatDoesNotAnswerShowsTheBandThenTheDialog) {
  Session s(Options("cups:Ufficio"));
  ASSERT_NO_FATAL_FAILURE(PrintToFrozenScheduler(s));
  ASSERT_TRUE(s.WaitForTextAt(11, 29, "Stampante non risponde!!!", kAfterPrinting)) << s.ScreenDump();
  cupsd.Thaw();
  s.Send("x");
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
  EXPECT_EQ(cupsd.SpooledDocuments(), 0);
}

// ---------------------------------------------------------------------------
// Without libcups, or with one that lacks its functions

// The file of the libcups that this test process loaded, symbolic links resolved.
std::string LibcupsFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&cupsServer), &info) == 0 || info.dli_fname == nullptr) return "";
  char real[PATH_MAX];
  return realpath(info.dli_fname, real) != nullptr ? std::string(real) : "";
}

// The command that runs a program in a mount namespace of its own, where
// another file stands over libcups; an ordinary user, who may not mount, gets
// a user namespace with it. The program runs only once the file stands there.
std::vector<std::string> OverLibcups(const std::string& replacement, const std::string& library,
                                     const std::string& program) {
  std::vector<std::string> command = {"/usr/bin/unshare"};
  if (geteuid() != 0) command.emplace_back("-r");
  command.insert(command.end(),
                 {"-m", "/bin/sh", "-c", "/usr/bin/mount --bind \"$1\" \"$2\" && test \"$1\" -ef \"$2\" && exec \"$3\"",
                  "sh", replacement, library, program});
  return command;
}

// What this machine lacks for a private mount namespace, as far as it can be
// told, or empty: unshare makes every mount private below the root
// directory, which it cannot do where / is no mount point (a chroot into a
// plain directory), and mount points are read from /proc.
std::string WhatPrivateMountsLack() {
  std::ifstream mounts("/proc/self/mountinfo");
  if (!mounts) return "there is no /proc/self/mountinfo: mount /proc (mount -t proc proc /proc)";
  // Each line: id, parent id, device, root, mount point, ...
  for (std::string id, parent, device, root, point; mounts >> id >> parent >> device >> root >> point;) {
    if (point == "/") return "";
    mounts.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return "the root directory is not a mount point (a chroot into a plain directory?), so its mounts cannot be "
         "made private: bind-mount the chroot's directory onto itself (mount --bind DIR DIR) before entering it";
}

// Runs a command (its first word a full path) and gives whether it ended
// with 0, and what it wrote.
std::pair<bool, std::string> RunCommand(const std::vector<std::string>& command) {
  std::string line;
  for (const std::string& word : command) line += "'" + word + "' ";
  FILE* pipe = popen((line + "2>&1").c_str(), "r");
  if (pipe == nullptr) return {false, "popen failed"};
  std::string output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  return {pclose(pipe) == 0, output};
}

struct NoLibcupsCase {
  const char* name;
  bool loads;  // a library lacking libcups' functions, or an empty file that does not load
};
std::string Name(const NoLibcupsCase& c) { return c.name; }
void PrintTo(const NoLibcupsCase& c, std::ostream* out) { *out << Name(c); }

class CupsBinaryNoLibcups : public CupsBinary, public testing::WithParamInterface<NoLibcupsCase> {};

// The first print opens the dialog as any printer failure does, the program
// goes on and ends cleanly, and the scheduler, which would have printed,
// receives nothing.
TEST_P(CupsBinaryNoLibcups, PrintingOpensTheDialog) {
  const std::string library = LibcupsFile();
  ASSERT_FALSE(library.empty()) << "the test's own libcups was not found";
  std::string replacement = TAVO_CUPS_LACKING;
  if (!GetParam().loads) {
    replacement = cupsd.directory() + "/empty-library";
    ASSERT_TRUE(std::ofstream(replacement).good()) << replacement;
  }
  const auto [replaced, why] = RunCommand(OverLibcups(replacement, library, "/usr/bin/true"));
  ASSERT_TRUE(replaced) << "cannot replace libcups in a private mount namespace (unshare -m, with -r for an "
                           "ordinary user): "
                        << why << WhatPrivateMountsLack();

  const std::vector<std::string> command = OverLibcups(replacement, library, TAVO_BINARY);
  SpawnOptions options = Options("cups:Ufficio");
  options.binary = command.front();
  options.arguments.assign(command.begin() + 1, command.end());
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  ASSERT_TRUE(s.WaitForTextAt(11, 29, "Stampante non risponde!!!")) << s.ScreenDump();
  s.Send("x");
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
  EXPECT_TRUE(cupsd.Jobs().empty());
  EXPECT_EQ(cupsd.SpooledDocuments(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cups, CupsBinaryNoLibcups,
                         testing::Values(NoLibcupsCase{"EmptyFile", false},
                                         NoLibcupsCase{"LibraryLackingItsFunctions", true}),
                         CaseName<NoLibcupsCase>);

// ---------------------------------------------------------------------------
// Endings

// Ends the program by a signal and waits out the bound, without reading the
// terminal meanwhile.
void ExpectEndedBySignalWithin(Session& s, int signal_number) {
  const auto sent = tavo::MonotonicClock::now();
  s.Signal(signal_number);
  std::optional<pty::ExitStatus> status;
  while (!status && tavo::MonotonicClock::now() - sent < kEndingBound) status = s.WaitExit(10ms);
  ASSERT_TRUE(status.has_value()) << "still running after the bound\n" << s.ScreenDump();
  EXPECT_EQ(status->signal, signal_number) << pty::Describe(*status);
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << "the terminal's modes are back";
}

// A scheduler that took the connection and stopped answering: a hang-up ends
// the program as promptly as any other ending.
TEST_F(CupsBinary, AHangUpWhileTheSchedulerIsStalledEndsAtOnce) {
  Session s(Options("cups:Ufficio"));
  ASSERT_NO_FATAL_FAILURE(PrintToFrozenScheduler(s));
  s.PumpFor(200ms);  // well into the wait for the scheduler
  ASSERT_NO_FATAL_FAILURE(ExpectEndedBySignalWithin(s, SIGHUP));
  cupsd.Thaw();
}

struct EndingCase {
  const char* name;
  int signal_number;
};
std::string Name(const EndingCase& c) { return c.name; }
void PrintTo(const EndingCase& c, std::ostream* out) { *out << Name(c); }

class CupsBinaryEnding : public CupsBinary, public testing::WithParamInterface<EndingCase> {};

// The report is written and its job still open, for the 2 seconds that it
// waits for more: an ending then hands the job over, whole, instead of
// leaving it in the queue waiting for the rest for ever.
TEST_P(CupsBinaryEnding, WithTheReportWrittenHandsItsJobOver) {
  Session s(Options("cups:Ufficio"));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  // The band's last row is drawn once the report has been written: it
  // fills the two columns that the result screen leaves blank.
  ASSERT_TRUE(s.WaitFor([&] { return s.Text(22, 79, 2) == "██" && !cupsd.Jobs().empty(); })) << s.ScreenDump();
  ASSERT_NE(cupsd.Jobs().front().state, cups_test::kJobCompleted) << "the job was still to be open";
  ASSERT_NO_FATAL_FAILURE(ExpectEndedBySignalWithin(s, GetParam().signal_number));
  ASSERT_TRUE(CompletedAfterTheEnd(1)) << JobStates();
  EXPECT_EQ(cupsd.Document(cupsd.Jobs().front().id), ReportDocument(" 1500 ", " 2 ", " 3 ", " 753 "));
  EXPECT_EQ(cupsd.NotCompletedJobs(), "") << cupsd.error();
}

INSTANTIATE_TEST_SUITE_P(Cups, CupsBinaryEnding,
                         testing::Values(EndingCase{"Sigterm", SIGTERM}, EndingCase{"Sigint", SIGINT},
                                         EndingCase{"Sighup", SIGHUP}),
                         CaseName<EndingCase>);

struct StallCase {
  const char* name;
  cups_test::IppProxy::Fault fault;
  int signal_number;
};
std::string Name(const StallCase& c) { return c.name; }
void PrintTo(const StallCase& c, std::ostream* out) { *out << Name(c); }

class CupsBinaryStalledJob : public CupsBinary, public testing::WithParamInterface<StallCase> {};

// The scheduler stalls on the job's own connection while it still answers
// others: it never gets the document, or it made the job and its answer was
// lost. The ending still comes within the bound, and cancels the job: by
// its id, or, with the id never heard of, found among this user's jobs. No
// job is left half-made in the queue.
TEST_P(CupsBinaryStalledJob, AnEndingCancelsTheJobLeftHalfMade) {
  const StallCase& c = GetParam();
  cups_test::IppProxy proxy(cupsd.socket(), cupsd.directory() + "/proxy.sock", c.fault);
  ASSERT_TRUE(proxy.Start());
  SpawnOptions options = Options("cups:Ufficio");
  options.environment.emplace_back("CUPS_SERVER", proxy.socket());
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  ASSERT_TRUE(s.WaitFor([&] { return proxy.Faulted() && !cupsd.Jobs().empty(); })) << s.ScreenDump();
  s.PumpFor(300ms);  // well into the wait for the stalled answer
  ASSERT_NE(cupsd.NotCompletedJobs(), "") << "the job waits for what the program never sent";
  ASSERT_NO_FATAL_FAILURE(ExpectEndedBySignalWithin(s, c.signal_number));
  EXPECT_EQ(cupsd.NotCompletedJobs(), "") << cupsd.error() << JobStates();
  const auto jobs = cupsd.Jobs();
  ASSERT_EQ(jobs.size(), 1u) << JobStates();
  EXPECT_EQ(jobs.front().state, cups_test::kJobCanceled) << JobStates();
}

// Everything an ending waits for stalls at once: the scheduler made the job
// and then stopped answering anyone, the terminal takes no output, and the
// kitty keyboard flags are pushed, so that the leave bytes and the pop both
// find it full. The ending still comes within the bound, with the modes back.
TEST_F(CupsBinary, AnEndingWithEverythingStalledComesWithinTheBound) {
  cups_test::IppProxy proxy(cupsd.socket(), cupsd.directory() + "/proxy.sock",
                            cups_test::IppProxy::Fault::LoseCreateJobAnswer);
  ASSERT_TRUE(proxy.Start());
  SpawnOptions options = Options("cups:Ufficio");
  options.environment.emplace_back("CUPS_SERVER", proxy.socket());
  options.answers = SpawnOptions::Answers::KittyKeyboard;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardFlags() != 0; })) << s.KeyboardModeLog();
  ASSERT_NO_FATAL_FAILURE(Print(s, "1500", "2"));
  ASSERT_TRUE(s.WaitFor([&] { return proxy.Faulted() && !cupsd.Jobs().empty(); })) << s.ScreenDump();
  cupsd.Freeze();
  ::tcflow(s.slave_fd(), TCOOFF);
  const auto sent = tavo::MonotonicClock::now();
  s.Signal(SIGTERM);
  const bool ended = EndsWithoutReading(s.pid(), kEndingBound);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(tavo::MonotonicClock::now() - sent);
  ::tcflow(s.slave_fd(), TCOON);
  cupsd.Thaw();
  EXPECT_TRUE(ended) << "still running after " << took.count() << " ms";
  RecordProperty("ending_ms", static_cast<int>(took.count()));
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGTERM) << pty::Describe(*status);
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << "the terminal's modes are back";
}

INSTANTIATE_TEST_SUITE_P(
    Cups, CupsBinaryStalledJob,
    testing::Values(StallCase{"DocumentHeldSigterm", cups_test::IppProxy::Fault::HoldSendDocument, SIGTERM},
                    StallCase{"DocumentHeldSighup", cups_test::IppProxy::Fault::HoldSendDocument, SIGHUP},
                    StallCase{"CreateJobAnswerLostSigterm", cups_test::IppProxy::Fault::LoseCreateJobAnswer, SIGTERM},
                    StallCase{"CreateJobAnswerLostSigint", cups_test::IppProxy::Fault::LoseCreateJobAnswer, SIGINT}),
    CaseName<StallCase>);

}  // namespace
}  // namespace tavo
