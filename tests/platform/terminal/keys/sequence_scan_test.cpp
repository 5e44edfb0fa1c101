// Where the units of the terminal's bytes end: every state of the scan
// against every kind of byte, then whole replies fed through it.
#include "platform/terminal/keys/sequence_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

#include "support/case_name.h"

namespace tavo {
namespace {

std::string PhaseName(ScanPhase phase) {
  switch (phase) {
    case ScanPhase::Ground: return "Ground";
    case ScanPhase::Escape: return "Escape";
    case ScanPhase::EscapeEscape: return "EscapeEscape";
    case ScanPhase::Sequence: return "Sequence";
    case ScanPhase::String: return "String";
    case ScanPhase::StringEscape: return "StringEscape";
  }
  return "?";
}

std::string ActionName(ScanAction action) {
  switch (action) {
    case ScanAction::Keep: return "Keep";
    case ScanAction::KeepEnd: return "KeepEnd";
    case ScanAction::Skip: return "Skip";
    case ScanAction::EndString: return "EndString";
    case ScanAction::Split: return "Split";
    case ScanAction::Reread: return "Reread";
    case ScanAction::CutString: return "CutString";
  }
  return "?";
}

std::string StepName(const ScanStep& step) { return PhaseName(step.state.phase) + "/" + ActionName(step.action); }

// One byte of each kind: ESC, CSI's introducer (also a final byte), OSC's,
// a letter, a digit, a private marker, an intermediate, rxvt's '$', BEL,
// the end of ST, a control, a UTF-8 lead byte.
constexpr auto kBytes = std::to_array<char>({'\x1b', '[', ']', 'A', '1', '?', ' ', '$', '\x07', '\\', '\x03', '\xc3'});

struct StateCase {
  const char* name;
  ScanState state;
  std::array<const char*, kBytes.size()> steps;  // the step for each byte of kBytes, in order
};
std::string Name(const StateCase& c) { return c.name; }
void PrintTo(const StateCase& c, std::ostream* out) { *out << Name(c); }

class ScanByByte : public testing::TestWithParam<StateCase> {};

TEST_P(ScanByByte, StepsTo) {
  const StateCase& c = GetParam();
  for (std::size_t i = 0; i < kBytes.size(); ++i) {
    EXPECT_EQ(StepName(StepScan(c.state, kBytes[i])), c.steps[i]) << "byte " << static_cast<int>(kBytes[i]);
  }
}

constexpr ScanState kSequence{.phase = ScanPhase::Sequence};
constexpr ScanState kAltSequence{.phase = ScanPhase::Sequence, .alt = true};
constexpr ScanState kBegun{.phase = ScanPhase::Sequence, .begun = true};
constexpr ScanState kIntermediates{.phase = ScanPhase::Sequence, .begun = true, .intermediates = true};
constexpr ScanState kReport{.phase = ScanPhase::Sequence, .marker = '?', .begun = true};

// Columns: ESC [ ] A 1 ? SP $ BEL \ ^C 0xC3.
INSTANTIATE_TEST_SUITE_P(
    StateByByte, ScanByByte,
    testing::Values(StateCase{"Ground",
                              {},
                              {"Escape/Keep", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd",
                               "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd",
                               "Ground/KeepEnd", "Ground/KeepEnd"}},
                    // ESC [ a sequence, ESC ] a string, ESC ESC perhaps Alt and a sequence, else Alt with a key.
                    StateCase{"Escape",
                              {.phase = ScanPhase::Escape},
                              {"EscapeEscape/Keep", "Sequence/Keep", "String/Keep", "Ground/KeepEnd", "Ground/KeepEnd",
                               "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd",
                               "Ground/KeepEnd", "Ground/KeepEnd"}},
                    // Only a sequence may follow an Alt ESC; anything else leaves the first ESC alone.
                    StateCase{"EscapeEscape",
                              {.phase = ScanPhase::EscapeEscape},
                              {"Escape/Reread", "Sequence/Keep", "Escape/Reread", "Escape/Reread", "Escape/Reread",
                               "Escape/Reread", "Escape/Reread", "Escape/Reread", "Escape/Reread", "Escape/Reread",
                               "Escape/Reread", "Escape/Reread"}},
                    StateCase{"SequenceJustOpened",
                              kSequence,
                              {"Ground/Reread", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Sequence/Keep",
                               "Sequence/Keep", "Sequence/Keep", "Ground/KeepEnd", "Ground/Reread", "Ground/KeepEnd",
                               "Ground/Reread", "Ground/Reread"}},
                    // A marker after an Alt ESC: that ESC was the Esc key on its own.
                    StateCase{"SequenceAfterAnAltEscape",
                              kAltSequence,
                              {"Ground/Reread", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Sequence/Keep",
                               "Sequence/Split", "Sequence/Keep", "Ground/KeepEnd", "Ground/Reread", "Ground/KeepEnd",
                               "Ground/Reread", "Ground/Reread"}},
                    StateCase{"SequenceWithParameters",
                              kBegun,
                              {"Ground/Reread", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Sequence/Keep",
                               "Sequence/Keep", "Sequence/Keep", "Ground/KeepEnd", "Ground/Reread", "Ground/KeepEnd",
                               "Ground/Reread", "Ground/Reread"}},
                    // After an intermediate byte a parameter byte breaks the sequence.
                    StateCase{"SequenceWithIntermediates",
                              kIntermediates,
                              {"Ground/Reread", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/Reread",
                               "Ground/Reread", "Sequence/Keep", "Ground/KeepEnd", "Ground/Reread", "Ground/KeepEnd",
                               "Ground/Reread", "Ground/Reread"}},
                    // A report keeps '$' as an intermediate (DECRQM's answer).
                    StateCase{"Report",
                              kReport,
                              {"Ground/Reread", "Ground/KeepEnd", "Ground/KeepEnd", "Ground/KeepEnd", "Sequence/Keep",
                               "Sequence/Keep", "Sequence/Keep", "Sequence/Keep", "Ground/Reread", "Ground/KeepEnd",
                               "Ground/Reread", "Ground/Reread"}},
                    // BEL ends a string, a control cuts it off, UTF-8 text stays in it.
                    StateCase{"String",
                              {.phase = ScanPhase::String},
                              {"StringEscape/Skip", "String/Skip", "String/Skip", "String/Skip", "String/Skip",
                               "String/Skip", "String/Skip", "String/Skip", "Ground/EndString", "String/Skip",
                               "Ground/CutString", "String/Skip"}},
                    // ESC \ is ST; ESC and anything else starts what comes after the string.
                    StateCase{"StringEscape",
                              {.phase = ScanPhase::StringEscape},
                              {"Escape/CutString", "Escape/CutString", "Escape/CutString", "Escape/CutString",
                               "Escape/CutString", "Escape/CutString", "Escape/CutString", "Escape/CutString",
                               "Escape/CutString", "Ground/EndString", "Escape/CutString", "Escape/CutString"}}),
    CaseName<StateCase>);

// Real replies fed byte by byte: a string is skipped whole and ends in
// Ground; a report is a unit that no key produces until its final byte.
struct ReplyCase {
  const char* name;
  std::string bytes;
  bool no_key_until_the_end;
};
std::string Name(const ReplyCase& c) { return c.name; }
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << Name(c); }

class ScanReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(ScanReply, EndsWithItsLastByte) {
  const ReplyCase& c = GetParam();
  ScanState state;
  for (std::size_t i = 0; i < c.bytes.size(); ++i) {
    const ScanStep step = StepScan(state, c.bytes[i]);
    state = step.state;
    ASSERT_NE(step.action, ScanAction::Reread) << i;
    ASSERT_NE(step.action, ScanAction::CutString) << i;
    if (i + 1 < c.bytes.size()) {
      ASSERT_TRUE(UnitOpen(state)) << i;
      if (i >= 2) {
        EXPECT_EQ(NoKeyComing(state), c.no_key_until_the_end) << i;
      }
    }
  }
  EXPECT_FALSE(UnitOpen(state));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ScanReply,
    testing::Values(ReplyCase{"Osc11WithSt", "\x1b]11;rgb:1111/2222/3333\x1b\\", true},
                    ReplyCase{"Osc10WithBel", "\x1b]10;rgb:ffff/ffff/ffff\x07", true},
                    ReplyCase{"Osc4", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\", true},
                    ReplyCase{"XtgettcapAnswer", "\x1bP1+r544e=787465726d2d323536636f6c6f72\x1b\\", true},
                    ReplyCase{"DecrqssAnswer", "\x1bP1$r0;1m\x1b\\", true},
                    ReplyCase{"KittyGraphicsApc", "\x1b_Gi=31;OK\x1b\\", true},
                    ReplyCase{"Pm", "\x1b^private\x1b\\", true}, ReplyCase{"Sos", "\x1bXstring\x1b\\", true},
                    ReplyCase{"DeviceAttributes", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true},
                    ReplyCase{"KittyFlags", "\x1b[?0u", true}, ReplyCase{"CtrlUp", "\x1b[1;5A", false}),
    CaseName<ReplyCase>);

}  // namespace
}  // namespace tavo
