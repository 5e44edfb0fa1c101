// The start-up question about the kitty keyboard protocol: which terminals
// are asked, and how the bytes that come back are sorted into answers and
// keys typed meanwhile.
#include "platform/terminal/keys/keyboard_protocol.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "platform/terminal/keys/key_decoder.h"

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
                    AskCase{"TmuxTerm", "tmux-256color", nullptr, false}, AskCase{"Screen", "screen.xterm", nullptr, false},
                    AskCase{"Dumb", "dumb", nullptr, false}, AskCase{"NoTerm", nullptr, nullptr, false}),
    CaseName<AskCase>);

struct AnswerCase {
  const char* name;
  std::string bytes;
  bool complete;
  bool kitty;
  std::string typed;
};
std::string Name(const AnswerCase& c) { return c.name; }
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << Name(c); }

class KittyProbeAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(KittyProbeAnswer, SortsAnswersFromTypedKeys) {
  const AnswerCase& c = GetParam();
  const ProbeAnswer answer = ReadProbeAnswer(c.bytes);
  EXPECT_EQ(answer.complete, c.complete);
  EXPECT_EQ(answer.kitty, c.kitty);
  EXPECT_EQ(answer.typed, c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KittyProbeAnswer,
    testing::Values(AnswerCase{"Nothing", "", false, false, ""},
                    AnswerCase{"Kitty", "\x1b[?0u\x1b[?62;22c", true, true, ""},
                    AnswerCase{"KittyWithFlagsInForce", "\x1b[?1u\x1b[?64;1;2c", true, true, ""},
                    AnswerCase{"AttributesOnly", "\x1b[?1;2c", true, false, ""},
                    AnswerCase{"FlagsAfterTheAttributesDoNotCount", "\x1b[?62c\x1b[?0u", true, false, ""},
                    AnswerCase{"FlagsSoFar", "\x1b[?0u", false, true, ""},
                    AnswerCase{"AttributesStillComing", "\x1b[?0u\x1b[?62;", false, true, "\x1b[?62;"},
                    AnswerCase{"KeysAround", "1\x1b[?0u\x1b[A\x1b[?62c2", true, true, "1\x1b[A2"},
                    AnswerCase{"KittyKeyTypedMeanwhile", "\x1b[?0u\x1b[97u\x1b[?62c", true, true, "\x1b[97u"},
                    AnswerCase{"LoneEscAtTheEnd", "\x1b[?62c\x1b", true, false, "\x1b"}),
    CaseName<AnswerCase>);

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
    {"XtermVt420", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ""},             // Debian's default, 35 bytes
    {"XtermVt525", "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28c", ""},             // decTerminalID 525
    {"XtermVt340Sixel", "\x1b[?63;1;2;4;6;9;15;16;17;18;21;22;28;29c", ""},  // with sixel and locator
    {"Mlterm", "\x1b[?63;1;2;3;4;7;29c", ""},
    {"Vte", "\x1b[?65;1;9c", ""},                                            // GNOME Terminal, Xfce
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
    {"EveryFeature", "\x1b[?65;1;2;3;4;6;7;8;9;12;15;16;17;18;19;21;22;23;24;28;29;32;39;42;44;45;46;47;"
                     "48;49;50;51;52;53;54;55;56;57;58;59;60;61c", "\x1b[?0u"},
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

TEST_P(TerminalAnswers, CompleteTheProbeWithNothingTyped) {
  const TerminalAnswer& c = GetParam();
  const ProbeAnswer answer = ReadProbeAnswer(c.flags + c.attributes);
  EXPECT_TRUE(answer.complete);
  EXPECT_EQ(answer.kitty, !c.flags.empty());
  EXPECT_EQ(answer.typed, "");
}

// An answer that arrives in pieces is still coming, not typed.
TEST_P(TerminalAnswers, ArrivingInPiecesIsStillComing) {
  const std::string& attributes = GetParam().attributes;
  for (std::size_t length = 1; length < attributes.size(); ++length) {
    const ProbeAnswer answer = ReadProbeAnswer(attributes.substr(0, length));
    EXPECT_FALSE(answer.complete) << length;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalAnswers, testing::ValuesIn(kTerminalAnswers),
                         CaseName<TerminalAnswer>);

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

TEST_P(KittyFence, GoesOnTo) { EXPECT_EQ(PhaseName(NextFencePhase(GetParam().phase, GetParam().event)),
                                         PhaseName(GetParam().next)); }

using enum FencePhase;
using enum FenceEvent;
INSTANTIATE_TEST_SUITE_P(
    StateByEvent, KittyFence,
    testing::Values(FenceCase{Release, Released, Answer},         // the key came up: pop and ask
                    FenceCase{Release, Answered, Release},        // an answer to no question of ours
                    FenceCase{Release, ReleaseTimeUp, Answer},    // held too long: pop and ask anyway
                    FenceCase{Release, DeadlineUp, Done},
                    FenceCase{Release, HungUp, Done},             // no terminal to wait for
                    FenceCase{Answer, Released, Answer},          // a late release is dropped with the rest
                    FenceCase{Answer, Answered, Done},            // nothing under the flags is left
                    FenceCase{Answer, ReleaseTimeUp, Answer},
                    FenceCase{Answer, DeadlineUp, Done},          // a terminal that never answers
                    FenceCase{Answer, HungUp, Done},
                    FenceCase{Done, Released, Done}, FenceCase{Done, Answered, Done},
                    FenceCase{Done, ReleaseTimeUp, Done}, FenceCase{Done, DeadlineUp, Done},
                    FenceCase{Done, HungUp, Done}),
    CaseName<FenceCase>);

struct ScanCase {
  const char* name;
  std::string bytes;
  uint8_t make_code;
  FenceScan scan;
};
std::string Name(const ScanCase& c) { return c.name; }
void PrintTo(const ScanCase& c, std::ostream* out) { *out << Name(c); }

class KittyFenceScan : public testing::TestWithParam<ScanCase> {};

TEST_P(KittyFenceScan, FindsTheReleaseAndTheAnswer) {
  const ScanCase& c = GetParam();
  const FenceScan scan = ScanFenceBytes(c.bytes, c.make_code);
  EXPECT_EQ(scan.done, c.scan.done);
  EXPECT_EQ(scan.released, c.scan.released);
  EXPECT_EQ(scan.answered, c.scan.answered);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, KittyFenceScan,
    testing::Values(ScanCase{"Nothing", "", 0x01, {0, false, false}},
                    ScanCase{"EscUp", "\x1b[27;1:3u", 0x01, {9, true, false}},
                    ScanCase{"OtherKeyUp", "\x1b[97;1:3u", 0x01, {9, false, false}},
                    ScanCase{"EscDownAgain", "\x1b[27u", 0x01, {5, false, false}},
                    ScanCase{"NoKeyHeld", "\x1b[27;1:3u", 0, {9, false, false}},
                    ScanCase{"ReleaseThenAnswer", "\x1b[52;1:3u\x1b[?62;c", 0x05, {16, true, true}},
                    ScanCase{"XtermAnswer", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", 0, {35, false, true}},
                    ScanCase{"AnswerStillComing", "\x1b[52;1:3u\x1b[?64;1;2", 0x05, {9, true, false}},
                    ScanCase{"FlagsAreNoAnswer", "\x1b[?31u", 0, {6, false, false}}),
    CaseName<ScanCase>);

TEST(KittyKeyboardPush, AsksForTheFourFlags) {
  EXPECT_EQ(KittyKeyboardPush(), "\x1b[>31u");
}

}  // namespace
}  // namespace tavo
