// The CUPS printer: the choice of device from TAVO_LPT1, the failure
// mapping and the text conversion as tables, and the device itself against
// a real scheduler started for each test.
#include "platform/terminal/printer/cups_printer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "pc/monotonic_clock.h"
#include "platform/terminal/printer/printer_choice.h"
#include "support/case_name.h"
#include "support/cupsd_fixture.h"
#include "support/error_of.h"
#include "support/ipp_proxy.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using cups_test::Cupsd;

// ---------------------------------------------------------------------------
// Choosing the printer

struct ChoiceCase {
  const char* name;
  // Null stands for a variable that is not set, which is a different input from an empty string;
  // the first two rows expect the same answer for both.
  const char* value;
  PrinterChoice expected;
};
std::string Name(const ChoiceCase& c) { return c.name; }
// GoogleTest finds this by argument-dependent lookup when it reports a parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << Name(c); }

// A leading slash is looked at before anything else in the value, so "/cups:x" is a device path
// and not a queue. After the exact lower-case prefix "cups:" a slash splits queue from instance:
// "cups:Ufficio/bozza" gives "Ufficio" and "bozza". An instance without a queue is refused, and a
// refused value leaves both strings empty. Nothing is trimmed, so one blank before "/dev/lp0"
// makes the value invalid.
const ChoiceCase kChoiceCases[] = {
    {"Unset", nullptr, {PrinterKind::Automatic, "", ""}},
    {"Empty", "", {PrinterKind::Automatic, "", ""}},
    {"CupsDefault", "cups:", {PrinterKind::Cups, "", ""}},
    {"CupsNamed", "cups:Ufficio", {PrinterKind::Cups, "Ufficio", ""}},
    {"CupsInstance", "cups:Ufficio/bozza", {PrinterKind::Cups, "Ufficio", "bozza"}},
    {"CupsInstanceOfNothing", "cups:/bozza", {PrinterKind::Invalid, "", ""}},
    {"ParallelPort", "/dev/lp0", {PrinterKind::CharDevice, "/dev/lp0", ""}},
    {"UsbPrinter", "/dev/usb/lp1", {PrinterKind::CharDevice, "/dev/usb/lp1", ""}},
    {"PseudoTerminal", "/dev/pts/7", {PrinterKind::CharDevice, "/dev/pts/7", ""}},
    {"PathLookingLikeCups", "/cups:x", {PrinterKind::CharDevice, "/cups:x", ""}},
    {"RelativePath", "dev/lp0", {PrinterKind::Invalid, "", ""}},
    {"BareName", "lp0", {PrinterKind::Invalid, "", ""}},
    {"DosName", "LPT1", {PrinterKind::Invalid, "", ""}},
    {"PrefixInCapitals", "CUPS:Ufficio", {PrinterKind::Invalid, "", ""}},
    {"PrefixWithoutColon", "cups", {PrinterKind::Invalid, "", ""}},
    {"LeadingBlank", " /dev/lp0", {PrinterKind::Invalid, "", ""}},
};

class PrinterChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PrinterChoiceTest, FromTheEnvironmentValue) {
  const ChoiceCase& c = GetParam();
  // The value goes in as an argument, so the cases do not touch the process environment and cannot
  // disturb each other.
  const PrinterChoice got = ChoosePrinter(c.value);
  EXPECT_EQ(got.kind, c.expected.kind);
  EXPECT_EQ(got.name, c.expected.name);
  EXPECT_EQ(got.instance, c.expected.instance);
}

INSTANTIATE_TEST_SUITE_P(Printer, PrinterChoiceTest, testing::ValuesIn(kChoiceCases), CaseName<ChoiceCase>);

// "lp0" is the BareName row of the table above. The Invalid kind must travel through OpenPrinter
// and come out as a null device together with an error, so a caller has to look at the error
// before using the device.
TEST(PrinterChoiceOpenTest, AnInvalidValueIsNoPrinterAndCreatesNothing) {
  const OpenedPrinter opened = OpenPrinter(ChoosePrinter("lp0"), kPrinterDeadlineMs);
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_EQ(opened.error, Error::kDeviceUnavailable);
}

