// The built program in a pseudo-terminal whose other side answers as real
// terminals do over a slow link: answers a byte at a time, answers that
// come late or never, strings sent in answer to queries, sequences that
// never end, and answers far longer than usual.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "pc/monotonic_clock.h"
#include "support/binary_support.h"
#include "support/case_name.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using binary::ExpectCleanExit;
using binary::kEndingBound;
using binary::LeftForTheShell;
using binary::MenuShown;
using binary::NoticeShown;
using binary::RssKb;
using binary::StartToHomeScreen;
using binary::StartToMenu;
using binary::StopAsTheShellSeesIt;
using pty::Session;
using pty::SpawnOptions;
using Answers = SpawnOptions::Answers;
using Clock = tavo::MonotonicClock;
using namespace std::chrono_literals;

constexpr std::string_view kPushed = "+31";
constexpr std::string_view kKittyEscDown = "\x1b[27u";
constexpr std::string_view kKittyEscUp = "\x1b[27;1:3u";
constexpr std::string_view kWattsPrompt = "Inserisci la potenza di un apparecchio elettrico (in Watt): ";

// The time since a moment, for the bounds an ending promises.
auto Since(Clock::time_point start) { return Clock::now() - start; }

// Menu choice 1 opens the cost screen with nothing typed into the power:
// whatever came before was no key.
void ExpectCostScreenWithNothingTyped(Session& s) {
  s.Send("1");
  ASSERT_TRUE(s.WaitForTextAt(8, 5, kWattsPrompt)) << s.ScreenDump();
  s.PumpFor(200ms);
  EXPECT_EQ(s.Text(8, 65, 16).find_first_not_of(" █"), std::string::npos) << s.ScreenDump();
}

// ---------------------------------------------------------------------------
// The start-up answer a byte at a time, 150 ms apart

struct ByteByByteCase {
  const char* name;
  Answers answers;
  std::string attributes;  // the terminal's answer to ESC [ c
};
std::string Name(const ByteByByteCase& c) { return c.name; }
void PrintTo(const ByteByByteCase& c, std::ostream* out) { *out << Name(c); }

class AnswerByteByByte : public testing::TestWithParam<ByteByByteCase> {};
class EscWhileTheAnswerIsOwed : public testing::TestWithParam<ByteByByteCase> {};

SpawnOptions ByteByByte(const ByteByByteCase& c) {
  SpawnOptions options;
  options.answers = c.answers;
  options.attributes_answer = c.attributes;
  options.answer_delay = 300ms;
  options.answer_byte_gap = 150ms;
  return options;
}

// However slowly the answer comes, none of its bytes is a key: the home
// screen gives way to the menu by itself, with no notice and no beep, and
// a kitty terminal still gets its flags.
TEST_P(AnswerByteByByte, IsNoKey) {
  const ByteByByteCase& c = GetParam();
  Session s(ByteByByte(c));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  const bool kitty = c.answers == Answers::KittyKeyboard;
  const auto answer_time = 300ms + 150ms * (c.attributes.size() + (kitty ? 5 : 0));
  s.PumpFor(std::chrono::duration_cast<std::chrono::milliseconds>(answer_time) + 500ms);
  ASSERT_TRUE(s.running()) << "the answer ended the program\n" << s.ScreenDump();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  EXPECT_FALSE(NoticeShown(s)) << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0);
  EXPECT_EQ(s.KeyboardModeLog(), kitty ? std::string(kPushed) : "");
  s.Send(kitty ? std::string(kKittyEscDown) + std::string(kKittyEscUp) : "\x1b");
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_EQ(LeftForTheShell(s), "");
}

// An Esc typed while the answer is owed ends the program once the answer
// shows it was no part of it, and the rest of the answer is read before the
// terminal is handed back: the shell gets none of it.
TEST_P(EscWhileTheAnswerIsOwed, StillEndsTheProgram) {
  const ByteByByteCase& c = GetParam();
  Session s(ByteByByte(c));
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  s.Send("\x1b");
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  EXPECT_EQ(s.KeyboardModeLog(), "");
  s.PumpFor(600ms);  // what the program did not read would come now
  EXPECT_EQ(LeftForTheShell(s), "");
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << pty::DescribeModes(s.ModesNow());
}

const ByteByByteCase kXtermVt100{"XtermVt100", Answers::Emulator, "\x1b[?1;2c"};
const ByteByByteCase kKitty{"Kitty", Answers::KittyKeyboard, "\x1b[?62;c"};
const ByteByByteCase kLinuxConsole{"LinuxConsole", Answers::Emulator, "\x1b[?6c"};

INSTANTIATE_TEST_SUITE_P(SlowLink, AnswerByteByByte,
                         testing::Values(kXtermVt100,
                                         ByteByByteCase{"XtermVt420", Answers::Emulator,
                                                        "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"},
                                         kKitty, kLinuxConsole),
                         CaseName<ByteByByteCase>);
