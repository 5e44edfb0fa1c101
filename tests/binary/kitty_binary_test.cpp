// The built program in a pseudo-terminal whose other side speaks the kitty
// keyboard protocol, or answers nothing at all, or is a terminal where the
// protocol is not asked for: what the program asks, what it pushes and pops
// on each way out, and what the keys that only the protocol reports do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/monotonic_clock.h"
#include "platform/terminal/keys/keyboard_protocol.h"
#include "support/binary_support.h"
#include "support/case_name.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using binary::ExpectCleanExit;
using binary::LeftForTheShell;
using binary::MenuShown;
using binary::NoticeShown;
using binary::StartToHomeScreen;
using binary::StartToMenu;
using binary::StopAsTheShellSeesIt;
using pty::Session;
using pty::SpawnOptions;
using Answers = SpawnOptions::Answers;
using namespace std::chrono_literals;

constexpr std::string_view kProbe = "\x1b[?u\x1b[c";
constexpr std::string_view kPushed = "+31";

// Keys as a kitty terminal reports them with the flags the program asks for.
constexpr std::string_view kShiftDown = "\x1b[57441;2u";
constexpr std::string_view kShiftUp = "\x1b[57441;1:3u";
constexpr std::string_view kPauseDown = "\x1b[57362u";
constexpr std::string_view kPauseUp = "\x1b[57362;1:3u";
constexpr std::string_view kEscDown = "\x1b[27u";
constexpr std::string_view kEnterDown = "\x1b[13u";

// Past the program's wait for the start-up question's answers.
constexpr auto kPastProbeWait = std::chrono::milliseconds(kKittyProbeTimeoutMs) + 300ms;

// Longer than the printing wait's 15 seconds, with room to spare.
constexpr auto kPastPrintingWait = 18s;

SpawnOptions KittyTerminal() {
  SpawnOptions options;
  options.answers = Answers::KittyKeyboard;
  return options;
}

// Each character as a kitty terminal sends it: the key's code, then u.
std::string KittyText(std::string_view text) {
  std::string bytes;
  for (const char c : text) bytes += "\x1b[" + std::to_string(static_cast<unsigned char>(c)) + "u";
  return bytes;
}

// ---------------------------------------------------------------------------
// A kitty terminal

TEST(KittyTerminal, FlagsArePushedOnceTheAnswerCameAndPoppedAtTheEnd) {
  Session s(KittyTerminal());
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  EXPECT_EQ(s.TerminalBytes().rfind(kProbe, 0), 0u) << "asked first, before any frame";
  EXPECT_EQ(s.KeyboardModeLog(), kPushed);
  EXPECT_EQ(s.KeyboardFlags(), 31);
  s.Send(kEscDown);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
  EXPECT_EQ(s.KeyboardFlags(), 0);
}

// The home screen's 2-second pause ends on any key going down, Shift alone
// included; the menu then comes long before the 2 seconds are up.
TEST(KittyTerminal, ShiftAloneEndsTheHomeScreenPause) {
  Session s(KittyTerminal());
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_FALSE(MenuShown(s)) << "the machine was too slow to see the home screen's pause";
  const auto sent = tavo::MonotonicClock::now();
  s.Send(kShiftDown);
  s.Send(kShiftUp);
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  EXPECT_LT(tavo::MonotonicClock::now() - sent, 1500ms) << "the pause ran out instead";
  // Shift typed nothing: the menu waits without a notice or a beep.
  s.PumpFor(200ms);
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0);
  s.Send(kEscDown);
  ExpectCleanExit(s);
}