// The path is well formed, so ChoosePrinter takes it as a character device and the failure comes
// from the opening. OpenPrinter then hands back no device at all, not one that could be tried
// again later.
TEST(PrinterChoiceOpenTest, AMissingDeviceIsKeptNoLonger) {
  const OpenedPrinter opened = OpenPrinter(ChoosePrinter("/nonexistent/lp"), kPrinterDeadlineMs);
  EXPECT_EQ(opened.device, nullptr);
  EXPECT_EQ(opened.error, Error::kDeviceUnavailable);
}

// ---------------------------------------------------------------------------
// Failure mapping

struct CupsFailureCase {
  const char* name;
  // Filled in the order stage, IPP status, errno value. A row may carry a status or errno that the
  // stage makes irrelevant, to show that it is ignored.
  CupsFailure failure;
  Error expected;
};
std::string Name(const CupsFailureCase& c) { return c.name; }
void PrintTo(const CupsFailureCase& c, std::ostream* out) { *out << Name(c); }

// The stage is weighed first. Library, Connect, Deadline and Stopped each have one result here
// whatever else is reported: NOT_FOUND under Deadline is still a timeout. Lookup and Job go by the
// status, and the same status can differ between them: INTERNAL means no device in a lookup but an
// I/O error in a job. Within a job errno then separates a lost connection from the rest: INTERNAL
// with EPIPE or ECONNRESET is a timeout, INTERNAL with EIO or 0 an I/O error.
const CupsFailureCase kCupsFailureCases[] = {
    {"NoLibrary", {CupsStage::Library, IPP_STATUS_OK, 0}, Error::kDeviceUnavailable},
    {"NoLibraryWhateverTheStatus",
     {CupsStage::Library, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, ECONNREFUSED},
     Error::kDeviceUnavailable},
    {"NoConnection", {CupsStage::Connect, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, ECONNREFUSED}, Error::kDeviceTimeout},
    {"NoSocket", {CupsStage::Connect, IPP_STATUS_OK, ENOENT}, Error::kDeviceTimeout},
    {"NoAnswerInTime", {CupsStage::Deadline, IPP_STATUS_ERROR_INTERNAL, ETIMEDOUT}, Error::kDeviceTimeout},
    {"DeadlineOverAnyStatus", {CupsStage::Deadline, IPP_STATUS_ERROR_NOT_FOUND, 0}, Error::kDeviceTimeout},
    {"QueueStopped", {CupsStage::Stopped, IPP_STATUS_OK, 0}, Error::kDeviceTimeout},
    {"LookupNotFound", {CupsStage::Lookup, IPP_STATUS_ERROR_NOT_FOUND, 0}, Error::kDeviceUnavailable},
    {"LookupNoDefault", {CupsStage::Lookup, IPP_STATUS_OK, 0}, Error::kDeviceUnavailable},
    {"LookupOtherError", {CupsStage::Lookup, IPP_STATUS_ERROR_INTERNAL, 0}, Error::kDeviceUnavailable},
    {"LookupServiceGone", {CupsStage::Lookup, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, 0}, Error::kDeviceTimeout},
    {"LookupForbidden", {CupsStage::Lookup, IPP_STATUS_ERROR_FORBIDDEN, 0}, Error::kPermissionDenied},
    {"JobNotFound", {CupsStage::Job, IPP_STATUS_ERROR_NOT_FOUND, 0}, Error::kDeviceUnavailable},
    {"JobNotAccepting", {CupsStage::Job, IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, 0}, Error::kDeviceTimeout},
    {"JobDeactivated", {CupsStage::Job, IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED, 0}, Error::kDeviceTimeout},
    {"JobBusy", {CupsStage::Job, IPP_STATUS_ERROR_BUSY, 0}, Error::kDeviceTimeout},
    {"JobForbidden", {CupsStage::Job, IPP_STATUS_ERROR_FORBIDDEN, 0}, Error::kPermissionDenied},
    {"JobNotAuthorized", {CupsStage::Job, IPP_STATUS_ERROR_NOT_AUTHORIZED, 0}, Error::kPermissionDenied},
    {"JobNotAuthenticated", {CupsStage::Job, IPP_STATUS_ERROR_NOT_AUTHENTICATED, 0}, Error::kPermissionDenied},
    {"JobPasswordRefused",
     {CupsStage::Job, IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, 0},
     Error::kPermissionDenied},
    {"WriteSchedulerGone", {CupsStage::Job, IPP_STATUS_ERROR_INTERNAL, EPIPE}, Error::kDeviceTimeout},
    {"WriteReset", {CupsStage::Job, IPP_STATUS_ERROR_INTERNAL, ECONNRESET}, Error::kDeviceTimeout},
    {"JobBadRequest", {CupsStage::Job, IPP_STATUS_ERROR_BAD_REQUEST, 0}, Error::kDeviceIoError},
    {"JobFormatRefused", {CupsStage::Job, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, 0}, Error::kDeviceIoError},
    {"JobInternal", {CupsStage::Job, IPP_STATUS_ERROR_INTERNAL, 0}, Error::kDeviceIoError},
    {"JobOtherErrno", {CupsStage::Job, IPP_STATUS_ERROR_INTERNAL, EIO}, Error::kDeviceIoError},
};

