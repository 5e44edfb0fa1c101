// The Esc timeout of the key input: counted from the last byte received, set
// by ESCDELAY, and absent under the kitty keyboard protocol.
#include "platform/terminal/keys/key_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/keys/sequence_scan.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// ---------------------------------------------------------------------------
// ESCDELAY

struct EscdelayCase {
  const char* name;
  // Null and the empty string are separate cases, and both must give the default timeout.
  const char* value;  // nullptr: unset
  int timeout_ms;
};
std::string Name(const EscdelayCase& c) { return c.name; }
// GoogleTest finds this overload through the argument's namespace and prints the case name on
// failure instead of a raw dump of the struct.
void PrintTo(const EscdelayCase& c, std::ostream* out) { *out << Name(c); }

class EscdelayTest : public testing::TestWithParam<EscdelayCase> {};

TEST_P(EscdelayTest, GivesTheTimeout) { EXPECT_EQ(EscapeTimeoutMs(GetParam().value), GetParam().timeout_ms); }

// A value counts only if the whole string is a number from 0 to 1000. Zero is a real setting, not
// a request for the default, and 1001 falls back to the default instead of being clamped to 1000.
INSTANTIATE_TEST_SUITE_P(Keys, EscdelayTest,
                         testing::Values(EscdelayCase{"Unset", nullptr, kEscapeTimeoutMs},
                                         EscdelayCase{"Empty", "", kEscapeTimeoutMs},
                                         EscdelayCase{"Milliseconds", "250", 250}, EscdelayCase{"Zero", "0", 0},
                                         EscdelayCase{"Longest", "1000", kLongestEscapeTimeoutMs},
                                         EscdelayCase{"TooLong", "1001", kEscapeTimeoutMs},
                                         EscdelayCase{"Negative", "-5", kEscapeTimeoutMs},
                                         EscdelayCase{"Fraction", "2.5", kEscapeTimeoutMs},
                                         EscdelayCase{"TrailingText", "50ms", kEscapeTimeoutMs},
                                         EscdelayCase{"LeadingBlank", " 50", kEscapeTimeoutMs},
                                         EscdelayCase{"Word", "slow", kEscapeTimeoutMs},
                                         EscdelayCase{"Huge", "99999999999999999999", kEscapeTimeoutMs}),
                         CaseName<EscdelayCase>);

// ---------------------------------------------------------------------------
// Bytes as they arrive

struct Arrival {
  const char* bytes;
  // Must rise from one arrival to the next, because the test also looks at `at_ms - 1`, which
  // would otherwise step back before the previous byte.
  int64_t at_ms;
};

struct TimingCase {
  const char* name;
  std::optional<int> timeout_ms;  // nullopt: the kitty keyboard protocol
  std::vector<Arrival> arrivals;  // each delivered as it comes, and again at its time
  int64_t last_look_ms;           // a last delivery
  // The exact keys in order; an empty list means the bytes must still be held back.
  std::vector<Key> words;
};
std::string Name(const TimingCase& c) { return c.name; }
void PrintTo(const TimingCase& c, std::ostream* out) { *out << Name(c); }

class KeyInputTiming : public testing::TestWithParam<TimingCase> {};

constexpr Key kUp{0x00, 0x48};
constexpr Key kLetterA{'a', 0x1E};
constexpr Key kDigit1{'1', 0x02};
constexpr Key kCtrlC{0x03, 0x2E};

// Feeds the arrivals, looks once more at last_look_ms, and gives the words.
std::vector<Key> WordsAfter(KeyInput& input, const std::vector<Arrival>& arrivals, int64_t last_look_ms) {
  KeyBuffer buffer;
  for (const Arrival& arrival : arrivals) {
    // The program looks again just before each byte, as a wait that ends at
    // the deadline would.
    input.Deliver(arrival.at_ms - 1, nullptr, buffer);
    input.Add(arrival.bytes, arrival.at_ms);
    input.Deliver(arrival.at_ms, nullptr, buffer);
  }
  input.Deliver(last_look_ms, nullptr, buffer);
  std::vector<Key> words;
  while (buffer.Peek()) words.push_back(buffer.Take());
  return words;
}