// Pause stops the program at its next step: the printing wait does not end
// while paused, Shift does not end the pause, and the next ordinary key does
// (it is thrown away).
TEST(KittyTerminal, PausePausesThePrintingWait) {
  SpawnOptions options = KittyTerminal();
  options.environment = {{"TAVO_LPT1", "/dev/null"}};
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send(KittyText("1"));
  ASSERT_TRUE(s.WaitForText(8, "(in Watt)")) << s.ScreenDump();
  s.Send(KittyText("1000"));
  s.Send(kEnterDown);
  ASSERT_TRUE(s.WaitForText(9, "(in ore)")) << s.ScreenDump();
  s.Send(KittyText("1"));
  s.Send(kEnterDown);
  ASSERT_TRUE(s.WaitForTextAt(20, 52, "3=Stampa il risultato :")) << s.ScreenDump();
  s.Send(KittyText("3"));
  ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
  s.Send(KittyText("x"));
  ASSERT_TRUE(s.WaitForTextAt(20, 30, "Stampa in corso...")) << s.ScreenDump();

  s.Send(kPauseDown);
  s.Send(kPauseUp);
  s.Send(kShiftDown);
  s.Send(kShiftUp);
  EXPECT_FALSE(s.WaitFor([&] { return MenuShown(s); }, kPastPrintingWait)) << "the wait went on while paused";
  s.Send(KittyText("x"));
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.PumpFor(200ms);
  EXPECT_EQ(s.bells(), 0) << "the key that ended the pause was thrown away";
  s.Send(kEscDown);
  ExpectCleanExit(s);
  EXPECT_EQ(s.KeyboardFlags(), 0);
}

// Every way out hands the terminal back without the flags; a stop hands
// them back too, and the continue asks for them again.
struct PopCase {
  const char* name;
  void (*end)(Session& s);  // what the user does at the menu
};
std::string Name(const PopCase& c) { return c.name; }
void PrintTo(const PopCase& c, std::ostream* out) { *out << Name(c); }

class KittyFlagsPopped : public testing::TestWithParam<PopCase> {};

TEST_P(KittyFlagsPopped, OnTheWayOut) {
  const PopCase& c = GetParam();
  Session s(KittyTerminal());
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  ASSERT_EQ(s.KeyboardModeLog(), kPushed);
  c.end(s);
  ASSERT_TRUE(s.WaitExit().has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
  EXPECT_EQ(s.KeyboardFlags(), 0);
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << pty::DescribeModes(s.ModesNow());
}

INSTANTIATE_TEST_SUITE_P(Kitty, KittyFlagsPopped,
                         testing::Values(PopCase{"Esc", [](Session& s) { s.Send(kEscDown); }},
                                         PopCase{"Four", [](Session& s) { s.Send(KittyText("4")); }},
                                         PopCase{"Sigterm", [](Session& s) { s.Signal(SIGTERM); }},
                                         PopCase{"Sighup", [](Session& s) { s.Signal(SIGHUP); }},
                                         PopCase{"Sigint", [](Session& s) { s.Signal(SIGINT); }}),
                         CaseName<PopCase>);

// Ctrl+C, and Ctrl+Pause as the PC's Ctrl+Break, interrupt the line input;
// after the closing key the flags are popped too.
struct InterruptCase {
  const char* name;
  std::string_view key;
};
std::string Name(const InterruptCase& c) { return c.name; }
void PrintTo(const InterruptCase& c, std::ostream* out) { *out << Name(c); }

class KittyInterruption : public testing::TestWithParam<InterruptCase> {};

TEST_P(KittyInterruption, EndsWithTheKeyPromptAndPopsTheFlags) {
  Session s(KittyTerminal());
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send(KittyText("1"));
  ASSERT_TRUE(s.WaitForTextAt(8, 5, "Inserisci la potenza")) << s.ScreenDump();
  s.Send(GetParam().key);
  ASSERT_TRUE(s.WaitForTextAt(8, 65, "*Interruzione*")) << s.ScreenDump();
  ASSERT_TRUE(s.WaitForTextAt(9, 1, "Premere un tasto per tornare al sistema")) << s.ScreenDump();
  // The prompt empties the type-ahead before it waits: the key is typed
  // until the program takes one.
  std::optional<pty::ExitStatus> status;
  for (int attempt = 0; attempt < 50 && !status; ++attempt) {
    s.Send(KittyText("x"));
    status = s.WaitExit(300ms);
  }
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 130) << pty::Describe(*status);  // the interruption's status
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
}

INSTANTIATE_TEST_SUITE_P(Kitty, KittyInterruption,
                         testing::Values(InterruptCase{"CtrlC", "\x1b[99;5u"},
                                         InterruptCase{"CtrlPause", "\x1b[57362;5u"}),
                         CaseName<InterruptCase>);