// xterm's VT420 answer takes 5 s at this pace: the rest of it would outlast
// the fence's cap after an early Esc.
INSTANTIATE_TEST_SUITE_P(SlowLink, EscWhileTheAnswerIsOwed, testing::Values(kXtermVt100, kKitty, kLinuxConsole),
                         CaseName<ByteByByteCase>);

// A terminal that never answers: an Esc in the first second ends the
// program once the answer's deadline has passed.
TEST(SlowLinkSilentTerminal, EscInTheFirstSecondEndsByTheDeadline) {
  SpawnOptions options;
  options.answers = Answers::None;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  const auto pressed = Clock::now();
  s.Send("\x1b");
  const auto status = s.WaitExit(5s);
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
  EXPECT_LT(Since(pressed), 1s + kEndingBound + 500ms);
  EXPECT_EQ(LeftForTheShell(s), "");
}

// ---------------------------------------------------------------------------
// The fence over a link whose answers come late, or never

SpawnOptions LateKitty(std::chrono::milliseconds start_delay, std::chrono::milliseconds later_delay) {
  SpawnOptions options;
  options.answers = Answers::KittyKeyboard;
  options.answer_delay = start_delay;
  options.later_answer_delay = later_delay;
  return options;
}

// Starts the program in a kitty terminal and waits for the flags.
void StartToMenuWithFlags(Session& s) {
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == kPushed; })) << s.KeyboardModeLog();
}

// Esc held for 300 ms, then the answer behind the pop 900 ms late: 1.2 s
// in all, longer than a second, shorter than the four round trips that the
// start-up answer measured.
TEST(SlowLinkFence, WaitsForAnAnswerNineHundredMillisecondsLate) {
  Session s(LateKitty(600ms, 900ms));
  ASSERT_NO_FATAL_FAILURE(StartToMenuWithFlags(s));
  const auto pressed = Clock::now();
  s.Send(kKittyEscDown);
  s.PumpFor(300ms);
  s.Send(kKittyEscUp);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_GE(Since(pressed), 1100ms) << "ended before the answer came";
  EXPECT_LT(Since(pressed), 5s);
  s.PumpFor(1s);  // an answer the program did not wait for would come now
  EXPECT_EQ(LeftForTheShell(s), "");
  EXPECT_EQ(s.KeyboardModeLog(), std::string(kPushed) + "-");
}

// A terminal that answered at start-up but not behind the pop: the fence
// waits its whole bound, four round trips, and no longer than the cap.
TEST(SlowLinkFence, TerminalThatStopsAnsweringGetsTheLinksBound) {
  SpawnOptions options = LateKitty(600ms, 900ms);
  options.silent_after_start = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenuWithFlags(s));
  const auto pressed = Clock::now();
  s.Send(std::string(kKittyEscDown) + std::string(kKittyEscUp));
  const auto status = s.WaitExit(8s);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
  EXPECT_GE(Since(pressed), 2s) << "the short bound of a terminal that never answered";
  EXPECT_LT(Since(pressed), 6s) << "past the cap";
}

// An ending signal does not wait for the slow link: the hand-back that the
// Esc began ends at once.
TEST(SlowLinkFence, EndingSignalEndsAtOnce) {
  SpawnOptions options = LateKitty(600ms, 900ms);
  options.silent_after_start = true;
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToMenuWithFlags(s));
  s.Send(std::string(kKittyEscDown) + std::string(kKittyEscUp));
  s.PumpFor(300ms);
  ASSERT_TRUE(s.running());
  const auto signalled = Clock::now();
  s.Signal(SIGTERM);
  const auto status = s.WaitExit(3s);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_LT(Since(signalled), kEndingBound + 500ms);
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore())) << pty::DescribeModes(s.ModesNow());
}

// ---------------------------------------------------------------------------
// Strings from the terminal: replies to queries the shell or another
// program sent, arriving late at the menu

struct StringCase {
  const char* name;
  std::string bytes;
};
std::string Name(const StringCase& c) { return c.name; }
void PrintTo(const StringCase& c, std::ostream* out) { *out << Name(c); }

class TerminalString : public testing::TestWithParam<StringCase> {};

void ExpectMenuUntouched(Session& s) {
  s.PumpFor(300ms);
  ASSERT_TRUE(s.running()) << s.ScreenDump();
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  EXPECT_FALSE(NoticeShown(s)) << s.ScreenDump();
  EXPECT_EQ(s.bells(), 0);
}

TEST_P(TerminalString, WholeIsNoKey) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send(GetParam().bytes);
  ASSERT_NO_FATAL_FAILURE(ExpectMenuUntouched(s));
  ASSERT_NO_FATAL_FAILURE(ExpectCostScreenWithNothingTyped(s));
}

// Pieces of 3 bytes 40 ms apart: within the Esc timeout of an ESC, far
// slower than a terminal writes.
TEST_P(TerminalString, InPiecesIsNoKey) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  const std::string& bytes = GetParam().bytes;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    s.Send(bytes.substr(at, 3));
    s.PumpFor(40ms);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectMenuUntouched(s));
  ASSERT_NO_FATAL_FAILURE(ExpectCostScreenWithNothingTyped(s));
}