class CupsFailureTest : public testing::TestWithParam<CupsFailureCase> {};

TEST_P(CupsFailureTest, GivesTheErrorNumber) { EXPECT_EQ(CupsErrorFor(GetParam().failure), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cups, CupsFailureTest, testing::ValuesIn(kCupsFailureCases), CaseName<CupsFailureCase>);

struct StateCase {
  const char* name;
  // The state and the accepting flag are text, as CUPS gives destination options; null means that
  // the destination does not carry the option.
  const char* printer_state;
  const char* accepting;
  bool takes_jobs;
};
std::string Name(const StateCase& c) { return c.name; }
void PrintTo(const StateCase& c, std::ostream* out) { *out << Name(c); }

// Either objection is enough to refuse: "5" refuses even with "true", and "false" refuses even
// with the idle state "3". A destination that says nothing about itself is taken as ready, so
// missing options do not block printing.
const StateCase kStateCases[] = {
    {"Idle", "3", "true", true},
    {"Processing", "4", "true", true},
    {"Stopped", "5", "true", false},
    {"Rejecting", "3", "false", false},
    {"StoppedAndRejecting", "5", "false", false},
    {"Unsaid", nullptr, nullptr, true},
};

class DestinationStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(DestinationStateTest, TakesJobsOnlyWhenRunningAndAccepting) {
  const StateCase& c = GetParam();
  EXPECT_EQ(DestinationTakesJobs(c.printer_state, c.accepting), c.takes_jobs);
}

INSTANTIATE_TEST_SUITE_P(Cups, DestinationStateTest, testing::ValuesIn(kStateCases), CaseName<StateCase>);

// ---------------------------------------------------------------------------
// Code page 437 to UTF-8

struct TextCase {
  const char* name;
  uint8_t code;
  // A std::string and not a C string, because the Nul case expects one byte of value zero; as a C
  // string it would have length 0 and the comparison would lose it.
  std::string utf8;
};
std::string Name(const TextCase& c) { return c.name; }
void PrintTo(const TextCase& c, std::ostream* out) { *out << Name(c); }

// Codes below 32 keep their control meaning and go out as the same single byte, though the PC's
// screen has pictures for them. From 127 up the glyph counts: 127 is the house, and 0x9C becomes
// the pound sign, two bytes in UTF-8. The last row is written as an escape because a no-break
// space looks like a blank in the source.
const TextCase kTextCases[] = {
    {"Nul", 0, std::string(1, '\0')},
    {"Backspace", 8, "\b"},
    {"Tab", 9, "\t"},
    {"LineFeed", 10, "\n"},
    {"FormFeed", 12, "\f"},
    {"CarriageReturn", 13, "\r"},
    {"Escape", 27, "\x1b"},
    {"LastControl", 31, "\x1f"},
    {"Blank", 32, " "},
    {"Letter", 'T', "T"},
    {"Tilde", 126, "~"},
    {"House", 127, "⌂"},
    {"CCedilla", 0x80, "Ç"},
    {"EGrave", 0x8A, "è"},
    {"Pound", 0x9C, "£"},
    {"LightShade", 0xB0, "░"},
    {"Vertical", 0xB3, "│"},
    {"TeeRight", 0xC3, "├"},
    {"Horizontal", 0xC4, "─"},
    {"CornerTopLeft", 0xDA, "┌"},
    {"FullBlock", 0xDB, "█"},
    {"Alpha", 0xE0, "α"},
    {"NoBreakSpace", 0xFF, "\u00A0"},
};

class PrintedTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PrintedTextTest, ControlsStayOthersAsThePcShowsThem) {
  EXPECT_EQ(PrintedUtf8(GetParam().code), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cups, PrintedTextTest, testing::ValuesIn(kTextCases), CaseName<TextCase>);

// ---------------------------------------------------------------------------
// The device against a real scheduler

class CupsPrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
    // against a scheduler that did not start or has no queue.
    ASSERT_TRUE(cupsd.Start()) << cupsd.error();
    ASSERT_TRUE(cupsd.AddQueue("Ufficio")) << cupsd.error();
    cupsd.UseInThisProcess();
  }

  // Stops at the first byte that fails and returns its error, so the bytes after it are never
  // offered to the printer. The cast matters where char is signed: '\xDA' has to arrive as 218,
  // not as a negative number.
  Error Write(CupsPrinter& printer, std::string_view bytes) {
    for (const char c : bytes) {
      if (const Error error = printer.Write(static_cast<uint8_t>(c)); error != Error::kNone) return error;
    }
    return Error::kNone;
  }

  // Waits (generously) until the scheduler has finished the jobs.
  bool AllCompleted(std::size_t count) {
    const auto until = tavo::MonotonicClock::now() + 30s;
    while (tavo::MonotonicClock::now() < until) {
      const auto jobs = cupsd.Jobs();
      // The count has to match exactly before the states are looked at. Otherwise an empty list,
      // read before the job shows up, would pass as finished; a surplus job keeps the wait going
      // until it returns false.
      bool done = jobs.size() == count;
      for (const auto& job : jobs) done = done && job.state == cups_test::kJobCompleted;
      if (done) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // GoogleTest builds a new fixture for each test, so queues, jobs and a stopped or frozen
  // scheduler do not carry over to the next one.
  Cupsd cupsd;
};

TEST_F(CupsPrinterTest, AJobOfUtf8TextNamedTavoEndsWhenTheDeviceCloses) {
  CupsPrinter printer("Ufficio", "");
  ASSERT_EQ(printer.Open(), Error::kNone);
  EXPECT_TRUE(cupsd.Jobs().empty()) << "opening makes no job";
  // The bytes are code page 437: DA C4 BF are the top of a box, 9C the pound sign, 8A the e with
  // grave accent. A hex escape swallows any hex digits that follow it, so the character after each
  // one must not be such a digit.
  ASSERT_EQ(Write(printer, "\xDA\xC4\xBF\r\n\x9C. 753 \x8A\r\n"), Error::kNone);
  printer.Close();
  ASSERT_TRUE(AllCompleted(1));
  const auto jobs = cupsd.Jobs();
  EXPECT_EQ(jobs[0].queue, "Ufficio");
  EXPECT_EQ(jobs[0].title, "TAVO");
  // Ties the number the printer remembers to the job the scheduler lists; it is read after Close,
  // so closing must not forget it.
  EXPECT_EQ(jobs[0].id, printer.last_job_id());
  EXPECT_EQ(cupsd.Document(jobs[0].id), "┌─┐\r\n£. 753 è\r\n");
}

// What the device asks while it waits; the program's ending in these tests.
std::atomic<bool> g_ending{false};
bool Ending() { return g_ending; }

struct EndingCloseCase {
  const char* name;
  bool whole;
  int state;  // of the job once closed
};
std::string Name(const EndingCloseCase& c) { return c.name; }
void PrintTo(const EndingCloseCase& c, std::ostream* out) { *out << Name(c); }

// WithParamInterface adds the parameter alone. TestWithParam would bring in testing::Test a second
// time beside the one from CupsPrinterTest.
class CupsPrinterEndingTest : public CupsPrinterTest, public testing::WithParamInterface<EndingCloseCase> {
 protected:
  // The flag outlives the fixture: left true, it would tell the printer of the next case to give
  // up from its first wait.
  void TearDown() override { g_ending = false; }
};

// An ending with a job open: a whole one is handed over and prints, one cut
// short is cancelled; neither is left waiting in the queue.
TEST_P(CupsPrinterEndingTest, LeavesNoJobWaiting) {
  CupsPrinter printer("Ufficio", "", kPrinterDeadlineMs, &Ending);
  // The text ends without a form feed, which would have ended the job by itself, so the job is
  // still open when the ending comes.
  ASSERT_EQ(Write(printer, "\xDA\xC4\xBF\r\n\xB3 TAVO"), Error::kNone);
  ASSERT_EQ(cupsd.Jobs().size(), 1u);
  // Raised after the text is written and before the close, so that the ending meets the hand-over
  // or the cancelling and not the writing of the text.
  g_ending = true;
  printer.CloseAtEnding(GetParam().whole);
  const auto until = tavo::MonotonicClock::now() + 30s;
  // The scheduler changes the state in its own time. The loop leaves on the expected state or
  // after 30 seconds, and the check below then reports whichever state was reached.
  while (cupsd.Jobs().front().state != GetParam().state && tavo::MonotonicClock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  const auto jobs = cupsd.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, GetParam().state);
  EXPECT_EQ(cupsd.NotCompletedJobs(), "") << cupsd.error();
  if (GetParam().whole) {
    EXPECT_EQ(cupsd.Document(jobs[0].id), "┌─┐\r\n│ TAVO");
  }
}

INSTANTIATE_TEST_SUITE_P(Cups, CupsPrinterEndingTest,
                         testing::Values(EndingCloseCase{"Whole", true, cups_test::kJobCompleted},
                                         EndingCloseCase{"CutShort", false, cups_test::kJobCanceled}),
                         CaseName<EndingCloseCase>);

// The scheduler made the job and its answer was lost: an ending that comes
// while the printer still waits for it gives the wait up, and the close at
// the ending finds the job among the user's and cancels it.
class CupsPrinterLostAnswerTest : public CupsPrinterTest {
 protected:
  void TearDown() override { g_ending = false; }
};

TEST_F(CupsPrinterLostAnswerTest, AnEndingWhileCreateJobGoesUnansweredCancelsTheJobMade) {
  cups_test::IppProxy proxy(cupsd.socket(), cupsd.directory() + "/proxy.sock",
                            cups_test::IppProxy::Fault::LoseCreateJobAnswer);
  ASSERT_TRUE(proxy.Start());
  // Comes after SetUp has pointed the process at the scheduler itself, and after the proxy has
  // started, so the printer's requests now pass through the proxy. libcups keeps this setting per
  // thread, which is why it is made in the thread that calls the printer.
  cupsSetServer(proxy.socket().c_str());
  CupsPrinter printer("Ufficio", "", kPrinterDeadlineMs, &Ending);
  // Write blocks this thread until the wait is given up, so the ending has to be raised from
  // another.
  std::thread ender([&] {
    const auto until = tavo::MonotonicClock::now() + 30s;
    // Both conditions are needed: the fault shows that the answer was lost, the listed job that
    // the scheduler had really made it. An ending before that would leave nothing to cancel.
    while (!(proxy.Faulted() && !cupsd.Jobs().empty()) && tavo::MonotonicClock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(1500ms);  // past libcups' own wait, in the one that asks whether to go on
    g_ending = true;
  });
  const auto started = tavo::MonotonicClock::now();
  EXPECT_NE(printer.Write('x'), Error::kNone);
  ender.join();
  // The time is taken after the join, so it includes the helper's own waiting and its 1.5 second
  // pause as well as the printer's wait.
  EXPECT_LT(tavo::MonotonicClock::now() - started, 15s) << "the ending ended the wait";
  printer.CloseAtEnding(false);
  EXPECT_EQ(cupsd.NotCompletedJobs(), "") << cupsd.error();
  const auto jobs = cupsd.Jobs();
  // Exactly one job also shows that the printer did not send a second request to make up for the
  // lost answer.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, cups_test::kJobCanceled);
}

// The scheduler stopped answering anyone once it had made the job, and the
// hand-over gave up at its deadline with the job half-made; the scheduler is
// back when the device closes, which cancels the job.
TEST_F(CupsPrinterTest, AJobLeftByASilentSchedulerIsCancelledAtTheClose) {
  cups_test::IppProxy proxy(cupsd.socket(), cupsd.directory() + "/proxy.sock",
                            cups_test::IppProxy::Fault::HoldSendDocument);
  ASSERT_TRUE(proxy.Start());
  cupsSetServer(proxy.socket().c_str());
  // Runs beside the write because the scheduler must fall silent in the middle of it. It looks
  // every millisecond to freeze the scheduler soon after the proxy begins to hold the document.
  std::thread freezer([&] {
    const auto until = tavo::MonotonicClock::now() + 30s;
    while (!proxy.Faulted() && tavo::MonotonicClock::now() < until) std::this_thread::sleep_for(1ms);
    cupsd.Freeze();
  });
  // A deadline of 2000 ms makes the hand-over give up soon; no ending function is passed, so the
  // deadline is what ends this wait.
  CupsPrinter printer("Ufficio", "", 2000);
  // The form feed hands the job over; that the scheduler does not answer is not the printing's failure.
  EXPECT_EQ(Write(printer, "uno\f"), Error::kNone);
  // The join must come before the thaw. In the other order a late Freeze could follow Thaw and
  // leave the scheduler silent for the questions below.
  freezer.join();
  cupsd.Thaw();
  ASSERT_NE(cupsd.NotCompletedJobs(), "") << "the job waits for its document";
  printer.Close();
  EXPECT_EQ(cupsd.NotCompletedJobs(), "") << cupsd.error();
  const auto jobs = cupsd.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, cups_test::kJobCanceled);
}

TEST_F(CupsPrinterTest, AFormFeedEndsItsJob) {
  CupsPrinter printer("Ufficio", "");
  // The form feed belongs to the job it ends: it is the last byte of the first document, and "due"
  // starts a second job.
  ASSERT_EQ(Write(printer, "uno\f"), Error::kNone);
  EXPECT_EQ(printer.AttendInMs(), -1) << "no job left open to wait for";
  ASSERT_EQ(Write(printer, "due"), Error::kNone);
  printer.Close();
  ASSERT_TRUE(AllCompleted(2));
  const auto jobs = cupsd.Jobs();
  EXPECT_EQ(cupsd.Document(jobs[0].id), "uno\f");
  EXPECT_EQ(cupsd.Document(jobs[1].id), "due");
}

TEST_F(CupsPrinterTest, AnIdleJobEndsWhenAttendedAfterTwoSeconds) {
  CupsPrinter printer("Ufficio", "");
  EXPECT_EQ(printer.AttendInMs(), -1) << "nothing to wake for before a job";
  ASSERT_EQ(Write(printer, "riga\r\n"), Error::kNone);
  // The time left until the open job wants attention. It is above 0 because the two seconds have
  // hardly begun, and -1 is kept for having no job.
  const int wait_ms = printer.AttendInMs();
  EXPECT_GT(wait_ms, 0);
  EXPECT_LE(wait_ms, 2000);
  printer.Attend();  // too early: the job goes on
  ASSERT_EQ(Write(printer, "altra\r\n"), Error::kNone);
  // Sleeps for what the printer itself asks plus 100 ms of margin, for example 2100 ms when it
  // answers 2000, so the next Attend falls after the limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(printer.AttendInMs() + 100));
  printer.Attend();
  EXPECT_EQ(printer.AttendInMs(), -1);
  ASSERT_TRUE(AllCompleted(1));
  EXPECT_EQ(cupsd.Document(cupsd.Jobs()[0].id), "riga\r\naltra\r\n");
  printer.Close();
  EXPECT_EQ(cupsd.Jobs().size(), 1u) << "closing after the job ended makes no other";
}

TEST_F(CupsPrinterTest, TheDefaultDestination) {
  // A second queue is needed to tell the default apart: with "Ufficio" alone, a printer that took
  // the first queue it found would pass too.
  ASSERT_TRUE(cupsd.AddQueue("Casa")) << cupsd.error();
  ASSERT_TRUE(cupsd.SetDefault("Casa")) << cupsd.error();
  CupsPrinter printer("", "");
  ASSERT_EQ(Write(printer, "x"), Error::kNone);
  printer.Close();
  ASSERT_TRUE(AllCompleted(1));
  EXPECT_EQ(cupsd.Jobs()[0].queue, "Casa");
}

TEST_F(CupsPrinterTest, NoDefaultDestinationIsNoPrinter) {
  // "Ufficio" exists but was not made the default. An empty name must not fall back on it.
  CupsPrinter printer("", "");
  EXPECT_EQ(printer.Open(), Error::kDeviceUnavailable);
}

TEST_F(CupsPrinterTest, AnUnknownQueueIsNoPrinter) {
  CupsPrinter printer("Nessuna", "");
  EXPECT_EQ(printer.Open(), Error::kDeviceUnavailable);
  // Write tries the opening again by itself and reports the same error as Open did.
  EXPECT_EQ(printer.Write('x'), Error::kDeviceUnavailable);
  EXPECT_EQ(cupsd.SpooledDocuments(), 0);
}

TEST_F(CupsPrinterTest, ARejectingQueueFailsAtTheFirstByteAndLaterAgain) {
  ASSERT_TRUE(cupsd.Command({"cupsreject", "Ufficio"})) << cupsd.error();
  CupsPrinter printer("Ufficio", "");
  // The queue exists, so this is a timeout and not a missing device: the condition may pass, as it
  // does further down.
  EXPECT_EQ(printer.Write('x'), Error::kDeviceTimeout);
  EXPECT_EQ(printer.Write('y'), Error::kDeviceTimeout);
  EXPECT_TRUE(cupsd.Jobs().empty());
  ASSERT_TRUE(cupsd.Command({"cupsaccept", "Ufficio"})) << cupsd.error();
  ASSERT_EQ(printer.Write('z'), Error::kNone) << "accepted again, the next byte begins a job";
  printer.Close();
  ASSERT_TRUE(AllCompleted(1));
  // The document holds "z" alone. The bytes that failed before it were reported to the caller and
  // not kept for the later job.
  EXPECT_EQ(cupsd.Document(cupsd.Jobs()[0].id), "z");
}

TEST_F(CupsPrinterTest, AStoppedQueueFails) {
  // A queue disabled this way stops printing but still accepts jobs, as in the Stopped row above.
  // The printer has to look at the state itself, or the job would be taken and left waiting.
  ASSERT_TRUE(cupsd.Command({"cupsdisable", "Ufficio"})) << cupsd.error();
  CupsPrinter printer("Ufficio", "");
  EXPECT_EQ(printer.Write('x'), Error::kDeviceTimeout);
  EXPECT_TRUE(cupsd.Jobs().empty());
}

TEST_F(CupsPrinterTest, AStoppedSchedulerFails) {
  // Stopped before the printer is built, so the failure is met when connecting and not in the
  // middle of a job.
  cupsd.Stop();
  CupsPrinter printer("Ufficio", "");
  EXPECT_EQ(printer.Open(), Error::kDeviceTimeout);
  EXPECT_EQ(printer.Write('x'), Error::kDeviceTimeout);
  EXPECT_EQ(cupsd.SpooledDocuments(), 0);
}

TEST_F(CupsPrinterTest, ASchedulerGoneDuringAJobFailsTheNextByte) {
  CupsPrinter printer("Ufficio", "");
  ASSERT_EQ(Write(printer, "inizio"), Error::kNone);
  cupsd.Stop();
  // libcups keeps some bytes before it writes them: the failure shows
  // within a buffer's worth.
  Error error = Error::kNone;
  // The limit only keeps the loop from running forever if no failure shows. The loop stops at the
  // first error, so the check below sees that one and not a later one.
  for (int i = 0; i < 100000 && error == Error::kNone; ++i) error = printer.Write('x');
  EXPECT_EQ(error, Error::kDeviceTimeout);
}

TEST_F(CupsPrinterTest, ASchedulerThatDoesNotAnswerFailsAtTheDeadline) {
  cupsd.Freeze();
  // The deadline is 1 second while the check allows 30, which leaves room for a slow machine and
  // still catches a wait that ignores the deadline.
  CupsPrinter printer("Ufficio", "", 1000);
  const auto start = tavo::MonotonicClock::now();
  EXPECT_EQ(printer.Open(), Error::kDeviceTimeout);
  // Bounded by the deadline, not by libcups's own waits of a minute or more.
  EXPECT_LT(tavo::MonotonicClock::now() - start, 30s);
  // Wakes the scheduler before the fixture is torn down, so it is not left frozen when the test
  // ends.
  cupsd.Thaw();
}

}  // namespace
}  // namespace tavo