// Key events the program never read were encoded for it: once the flags
// are popped they are dropped, so that the shell does not get them as text.
TEST(KittyTerminal, KeyEventsLeftUnreadAtTheEndAreDropped) {
  Session s(KittyTerminal());
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  std::string bytes(kEscDown);
  for (int i = 0; i < 200; ++i) bytes += "\x1b[97;1:3u";  // releases: no key for the menu
  s.Send(bytes);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  int waiting = -1;
  ASSERT_EQ(::ioctl(s.slave_fd(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0) << "bytes left for the shell";
}

// ---------------------------------------------------------------------------
// The release of the key that ended the program

// A kitty terminal takes in the pop late: the release of the key that ended
// the program comes after the pop was written, still encoded for the
// program. The question behind the pop marks its end, so it is read and
// dropped, and the shell gets nothing.
struct EndingKeyCase {
  const char* name;
  std::string_view down;
  std::string_view up;
};
std::string Name(const EndingKeyCase& c) { return c.name; }
void PrintTo(const EndingKeyCase& c, std::ostream* out) { *out << Name(c); }

class KittyEndingKey : public testing::TestWithParam<EndingKeyCase> {};

TEST_P(KittyEndingKey, ReleasedAfterThePopNeverReachesTheShell) {
  SpawnOptions options = KittyTerminal();
  options.pop_delay = 30ms;
  options.before_pop = GetParam().up;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send(GetParam().down);  // held past the program's wait for its release
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_NE(s.TerminalBytes().find("\x1b[<u\x1b[c"), std::string::npos) << "a question behind the pop";
  EXPECT_EQ(LeftForTheShell(s), "");
  EXPECT_EQ(s.KeyboardFlags(), 0);
}

// A key lifted while the program waits for it: the pop comes only after it.
TEST_P(KittyEndingKey, ReleasedSoonIsAwaitedBeforeThePop) {
  Session s(KittyTerminal());
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send(GetParam().down);
  s.Pump(50ms);
  const std::size_t lifted_at = s.TerminalBytes().size();
  s.Send(GetParam().up);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_GE(s.TerminalBytes().find("\x1b[<u"), lifted_at) << "popped before the key came up";
  EXPECT_EQ(LeftForTheShell(s), "");
}

INSTANTIATE_TEST_SUITE_P(Kitty, KittyEndingKey,
                         testing::Values(EndingKeyCase{"Esc", kEscDown, "\x1b[27;1:3u"},
                                         EndingKeyCase{"Four", "\x1b[52u", "\x1b[52;1:3u"}),
                         CaseName<EndingKeyCase>);

// A terminal whose answer to the question never comes: the program still
// ends, within the fence's deadline of about a second.
TEST(KittyTerminal, EndsWhenTheQuestionBehindThePopIsNeverAnswered) {
  SpawnOptions options = KittyTerminal();
  options.silent_after_start = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send(kEscDown);
  s.Send("\x1b[27;1:3u");
  const auto status = s.WaitExit(3s);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
}

// Run as a shell runs a foreground job, so that the stop really stops it. A
// key released just as the terminal takes in the pop stays the program's.
TEST(KittyTerminal, StopLeavesNothingForTheShell) {
  SpawnOptions options = KittyTerminal();
  options.foreground_job = true;
  options.pop_delay = 30ms;
  options.before_pop = "\x1b[97;1:3u";
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  ASSERT_TRUE(StopAsTheShellSeesIt(s));
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
  s.PumpFor(300ms);
  EXPECT_EQ(LeftForTheShell(s), "");
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardFlags() == 31; })) << s.KeyboardModeLog();
  s.Send(kEscDown);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
}

