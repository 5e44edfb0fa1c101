// The start-up question about the kitty keyboard protocol: which terminals
// are asked, how the bytes that come back among the keys are sorted into
// answers and keys typed meanwhile, and what each answer decides.
#include "platform/terminal/keys/keyboard_protocol.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <optional>

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/keys/key_decoder.h"
#include "platform/terminal/keys/key_input.h"

namespace tavo {
namespace {

struct AskCase {
  const char* name;
  const char* term;
  const char* tmux;
  bool asked;
};
std::string Name(const AskCase& c) { return c.name; }
void PrintTo(const AskCase& c, std::ostream* out) { *out << Name(c); }

class KittyAsked : public testing::TestWithParam<AskCase> {};

TEST_P(KittyAsked, OnlyWhereTheProtocolCanBeThere) {
  const AskCase& c = GetParam();
  EXPECT_EQ(MayAskForKittyKeyboard(c.term, c.tmux), c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, KittyAsked,
    testing::Values(AskCase{"Xterm", "xterm-256color", nullptr, true}, AskCase{"Kitty", "xterm-kitty", nullptr, true},
                    AskCase{"Foot", "foot", nullptr, true}, AskCase{"EmptyTmux", "xterm", "", true},
                    AskCase{"LinuxConsole", "linux", nullptr, false},
                    AskCase{"InsideTmux", "xterm-256color", "/tmp/tmux-1000/default,7,0", false},
                    AskCase{"TmuxTerm", "tmux-256color", nullptr, false},
                    AskCase{"Screen", "screen.xterm", nullptr, false}, AskCase{"Dumb", "dumb", nullptr, false},
                    AskCase{"NoTerm", nullptr, nullptr, false}),
    CaseName<AskCase>);

// The bytes that come after the question, as the key input reads them: the
// state they leave the question in, and the words they type.
struct AfterQuestion {
  ProbeState state;
  std::vector<Key> words;
};
std::vector<Key> Words(KeyInput& input) {
  KeyBuffer buffer;
  input.Deliver(0, nullptr, buffer);
  std::vector<Key> words;
  while (buffer.Peek()) words.push_back(buffer.Take());
  return words;
}
AfterQuestion ReadAfterQuestion(std::string_view bytes) {
  KeyInput input;
  input.set_probe_state(ProbeState::Asked);
  input.Add(bytes, 0);
  std::vector<Key> words = Words(input);
  return AfterQuestion{input.probe_state(), std::move(words)};
}
std::vector<Key> WordsOf(std::string_view bytes) {
  KeyInput input;
  input.Add(bytes, 0);
  return Words(input);
}

std::string StateName(ProbeState state) {
  switch (state) {
    case ProbeState::Asked: return "Asked";
    case ProbeState::Flagged: return "Flagged";
    case ProbeState::Kitty: return "Kitty";
    case ProbeState::Legacy: return "Legacy";
  }
  return "?";
}

struct AnswerCase {
  const char* name;
  std::string bytes;
  ProbeState state;
  std::string typed;  // the bytes that type the same words on their own
};
std::string Name(const AnswerCase& c) { return c.name; }
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << Name(c); }

class KittyProbeAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(KittyProbeAnswer, SortsAnswersFromTypedKeys) {
  const AnswerCase& c = GetParam();
  const AfterQuestion read = ReadAfterQuestion(c.bytes);
  EXPECT_EQ(StateName(read.state), StateName(c.state));
  EXPECT_EQ(read.words, WordsOf(c.typed));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KittyProbeAnswer,
    testing::Values(AnswerCase{"Nothing", "", ProbeState::Asked, ""},
                    AnswerCase{"Kitty", "\x1b[?0u\x1b[?62;22c", ProbeState::Kitty, ""},
                    AnswerCase{"KittyWithFlagsInForce", "\x1b[?1u\x1b[?64;1;2c", ProbeState::Kitty, ""},
                    AnswerCase{"AttributesOnly", "\x1b[?1;2c", ProbeState::Legacy, ""},
                    AnswerCase{"FlagsAfterTheAttributesDoNotCount", "\x1b[?62c\x1b[?0u", ProbeState::Legacy, ""},
                    AnswerCase{"FlagsSoFar", "\x1b[?0u", ProbeState::Flagged, ""},
                    AnswerCase{"AttributesStillComing", "\x1b[?0u\x1b[?62;", ProbeState::Flagged, ""},
                    AnswerCase{"KeysAround", "1\x1b[?0u\x1b[A\x1b[?62c2", ProbeState::Kitty, "1\x1b[A2"},
                    AnswerCase{"KittyKeyTypedMeanwhile", "\x1b[?0u\x1b[97u\x1b[?62c", ProbeState::Kitty, "\x1b[97u"},
                    AnswerCase{"LoneEscAtTheEnd", "\x1b[?62c\x1b", ProbeState::Legacy, ""},
                    AnswerCase{"SecondAttributesChangeNothing", "\x1b[?62c\x1b[?0u\x1b[?62c", ProbeState::Legacy, ""}),
    CaseName<AnswerCase>);

// Reports that came with no question out answer nothing and type nothing.
TEST(KittyProbeAnswer, WithoutAQuestionChangeNothing) {
  KeyInput input;
  input.Add("\x1b[?0u\x1b[?62;22c", 0);
  EXPECT_EQ(Words(input), std::vector<Key>{});
  EXPECT_EQ(StateName(input.probe_state()), "Legacy");
}

// The question, every state against every event.
struct ProbeCase {
  ProbeState state;
  ProbeEvent event;
  ProbeState next;
};
std::string ProbeEventName(ProbeEvent event) {
  switch (event) {
    case ProbeEvent::Flags: return "Flags";
    case ProbeEvent::Attributes: return "Attributes";
    case ProbeEvent::DeadlineUp: return "DeadlineUp";
  }
  return "?";
}
std::string Name(const ProbeCase& c) { return StateName(c.state) + "On" + ProbeEventName(c.event); }
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << Name(c); }

class KittyProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(KittyProbe, GoesOnTo) {
  const ProbeCase& c = GetParam();
  EXPECT_EQ(StateName(NextProbeState(c.state, c.event)), StateName(c.next));
  EXPECT_EQ(ProbeAwaited(c.state), c.state == ProbeState::Asked || c.state == ProbeState::Flagged);
}

INSTANTIATE_TEST_SUITE_P(
    StateByEvent, KittyProbe,
    testing::Values(ProbeCase{ProbeState::Asked, ProbeEvent::Flags, ProbeState::Flagged},
                    ProbeCase{ProbeState::Asked, ProbeEvent::Attributes, ProbeState::Legacy},  // no flags first
                    ProbeCase{ProbeState::Asked, ProbeEvent::DeadlineUp, ProbeState::Legacy},  // a silent terminal
                    ProbeCase{ProbeState::Flagged, ProbeEvent::Flags, ProbeState::Flagged},
                    ProbeCase{ProbeState::Flagged, ProbeEvent::Attributes, ProbeState::Kitty},   // push the flags
                    ProbeCase{ProbeState::Flagged, ProbeEvent::DeadlineUp, ProbeState::Legacy},  // half an answer
                    ProbeCase{ProbeState::Kitty, ProbeEvent::Flags, ProbeState::Kitty},
                    ProbeCase{ProbeState::Kitty, ProbeEvent::Attributes, ProbeState::Kitty},  // a fence's answer
                    ProbeCase{ProbeState::Kitty, ProbeEvent::DeadlineUp, ProbeState::Kitty},
                    ProbeCase{ProbeState::Legacy, ProbeEvent::Flags, ProbeState::Legacy},  // too late
                    ProbeCase{ProbeState::Legacy, ProbeEvent::Attributes, ProbeState::Legacy},
                    ProbeCase{ProbeState::Legacy, ProbeEvent::DeadlineUp, ProbeState::Legacy}),
    CaseName<ProbeCase>);

// The answers that terminals give to the two questions, as their documents
// and sources give them. However many features a terminal lists, its answer
// is one report, taken whole: no byte of it is ever a key.
struct TerminalAnswer {
  const char* name;
  std::string attributes;  // the answer to ESC [ c
  std::string flags;       // the answer to ESC [ ? u, empty where none comes
};
std::string Name(const TerminalAnswer& c) { return c.name; }
void PrintTo(const TerminalAnswer& c, std::ostream* out) { *out << Name(c); }

const auto kTerminalAnswers = std::to_array<TerminalAnswer>({
    {"XtermVt100", "\x1b[?1;2c", ""},                                        // decTerminalID 100
    {"XtermVt420", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ""},            // Debian's default, 35 bytes
    {"XtermVt525", "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28c", ""},            // decTerminalID 525
    {"XtermVt340Sixel", "\x1b[?63;1;2;4;6;9;15;16;17;18;21;22;28;29c", ""},  // with sixel and locator
    {"Mlterm", "\x1b[?63;1;2;3;4;7;29c", ""},
    {"Vte", "\x1b[?65;1;9c", ""},  // GNOME Terminal, Xfce
    {"Konsole", "\x1b[?62;1;4c", ""},
    {"KonsoleOlder", "\x1b[?1;2c", ""},
    {"Kitty", "\x1b[?62;c", "\x1b[?0u"},
    {"Foot", "\x1b[?62;4;22c", "\x1b[?0u"},
    {"WezTerm", "\x1b[?65;4;6;18;22c", "\x1b[?0u"},
    {"Alacritty", "\x1b[?6c", "\x1b[?0u"},
    {"WindowsTerminal", "\x1b[?61;4;6;7;14;21;22;23;24;28;32;42c", ""},
    {"WindowsConsoleOlder", "\x1b[?1;0c", ""},
    {"RxvtUnicode", "\x1b[?1;2c", ""},
    {"St", "\x1b[?6c", ""},
    {"LinuxConsole", "\x1b[?6c", ""},
    {"Tmux", "\x1b[?1;2c", ""},
    {"TmuxWithSixel", "\x1b[?1;2;4c", ""},
    {"Screen", "\x1b[?1;2c", ""},
    {"KittyWithFlagsPushed", "\x1b[?62;c", "\x1b[?31u"},  // a program before us left its flags
    // A terminal listing every feature there is, well over 100 bytes.
    {"EveryFeature",
     "\x1b[?65;1;2;3;4;6;7;8;9;12;15;16;17;18;19;21;22;23;24;28;29;32;39;42;44;45;46;47;"
     "48;49;50;51;52;53;54;55;56;57;58;59;60;61c",
     "\x1b[?0u"},
});

class TerminalAnswers : public testing::TestWithParam<TerminalAnswer> {};

TEST_P(TerminalAnswers, AreReportsTakenWhole) {
  for (const std::string& answer : {GetParam().attributes, GetParam().flags}) {
    if (answer.empty()) continue;
    const Decoded decoded = DecodeKey(answer, DecoderOptions{});
    EXPECT_EQ(decoded.status, DecodeStatus::NoMatch);
    EXPECT_EQ(decoded.consumed, answer.size());
    EXPECT_FALSE(decoded.key_event);
  }
}

TEST_P(TerminalAnswers, DecideTheQuestionWithNothingTyped) {
  const TerminalAnswer& c = GetParam();
  const AfterQuestion read = ReadAfterQuestion(c.flags + c.attributes);
  EXPECT_EQ(StateName(read.state), c.flags.empty() ? "Legacy" : "Kitty");
  EXPECT_EQ(read.words, std::vector<Key>{});
}

// An answer that arrives in pieces is still coming, not typed.
TEST_P(TerminalAnswers, ArrivingInPiecesIsStillComing) {
  const std::string& attributes = GetParam().attributes;
  for (std::size_t length = 1; length < attributes.size(); ++length) {
    const AfterQuestion read = ReadAfterQuestion(attributes.substr(0, length));
    EXPECT_EQ(StateName(read.state), "Asked") << length;
    EXPECT_EQ(read.words, std::vector<Key>{}) << length;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalAnswers, testing::ValuesIn(kTerminalAnswers), CaseName<TerminalAnswer>);

// The hand-back of the flags, every phase against every event.
struct FenceCase {
  FencePhase phase;
  FenceEvent event;
  FencePhase next;
};
std::string PhaseName(FencePhase phase) {
  switch (phase) {
    case FencePhase::Release: return "Release";
    case FencePhase::Answer: return "Answer";
    case FencePhase::Done: return "Done";
  }
  return "?";
}
std::string EventName(FenceEvent event) {
  switch (event) {
    case FenceEvent::Released: return "Released";
    case FenceEvent::Answered: return "Answered";
    case FenceEvent::ReleaseTimeUp: return "ReleaseTimeUp";
    case FenceEvent::DeadlineUp: return "DeadlineUp";
    case FenceEvent::HungUp: return "HungUp";
  }
  return "?";
}
std::string Name(const FenceCase& c) { return PhaseName(c.phase) + "On" + EventName(c.event); }
void PrintTo(const FenceCase& c, std::ostream* out) { *out << Name(c); }

class KittyFence : public testing::TestWithParam<FenceCase> {};

TEST_P(KittyFence, GoesOnTo) {
  EXPECT_EQ(PhaseName(NextFencePhase(GetParam().phase, GetParam().event)), PhaseName(GetParam().next));
}

using enum FencePhase;
using enum FenceEvent;
INSTANTIATE_TEST_SUITE_P(
    StateByEvent, KittyFence,
    testing::Values(FenceCase{Release, Released, Answer},       // the key came up: pop and ask
                    FenceCase{Release, Answered, Release},      // an answer to no question of ours
                    FenceCase{Release, ReleaseTimeUp, Answer},  // held too long: pop and ask anyway
                    FenceCase{Release, DeadlineUp, Done}, FenceCase{Release, HungUp, Done},  // no terminal to wait for
                    FenceCase{Answer, Released, Answer},  // a late release is dropped with the rest
                    FenceCase{Answer, Answered, Done},    // nothing under the flags is left
                    FenceCase{Answer, ReleaseTimeUp, Answer},
                    FenceCase{Answer, DeadlineUp, Done},  // a terminal that never answers
                    FenceCase{Answer, HungUp, Done}, FenceCase{Done, Released, Done}, FenceCase{Done, Answered, Done},
                    FenceCase{Done, ReleaseTimeUp, Done}, FenceCase{Done, DeadlineUp, Done},
                    FenceCase{Done, HungUp, Done}),
    CaseName<FenceCase>);

// What the fence finds in the bytes it reads: the release, the answer and
// the flags before it, the same whether the bytes come whole, in pieces or
// one at a time, and however long what comes before the answer or the
// answer itself.
struct ScanCase {
  const char* name;
  std::string bytes;
  uint8_t make_code;
  bool released;
  bool answered;
  bool flags = false;
};
std::string Name(const ScanCase& c) { return c.name; }
void PrintTo(const ScanCase& c, std::ostream* out) { *out << Name(c); }

class KittyFenceScan : public testing::TestWithParam<ScanCase> {};

TEST_P(KittyFenceScan, FindsTheReleaseAndTheAnswer) {
  const ScanCase& c = GetParam();
  for (const std::size_t piece : {c.bytes.size() + 1, std::size_t{7}, std::size_t{1}}) {
    FenceScan scan;
    for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
      ScanFenceBytes(scan, std::string_view(c.bytes).substr(at, piece), c.make_code);
    }
    EXPECT_EQ(scan.released, c.released) << "in pieces of " << piece;
    EXPECT_EQ(scan.answered, c.answered) << "in pieces of " << piece;
    EXPECT_EQ(scan.flags, c.flags) << "in pieces of " << piece;
  }
}

const std::string kLongAnswer = "\x1b[?62;" + std::string(10'000, '1') + "c";
const std::string kManyReleases = [] {
  std::string bytes;
  while (bytes.size() < 10'000) bytes += "\x1b[97;1:3u";
  return bytes;
}();

INSTANTIATE_TEST_SUITE_P(
    Bytes, KittyFenceScan,
    testing::Values(ScanCase{"Nothing", "", 0x01, false, false}, ScanCase{"EscUp", "\x1b[27;1:3u", 0x01, true, false},
                    ScanCase{"OtherKeyUp", "\x1b[97;1:3u", 0x01, false, false},
                    ScanCase{"EscDownAgain", "\x1b[27u", 0x01, false, false},
                    ScanCase{"NoKeyHeld", "\x1b[27;1:3u", 0, false, false},
                    ScanCase{"ReleaseThenAnswer", "\x1b[52;1:3u\x1b[?62;c", 0x05, true, true},
                    ScanCase{"XtermAnswer", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", 0, false, true},
                    ScanCase{"AnswerStillComing", "\x1b[52;1:3u\x1b[?64;1;2", 0x05, true, false},
                    ScanCase{"FlagsAreNoAnswer", "\x1b[?31u", 0, false, false, true},
                    ScanCase{"FlagsThenAnswer", "a\x1b[?0u\x1b[?62;c", 0, false, true, true},
                    ScanCase{"FlagsAfterTheAnswer", "\x1b[?62;c\x1b[?0u", 0, false, true, false},
                    ScanCase{"TenKilobyteAnswer", kLongAnswer, 0, false, true},
                    ScanCase{"TenKilobytesOfKeysBeforeTheAnswer", kManyReleases + "\x1b[?62;c", 0, false, true},
                    ScanCase{"TenKilobytesThenTheRelease", kManyReleases + "\x1b[27;1:3u", 0x01, true, false},
                    ScanCase{"AnswerTextInsideAString", "\x1b]0;[?62;c\x1b\\", 0, false, false},
                    ScanCase{"ColourReplyThenAnswer", "\x1b]11;rgb:1111/2222/3333\x07\x1b[?62;c", 0, false, true},
                    ScanCase{"EscKeyThenAnswer", "\x1b\x1b[?62;c", 0, false, true},
                    ScanCase{"ReleaseAfterABrokenSequence", "\x1b[1\x01\x1b[27;1:3u", 0x01, true, false}),
    CaseName<ScanCase>);

// How long the hand-back waits: a terminal that never answered, a second;
// one that did, four of its round trips within a second and the cap.
struct BoundCase {
  const char* name;
  std::optional<int64_t> round_trip_ms;
  int bound_ms;
};
std::string Name(const BoundCase& c) { return c.name; }
void PrintTo(const BoundCase& c, std::ostream* out) { *out << Name(c); }

class FenceBound : public testing::TestWithParam<BoundCase> {};

TEST_P(FenceBound, FollowsTheRoundTrip) { EXPECT_EQ(FenceBoundMs(GetParam().round_trip_ms), GetParam().bound_ms); }

INSTANTIATE_TEST_SUITE_P(Links, FenceBound,
                         testing::Values(BoundCase{"NeverAnswered", std::nullopt, 1000}, BoundCase{"Local", 2, 1000},
                                         BoundCase{"QuarterSecond", 250, 1000},
                                         BoundCase{"ThreeHundredMilliseconds", 300, 1200},
                                         BoundCase{"NineHundredMilliseconds", 900, 3600},
                                         BoundCase{"JustUnderTheCap", 1249, 4996}, BoundCase{"PastTheCap", 1300, 5000},
                                         BoundCase{"Minutes", 120'000, 5000}, BoundCase{"ClockStepBack", -5, 1000}),
                         CaseName<BoundCase>);

// The wait's end, from a start at 0 with the bound ending at 1000: an
// answer arriving keeps it going a second past its last byte, to the cap.
struct EndCase {
  const char* name;
  bool answer_coming;
  int64_t last_byte_ms;
  int64_t end_ms;
};
std::string Name(const EndCase& c) { return c.name; }
void PrintTo(const EndCase& c, std::ostream* out) { *out << Name(c); }

class FenceEnd : public testing::TestWithParam<EndCase> {};

TEST_P(FenceEnd, Is) {
  EXPECT_EQ(FenceEndMs(0, 1000, GetParam().answer_coming, GetParam().last_byte_ms), GetParam().end_ms);
}

INSTANTIATE_TEST_SUITE_P(Times, FenceEnd,
                         testing::Values(EndCase{"NothingComing", false, 900, 1000},
                                         EndCase{"AnswerBegunEarly", true, -500, 1000},
                                         EndCase{"AnswerStillArriving", true, 900, 900 + kQuietStringMs},
                                         EndCase{"AnswerArrivingAtTheCap", true, 4500, kFenceCapMs},
                                         EndCase{"KeysLateButNoAnswer", false, 4500, 1000}),
                         CaseName<EndCase>);

TEST(KittyKeyboardPush, AsksForTheFourFlags) { EXPECT_EQ(KittyKeyboardPush(), "\x1b[>31u"); }

}  // namespace
}  // namespace tavo
