// The start-up question about the kitty keyboard protocol: which terminals
// are asked, and how the bytes that come back are sorted into answers and
// keys typed meanwhile.
#include "platform/terminal/keys/keyboard_protocol.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

TEST(KittyKeyboardPush, AsksForTheFourFlags) {
  EXPECT_EQ(KittyKeyboardPush(), "\x1b[>31u");
}

}  // namespace
}  // namespace tavo