// Run as a shell runs a foreground job, so that the stop really stops it.
TEST(KittyTerminal, StopPopsTheFlagsAndContinuePushesThemAgain) {
  SpawnOptions options = KittyTerminal();
  options.foreground_job = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  const std::string once = std::string(kPushed) + "-";
  ASSERT_TRUE(StopAsTheShellSeesIt(s));
  EXPECT_EQ(s.KeyboardModeLog(), once);
  s.PumpFor(200ms);
  EXPECT_EQ(s.KeyboardModeLog(), once) << "nothing pushed while stopped";
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == once + std::string(kPushed); })) << s.KeyboardModeLog();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEscDown);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_EQ(s.KeyboardModeLog(), once + once);
  EXPECT_EQ(s.KeyboardFlags(), 0);
}

// ---------------------------------------------------------------------------
// A terminal that answers nothing, and answers that come too late

TEST(SilentTerminal, HomeScreenComesWithNothingStrayAndNoFlags) {
  SpawnOptions options;
  options.answers = Answers::None;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  EXPECT_EQ(s.TerminalBytes().rfind(kProbe, 0), 0u);
  EXPECT_EQ(s.KeyboardModeLog(), "") << "nothing pushed without an answer";
  // Both answers, long after the program stopped waiting for them.
  s.PumpFor(kPastProbeWait);
  ASSERT_FALSE(MenuShown(s)) << "the machine was too slow to answer during the home screen's pause";
  s.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.PumpFor(300ms);
  EXPECT_TRUE(MenuShown(s)) << "the late answers typed nothing\n" << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0) << "no wrong-choice notice";
  s.Send("\x1b");
  ExpectCleanExit(s);
  EXPECT_EQ(s.KeyboardModeLog(), "");
}

// A key typed while the program waits for the answers is not lost: "4" at
// once ends the program from the menu.
TEST(SilentTerminal, KeyTypedDuringTheQuestionIsKept) {
  SpawnOptions options;
  options.answers = Answers::None;
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  s.Send("4");
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
}

// ---------------------------------------------------------------------------
// Answers that come while the program runs: the first frame never waits

// Over a slow link the answers come well after the home screen; the flags
// are pushed then, and handed back and asked again around a stop as ever.
TEST(SlowTerminal, FirstFrameComesBeforeTheAnswersAndTheFlagsAfterThem) {
  SpawnOptions options = KittyTerminal();
  options.foreground_job = true;
  options.answer_delay = 300ms;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  EXPECT_EQ(s.KeyboardModeLog(), "") << "the first frame waited for the answers";
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == kPushed; })) << s.KeyboardModeLog();
  const std::string once = std::string(kPushed) + "-";
  ASSERT_TRUE(StopAsTheShellSeesIt(s));
  EXPECT_EQ(s.KeyboardModeLog(), once);
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == once + std::string(kPushed); })) << s.KeyboardModeLog();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEscDown);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_EQ(s.KeyboardModeLog(), once + once);
  EXPECT_EQ(LeftForTheShell(s), "");
}

// Answers a little late: the flags are pushed, and keys the protocol alone
// reports work from then on (Shift alone ends the home screen's pause).
TEST(SlowTerminal, AnswerFiftyMillisecondsLateStillPushesTheFlags) {
  SpawnOptions options = KittyTerminal();
  options.answer_delay = 50ms;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == kPushed; })) << s.KeyboardModeLog();
  ASSERT_FALSE(MenuShown(s)) << "the machine was too slow to see the home screen's pause";
  s.Send(kShiftDown);
  s.Send(kShiftUp);
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); }, 1500ms)) << s.ScreenDump();
  s.Send(KittyText("4"));
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
}

// Keys typed before the answers are legacy keys, taken in their order: the
// menu's choice and the first digits of the power; once the flags are
// pushed, the next digit comes as the protocol reports it. A signal then
// ends the program, and the flags are handed back.
TEST(SlowTerminal, KeysTypedBeforeTheAnswersKeepTheirOrder) {
  SpawnOptions options = KittyTerminal();
  options.answer_delay = 300ms;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  s.Send("125");
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(8).find("(in Watt): 25") != std::string::npos; })) << s.ScreenDump();
  EXPECT_EQ(s.KeyboardModeLog(), "") << "the answers came before the keys";
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == kPushed; })) << s.KeyboardModeLog();
  s.Send(KittyText("0"));
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(8).find("(in Watt): 250") != std::string::npos; })) << s.ScreenDump();
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitExit().has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << pty::DescribeModes(s.ModesNow());
}