INSTANTIATE_TEST_SUITE_P(Replies, TerminalString,
                         testing::Values(StringCase{"Osc11Background", "\x1b]11;rgb:1111/2222/3333\x1b\\"},
                                         StringCase{"Osc10ForegroundWithBel", "\x1b]10;rgb:ffff/ffff/ffff\x07"},
                                         StringCase{"Osc4PaletteColour", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
                                         StringCase{"DcsXtgettcap", "\x1bP1+r544e=787465726d2d323536636f6c6f72\x1b\\"},
                                         StringCase{"DcsXtgettcapRefused", "\x1bP0+r\x1b\\"},
                                         StringCase{"DcsDecrqssCursorStyle", "\x1bP1$r2 q\x1b\\"},
                                         StringCase{"DcsDecrqssGraphicRendition", "\x1bP1$r0m\x1b\\"},
                                         StringCase{"ApcKittyGraphics", "\x1b_Gi=31;OK\x1b\\"},
                                         StringCase{"SeveralInARow",
                                                    "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]10;rgb:ffff/ffff/ffff\x1b\\"
                                                    "\x1bP1$r0m\x1b\\"}),
                         CaseName<StringCase>);

// At the menu: the introducer, then the filler repeated for total bytes,
// with no end; then nothing for settle. What the program kept of it stays
// under half a megabyte, the menu took none of it, and the next key works.
void ExpectEndlessUnitDropped(std::string_view introducer, std::string_view filler, std::size_t total,
                              std::chrono::milliseconds settle) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.PumpFor(300ms);
  const long rss_before_kb = RssKb(s.pid());
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += filler;
  s.Send(introducer);
  for (std::size_t sent = 0; sent < total; sent += chunk.size()) {
    s.Send(chunk);
    s.Pump(0ms);
  }
  s.PumpFor(settle);
  EXPECT_LT(RssKb(s.pid()) - rss_before_kb, 512) << "kB kept";
  ASSERT_NO_FATAL_FAILURE(ExpectMenuUntouched(s));
  ASSERT_NO_FATAL_FAILURE(ExpectCostScreenWithNothingTyped(s));
}

// A string that never ends, a megabyte long: read without being kept,
// dropped once nothing more came for a second.
TEST(TerminalString, MegabyteUnterminatedIsDroppedAndKeysWorkAfter) {
  ExpectEndlessUnitDropped("\x1b]11;", "rgb:1111/2222/3333;", 1024 * 1024, 1500ms);
}

// A reply cut off by the terminal and an arrow key after it: the string
// ends at the arrow key's ESC, which is a key again.
TEST(TerminalString, CutOffByAKeyLetsTheKeyThrough) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  s.Send("\x1b]11;rgb:1111/22");
  s.PumpFor(50ms);
  s.Send("\x1b[A");  // an extended key: the menu ignores it
  ASSERT_NO_FATAL_FAILURE(ExpectMenuUntouched(s));
  ASSERT_NO_FATAL_FAILURE(ExpectCostScreenWithNothingTyped(s));
}

// ---------------------------------------------------------------------------
// A control sequence that never ends

// Four megabytes of parameter bytes after ESC [: kept within a few
// kilobytes, and given up by the Esc timeout once the stream stops.
TEST(EndlessSequence, StaysSmallAndTheNextKeyWorks) { ExpectEndlessUnitDropped("\x1b[", "1;", 4 * 1024 * 1024, 500ms); }

// ---------------------------------------------------------------------------
// A 10 kB answer at the fence

SpawnOptions LongAnswerKitty() {
  SpawnOptions options;
  options.answers = Answers::KittyKeyboard;
  std::string answer = "\x1b[?62;";
  while (answer.size() < 10'000) answer += "22;";
  options.attributes_answer = answer + "c";
  options.foreground_job = true;
  return options;
}

// The stop finds the answer behind its pop however long it is: it stops at
// once, not after the fence's bound, and leaves nothing for the shell.
TEST(LongAnswer, StopFindsItAtOnce) {
  Session s(LongAnswerKitty());
  ASSERT_NO_FATAL_FAILURE(StartToMenuWithFlags(s));
  const auto stopped = Clock::now();
  ASSERT_TRUE(StopAsTheShellSeesIt(s));
  EXPECT_LT(Since(stopped), 800ms) << "waited out the bound instead";
  s.PumpFor(300ms);
  EXPECT_EQ(LeftForTheShell(s), "");
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return s.KeyboardModeLog() == std::string(kPushed) + "-" + std::string(kPushed); }))
      << s.KeyboardModeLog();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  const auto pressed = Clock::now();
  s.Send(std::string(kKittyEscDown) + std::string(kKittyEscUp));
  ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(s));
  EXPECT_LT(Since(pressed), 800ms) << "waited out the bound instead";
  EXPECT_EQ(LeftForTheShell(s), "");
}

}  // namespace
}  // namespace tavo
