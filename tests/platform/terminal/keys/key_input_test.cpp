// The Esc timeout of the key input: counted from the last byte received, set
// by ESCDELAY, and absent under the kitty keyboard protocol.
#include "platform/terminal/keys/key_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// Character 0 marks an extended key, told apart by its scan code alone.
constexpr Key kUp{0x00, 0x48};
constexpr Key kLetterA{'a', 0x1E};

TEST_P(KeyInputTiming, DecidesByTheLastByte) {
  const TimingCase& c = GetParam();
  KeyInput input;
  input.set_escape_timeout(c.timeout_ms);
  KeyBuffer buffer;
  for (const Arrival& arrival : c.arrivals) {
    // The program looks again just before each byte, as a wait that ends at
    // the deadline would.
    input.Deliver(arrival.at_ms - 1, nullptr, buffer);
    // The look before this call must come first: with Esc at 0 and `[` at 101, the look at 100
    // releases Esc, so `[` then arrives as a plain key.
    input.Add(arrival.bytes, arrival.at_ms);
    input.Deliver(arrival.at_ms, nullptr, buffer);
  }
  input.Deliver(c.last_look_ms, nullptr, buffer);
  // Drained only after the last look, so this checks what was delivered and in which order, not at
  // which look.
  std::vector<Key> words;
  while (buffer.Peek()) words.push_back(buffer.Take());
  EXPECT_EQ(words, c.words);
}

// The deadline is inclusive: a lone Esc is held at 99 and delivered at 100. Each byte restarts the
// count, so Up completes at 180 from two gaps of 90, and `[` at 60 moves the deadline to 160,
// leaving a look at 159 empty.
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
        TimingCase{"NoTimeoutStillTakesKeys", std::nullopt, {{"a\x1b[A", 0}}, 0, {kLetterA, kUp}}),
    CaseName<TimingCase>);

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