// A lone Esc typed just after the terminal answered comes before the push
// took effect: a legacy Esc, which its timeout still ends, so that it ends
// the home screen's pause and then the program.
TEST(SlowTerminal, LoneEscJustAfterTheAnswerStillActs) {
  SpawnOptions options = KittyTerminal();
  options.attributes_answer = "\x1b[?62;c\x1b";  // the answer and the key in one read
  options.silent_after_start = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  EXPECT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == std::string(kPushed) + "-"; }, 1500ms))
      << "the Esc waited for another key\n"
      << s.KeyboardModeLog() << "\n"
      << s.ScreenDump();
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
}

// The program ends while the question is still out. A normal ending waits,
// within the ending's bound, for the answer, so that the shell never gets
// it; a signal hands the terminal back at once, as on every signal ending.
// Either way nothing is pushed, and the terminal gets its modes back.
struct UnansweredEndingCase {
  const char* name;
  Answers answers;
  void (*end)(Session& s);
  bool normal;  // an ending the program chose, not a signal
};
std::string Name(const UnansweredEndingCase& c) { return c.name; }
void PrintTo(const UnansweredEndingCase& c, std::ostream* out) { *out << Name(c); }

class UnansweredEnding : public testing::TestWithParam<UnansweredEndingCase> {};

TEST_P(UnansweredEnding, LeavesNothingForTheShell) {
  const UnansweredEndingCase& c = GetParam();
  SpawnOptions options;
  options.answers = c.answers;
  options.answer_delay = 400ms;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  const auto started = tavo::MonotonicClock::now();
  c.end(s);
  const auto status = s.WaitExit(3s);
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_LT(tavo::MonotonicClock::now() - started, binary::kEndingBound + 500ms) << "the ending waited too long";
  if (c.normal) {
    EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
    s.PumpFor(600ms);  // an answer the program did not wait for would come now
    EXPECT_EQ(LeftForTheShell(s), "");
  }
  EXPECT_EQ(s.KeyboardModeLog(), "");
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << pty::DescribeModes(s.ModesNow());
}

INSTANTIATE_TEST_SUITE_P(
    SlowTerminal, UnansweredEnding,
    testing::Values(
        UnansweredEndingCase{"KittyFour", Answers::KittyKeyboard, [](Session& s) { s.Send("4"); }, true},
        UnansweredEndingCase{"LegacyFour", Answers::Emulator, [](Session& s) { s.Send("4"); }, true},
        UnansweredEndingCase{"SilentFour", Answers::None, [](Session& s) { s.Send("4"); }, true},
        UnansweredEndingCase{"KittySigterm", Answers::KittyKeyboard, [](Session& s) { s.Signal(SIGTERM); }, false},
        UnansweredEndingCase{"KittySighup", Answers::KittyKeyboard, [](Session& s) { s.Signal(SIGHUP); }, false},
        UnansweredEndingCase{"SilentSigint", Answers::None, [](Session& s) { s.Signal(SIGINT); }, false}),
    CaseName<UnansweredEndingCase>);

// A stop while the question is out reads the answer before the shell can:
// nothing is left for it while stopped, and after the continue the flags
// are pushed where the answer said the protocol is there.
struct UnansweredStopCase {
  const char* name;
  Answers answers;
  bool pushed;
};
std::string Name(const UnansweredStopCase& c) { return c.name; }
void PrintTo(const UnansweredStopCase& c, std::ostream* out) { *out << Name(c); }

class UnansweredStop : public testing::TestWithParam<UnansweredStopCase> {};

TEST_P(UnansweredStop, ReadsTheAnswerAndContinues) {
  const UnansweredStopCase& c = GetParam();
  SpawnOptions options;
  options.answers = c.answers;
  options.answer_delay = 200ms;
  options.foreground_job = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_TRUE(StopAsTheShellSeesIt(s));
  s.PumpFor(kPastProbeWait);
  EXPECT_EQ(LeftForTheShell(s), "");
  EXPECT_EQ(s.KeyboardModeLog(), "") << "pushed while stopped";
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  EXPECT_EQ(s.KeyboardModeLog(), c.pushed ? std::string(kPushed) : "");
  s.Send(c.pushed ? KittyText("4") : "4");
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_EQ(s.KeyboardModeLog(), c.pushed ? std::string(kPushed) + "-" : "");
  EXPECT_EQ(LeftForTheShell(s), "");
}