TEST_P(KeyInputTiming, DecidesByTheLastByte) {
  const TimingCase& c = GetParam();
  KeyInput input;
  input.set_escape_timeout(c.timeout_ms);
  EXPECT_EQ(WordsAfter(input, c.arrivals, c.last_look_ms), c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyInputTiming,
    testing::Values(
        TimingCase{"UpWithGapsUnderTheTimeout", 100, {{"\x1b", 0}, {"[", 90}, {"A", 180}}, 180, {kUp}},
        TimingCase{"UpAtOnce", 100, {{"\x1b[A", 0}}, 0, {kUp}},
        TimingCase{"GapBeyondTheTimeoutSplitsIt", 100, {{"\x1b", 0}, {"[", 101}}, 101, {EscapeKey(), Key{'[', 0x1A}}},
        TimingCase{"LoneEscAtTheTimeout", 100, {{"\x1b", 0}}, 100, {EscapeKey()}},
        TimingCase{"LoneEscBeforeTheTimeoutWaits", 100, {{"\x1b", 0}}, 99, {}},
        TimingCase{"TimeoutFromTheLastByte", 100, {{"\x1b", 0}, {"[", 60}}, 159, {}},
        TimingCase{"NoTimeoutWaitsForEver", std::nullopt, {{"\x1b", 0}}, 60'000, {}},
        TimingCase{"NoTimeoutStillTakesKeys", std::nullopt, {{"a\x1b[A", 0}}, 0, {kLetterA, kUp}},
        // Strings and reports are no keys, however slowly they come.
        TimingCase{"ColourReplyIsNoKey", 100, {{"\x1b]11;rgb:1111/2222/3333\x1b\\", 0}, {"1", 10}}, 10, {kDigit1}},
        TimingCase{"ColourReplyInPiecesOverASlowLink",
                   100,
                   {{"\x1b]11;rgb:11", 0}, {"11/2222", 300}, {"/3333\x1b", 600}, {"\\", 900}, {"1", 950}},
                   950,
                   {kDigit1}},
        TimingCase{"ReportInPiecesOverASlowLink",
                   100,
                   {{"\x1b[?6", 0}, {"4;1", 150}, {";2c", 300}, {"1", 310}},
                   310,
                   {kDigit1}},
        TimingCase{"UnterminatedStringEatsKeysUntilItsQuietTime",
                   100,
                   {{"\x1bP1$r0", 0}, {"1", 500}, {"1", 1500 + kQuietStringMs}},
                   1500 + kQuietStringMs,
                   {kDigit1}},
        TimingCase{"StringCutOffByAControlKey", 100, {{"\x1b]0;title", 0}, {"\x03", 10}}, 10, {kCtrlC}},
        TimingCase{"StringCutOffByAnEscape", 100, {{"\x1b]0;title", 0}, {"\x1b[A", 10}}, 10, {kUp}},
        TimingCase{"StringUnderTheKittyProtocol", std::nullopt, {{"\x1b_Gi=31;OK\x1b\\\x1b[97u", 0}}, 0, {kLetterA}},
        TimingCase{"UnterminatedStringUnderTheKittyProtocolEnds",
                   std::nullopt,
                   {{"\x1b]11;rgb:1111", 0}, {"\x1b[97u", 1 + kQuietStringMs}},
                   1 + kQuietStringMs,
                   {kLetterA}},
        // No key sends Esc before a report: the Esc was the key on its own.
        TimingCase{"EscThenAReport", 100, {{"\x1b", 0}, {"\x1b[?62;c", 50}}, 50, {EscapeKey()}}),
    CaseName<TimingCase>);

// While the start-up answer is owed, an Esc that may be its first byte
// waits for the answer's deadline, or for the bytes that show what it is.
struct HoldCase {
  const char* name;
  std::vector<Arrival> arrivals;
  int64_t last_look_ms;
  std::vector<Key> words;
  ProbeState probe;  // the state of the question afterwards
};
std::string Name(const HoldCase& c) { return c.name; }
void PrintTo(const HoldCase& c, std::ostream* out) { *out << Name(c); }

class KeyInputAnswerOwed : public testing::TestWithParam<HoldCase> {};

constexpr int64_t kAnswerDeadlineMs = 1000;

// The first count bytes (all by default), one every gap_ms from start_ms;
// the arrivals point into them.
std::vector<Arrival> OneByOne(const std::vector<std::string>& bytes, int64_t start_ms, int64_t gap_ms,
                              std::size_t count = SIZE_MAX) {
  std::vector<Arrival> arrivals;
  for (std::size_t i = 0; i < std::min(count, bytes.size()); ++i) {
    arrivals.push_back({bytes[i].c_str(), start_ms + static_cast<int64_t>(i) * gap_ms});
  }
  return arrivals;
}

const std::vector<std::string> kLinuxConsoleAnswer = {"\x1b", "[", "?", "6", "c"};
const std::vector<std::string> kKittyAnswer = {"\x1b", "[", "?", "0", "u", "\x1b", "[", "?", "6", "2", ";", "c"};
const std::vector<std::string> kEscThenKittyAnswer = {"\x1b", "\x1b", "[", "?", "0", "u", "\x1b",
                                                      "[",    "?",    "6", "2", ";", "c"};

TEST_P(KeyInputAnswerOwed, EscWaitsForWhatFollows) {
  const HoldCase& c = GetParam();
  KeyInput input;
  input.set_probe_state(ProbeState::Asked);
  input.set_answer_deadline(kAnswerDeadlineMs);
  EXPECT_EQ(WordsAfter(input, c.arrivals, c.last_look_ms), c.words);
  EXPECT_EQ(static_cast<int>(input.probe_state()), static_cast<int>(c.probe));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyInputAnswerOwed,
    testing::Values(
        HoldCase{"LoneEscBeforeTheDeadlineWaits", {{"\x1b", 100}}, kAnswerDeadlineMs - 1, {}, ProbeState::Asked},
        HoldCase{"LoneEscAtTheDeadlineIsEsc", {{"\x1b", 100}}, kAnswerDeadlineMs, {EscapeKey()}, ProbeState::Asked},
        HoldCase{"EscBracketAtTheDeadline", {{"\x1b[", 100}}, kAnswerDeadlineMs, {Key{0x00, 0x1A}}, ProbeState::Asked},
        HoldCase{"EscThenALetterIsAlt", {{"\x1b", 100}, {"x", 400}}, 400, {Key{0x00, 0x2D}}, ProbeState::Asked},
        HoldCase{"EscThenAnArrowKey", {{"\x1b", 100}, {"[", 400}, {"A", 600}}, 600, {kUp}, ProbeState::Asked},
        HoldCase{"KittyAnswerByteByByte", OneByOne(kKittyAnswer, 100, 150), 100 + 11 * 150, {}, ProbeState::Kitty},
        HoldCase{"EscBeforeTheAnswerByteByByte",
                 OneByOne(kEscThenKittyAnswer, 100, 150, 4),
                 100 + 3 * 150,
                 {EscapeKey()},
                 ProbeState::Asked},
        HoldCase{"EscBeforeTheWholeAnswer",
                 OneByOne(kEscThenKittyAnswer, 100, 150),
                 100 + 12 * 150,
                 {EscapeKey()},
                 ProbeState::Kitty},
        HoldCase{"LinuxConsoleAnswerByteByByte", OneByOne(kLinuxConsoleAnswer, 100, 150), 800, {}, ProbeState::Legacy}),
    CaseName<HoldCase>);

// An answered question lets a lone Esc go by the Esc timeout again.
TEST(KeyInputAnswerOwed, NoHoldOnceAnswered) {
  KeyInput input;
  input.set_probe_state(ProbeState::Legacy);
  input.set_answer_deadline(kAnswerDeadlineMs);
  KeyBuffer buffer;
  input.Add("\x1b", 100);
  EXPECT_EQ(input.DeadlineMs(), 100 + kEscapeTimeoutMs);
}

// When held bytes are taken as they are, from their last byte at 100, with
// the answer's deadline at 1000: every kind of bytes with and without the
// Esc timeout.
struct HeldBytesCase {
  const char* name;
  HeldKind kind;
  std::optional<int> timeout_ms;
  std::optional<int64_t> deadline_ms;
};
std::string Name(const HeldBytesCase& c) { return c.name; }
void PrintTo(const HeldBytesCase& c, std::ostream* out) { *out << Name(c); }

class KeyInputHeld : public testing::TestWithParam<HeldBytesCase> {};

TEST_P(KeyInputHeld, DeadlineIs) {
  EXPECT_EQ(HeldDeadlineMs(GetParam().kind, 100, GetParam().timeout_ms, 1000), GetParam().deadline_ms);
}

INSTANTIATE_TEST_SUITE_P(
    KindByTimeout, KeyInputHeld,
    testing::Values(HeldBytesCase{"Nothing", HeldKind::Nothing, 100, std::nullopt},
                    HeldBytesCase{"NothingUnderKitty", HeldKind::Nothing, std::nullopt, std::nullopt},
                    HeldBytesCase{"Keys", HeldKind::Keys, 100, 200},
                    HeldBytesCase{"KeysUnderKitty", HeldKind::Keys, std::nullopt, std::nullopt},
                    HeldBytesCase{"AnswerStart", HeldKind::AnswerStart, 100, 1000},
                    HeldBytesCase{"AnswerStartPastItsDeadline", HeldKind::AnswerStart, 1000, 1100},
                    HeldBytesCase{"AnswerStartUnderKitty", HeldKind::AnswerStart, std::nullopt, 1000},
                    HeldBytesCase{"NoKey", HeldKind::NoKey, 100, 100 + kQuietStringMs},
                    HeldBytesCase{"NoKeyUnderKitty", HeldKind::NoKey, std::nullopt, 100 + kQuietStringMs},
                    HeldBytesCase{"Skipped", HeldKind::Skipped, 100, 200},
                    HeldBytesCase{"SkippedUnderKitty", HeldKind::Skipped, std::nullopt, 100 + kQuietStringMs}),
    CaseName<HeldBytesCase>);

// A sequence that never ends is skipped past a bound: what is kept stays
// small, and the keys after its end are keys again. A report so long keeps
// its kind, so that the start-up question still learns its answer.
TEST(KeyInputBound, EndlessSequenceIsSkippedWithoutBeingKept) {
  KeyInput input;
  KeyBuffer buffer;
  input.Add("\x1b[", 0);
  std::string chunk;
  while (chunk.size() < 4096) chunk += "1;";
  for (int i = 0; i < 256; ++i) {  // 1 MiB
    input.Add(chunk, i);
    input.Deliver(i, nullptr, buffer);
    ASSERT_LE(input.undecoded().size(), kLongestHeldSequence) << i;
  }
  input.Add("A", 300);  // its end: no key, however the parameters began
  input.Add("x", 300);
  input.Deliver(300, nullptr, buffer);
  ASSERT_TRUE(buffer.Peek());
  EXPECT_EQ(buffer.Take(), (Key{'x', 0x2D}));
  EXPECT_FALSE(buffer.Peek());
}

TEST(KeyInputBound, LongReportStillAnswersTheQuestion) {
  KeyInput input;
  input.set_probe_state(ProbeState::Asked);
  KeyBuffer buffer;
  input.Add("\x1b[?0u\x1b[?62;" + std::string(10'000, '1'), 0);
  input.Deliver(0, nullptr, buffer);
  EXPECT_LE(input.undecoded().size(), kLongestHeldSequence);
  EXPECT_EQ(input.probe_state(), ProbeState::Flagged);
  input.Add("c", 10);
  input.Deliver(10, nullptr, buffer);
  EXPECT_EQ(input.probe_state(), ProbeState::Kitty);
  EXPECT_EQ(input.first_answer_ms(), 0);
  EXPECT_FALSE(buffer.Peek());
}

// Uses the default timeout, as none is set at first.
TEST(KeyInputTiming, DeadlineFollowsTheLastByteAndIsNoneWithoutATimeout) {
  KeyInput input;
  KeyBuffer buffer;
  input.Add("\x1b", 0);
  input.Deliver(0, nullptr, buffer);
  input.Add("[", 70);
  input.Deliver(70, nullptr, buffer);
  EXPECT_EQ(input.DeadlineMs(), 70 + kEscapeTimeoutMs);
  // Takes effect on bytes already waiting: the unfinished sequence stays pending, but its deadline
  // disappears.
  input.set_escape_timeout(std::nullopt);
  EXPECT_EQ(input.DeadlineMs(), std::nullopt);
}

}  // namespace
}  // namespace tavo