INSTANTIATE_TEST_SUITE_P(SlowTerminal, UnansweredStop,
                         testing::Values(UnansweredStopCase{"Kitty", Answers::KittyKeyboard, true},
                                         UnansweredStopCase{"AttributesOnly", Answers::Emulator, false},
                                         UnansweredStopCase{"Silent", Answers::None, false}),
                         CaseName<UnansweredStopCase>);

// ---------------------------------------------------------------------------
// Real terminals' answers, whatever their length

struct AnswerCase {
  const char* name;
  std::string attributes;  // the answer to ESC [ c
  Answers answers;         // KittyKeyboard: the flags come first
};
std::string Name(const AnswerCase& c) { return c.name; }
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << Name(c); }

class TerminalAnswer : public testing::TestWithParam<AnswerCase> {};

// The answer types nothing: the menu waits with no notice and no beep, and
// the flags are pushed only where the terminal answered them.
TEST_P(TerminalAnswer, TypesNothingAtTheMenu) {
  const AnswerCase& c = GetParam();
  SpawnOptions options;
  options.answers = c.answers;
  options.attributes_answer = c.attributes;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.PumpFor(500ms);
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  EXPECT_FALSE(NoticeShown(s)) << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0);
  const bool kitty = c.answers == Answers::KittyKeyboard;
  EXPECT_EQ(s.KeyboardModeLog(), kitty ? std::string(kPushed) : "");
  s.Send(kitty ? kEscDown : "\x1b");
  ExpectCleanExit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalAnswer,
    testing::Values(AnswerCase{"XtermVt420", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", Answers::Emulator},
                    AnswerCase{"XtermVt525", "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28c", Answers::Emulator},
                    AnswerCase{"WindowsTerminal", "\x1b[?61;4;6;7;14;21;22;23;24;28;32;42c", Answers::Emulator},
                    AnswerCase{"Foot", "\x1b[?62;4;22c", Answers::KittyKeyboard},
                    AnswerCase{"EveryFeatureWithKitty",
                               "\x1b[?65;1;2;3;4;6;7;8;9;12;15;16;17;18;19;21;22;23;24;28;29;32;39;42;44;45;46;"
                               "47;48;49;50;51;52;53;54;55;56;57;58;59;60;61c",
                               Answers::KittyKeyboard}),
    CaseName<AnswerCase>);

// ---------------------------------------------------------------------------
// Terminals where the protocol is not asked for

struct LegacyCase {
  const char* name;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};
std::string Name(const LegacyCase& c) { return c.name; }
void PrintTo(const LegacyCase& c, std::ostream* out) { *out << Name(c); }

class LegacyTerminal : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyTerminal, IsNeverAskedAndKeepsItsKeys) {
  SpawnOptions options = KittyTerminal();
  options.environment = GetParam().environment;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  EXPECT_EQ(s.TerminalBytes().find("\x1b[?u"), std::string::npos);
  EXPECT_EQ(s.KeyboardModeLog(), "");
  s.Send("4");
  ExpectCleanExit(s);
  EXPECT_EQ(s.KeyboardModeLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Kitty, LegacyTerminal,
                         testing::Values(LegacyCase{"LinuxConsole", {{"TERM", "linux"}}},
                                         LegacyCase{"InsideTmux",
                                                    {{"TMUX", "/tmp/tmux-0/default,1,0"}, {"TERM", "xterm-256color"}}},
                                         LegacyCase{"TmuxTerm", {{"TERM", "tmux-256color"}, {"TMUX", std::nullopt}}},
                                         LegacyCase{"Screen", {{"TERM", "screen"}, {"TMUX", std::nullopt}}}),
                         CaseName<LegacyCase>);

}  // namespace
}  // namespace tavo
