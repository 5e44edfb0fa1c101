// Keys as a terminal speaking the kitty keyboard protocol sends them, through
// the key input of the terminal platform: which key-downs, key strokes and
// key words (as PollKey would show them) each byte sequence gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "pc/key_buffer.h"
#include "platform/terminal/keys/key_input.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// Long after every byte, so that nothing waits for more.
constexpr int64_t kLater = 1000;

// Records what the keyboard watch is told; every word goes on to the buffer.
class Recorder final : public InputHooks {
 public:
  void OnKeyDown() override { ++key_downs; }
  bool OnKey(Key) override { return true; }
  void OnKeyStroke(uint8_t code) override { strokes.push_back(code); }
  void OnTick() override {}

  // A press and a repeat each count one here and a release counts nothing, so a key pressed,
  // repeated once and let go leaves 2.
  int key_downs = 0;
  // In the tables below a press that types a word adds nothing here. A press without a word adds
  // its make code, and a release adds its make code plus 80h: a is 1Eh, so letting it go gives
  // 9Eh.
  std::vector<uint8_t> strokes;
};

// A word as PollKey hands it back: the character ("a", or #code for a
// control code), 0+scan for an extended key, or "none" and the word for a
// word that PollKey drops (the pause and Ctrl+Break words, for instance).
std::string Shown(Key key) {
  // The length of this string picks the form: one byte is a character, two bytes are an extended
  // key, and another length means polling hands nothing back. For one byte the scan code is not
  // shown, so these tables do not check it.
  const std::string text = KeyStringOf(key);
  char shown[24];
  if (text.size() == 1) {
    // Where char is signed, ç (87h) would be negative and come out as #-121 instead of #135.
    const auto code = static_cast<uint8_t>(text[0]);
    // Both bounds are exclusive: a blank shows as #32 and 7Fh as #127, so neither can be misread
    // in a failure message.
    if (code > 0x20 && code < 0x7F) return text;
    std::snprintf(shown, sizeof shown, "#%d", code);
  } else if (text.size() == 2) {
    // The second byte is the scan code, printed in decimal: Cursor Up is 48h and shows as 0+72.
    std::snprintf(shown, sizeof shown, "0+%d", static_cast<uint8_t>(text[1]));
  } else {
    // The dropped word still tells its character and scan code in hex, so Pause (00/45) and
    // Ctrl+Break (00/00) stay apart although polling returns neither.
    std::snprintf(shown, sizeof shown, "none %02X/%02X", key.character, key.scan);
  }
  return shown;
}

// One row: bytes that arrive together, and what they must give on three separate paths, the words
// in the buffer, the count of key-downs and the strokes told to the hooks.
struct KittyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> words;  // as Shown
  int key_downs;
  std::vector<uint8_t> strokes;  // make codes, 80h added for a release
};
std::string Name(const KittyCase& c) { return c.name; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type; otherwise a failure would print the raw bytes of the struct.
void PrintTo(const KittyCase& c, std::ostream* out) { *out << Name(c); }

class KittyKeys : public ::testing::TestWithParam<KittyCase> {};

// Runs the same input through both outlets of the key input, hooks and buffer, since a key may
// reach one and not the other: Left Shift gives a key-down and a stroke but no word.
TEST_P(KittyKeys, GiveTheseKeyDownsStrokesAndWords) {
  const KittyCase& c = GetParam();
  Recorder hooks;
  KeyBuffer buffer;
  KeyInput input;
  input.Add(c.bytes, 0);
  // The first delivery takes what is complete on arrival; the one at kLater then settles bytes
  // that were still waiting for a continuation.
  input.Deliver(0, &hooks, buffer);
  input.Deliver(kLater, &hooks, buffer);
  std::vector<std::string> words;
  while (buffer.Peek()) words.push_back(Shown(buffer.Take()));
  EXPECT_EQ(words, c.words);
  EXPECT_EQ(hooks.key_downs, c.key_downs);
  EXPECT_EQ(hooks.strokes, c.strokes);
  // A deadline still set would mean that bytes are held back, and the comparisons above would then
  // have judged a half-read input.
  EXPECT_FALSE(input.DeadlineMs().has_value()) << "every byte taken";
}

// The number before u names the key, and after the semicolon come the modifiers and the event, 1
// for a press, 2 for a repeat and 3 for a release. So 97;1:3 lets go of a. A key without a PC
// counterpart still counts as a key-down, and its strokes carry make code 0: 00h down, 80h up.
INSTANTIATE_TEST_SUITE_P(
    PressRepeatRelease, KittyKeys,
    testing::Values(KittyCase{"Press", "\x1b[97u", {"a"}, 1, {}}, KittyCase{"Repeat", "\x1b[97;1:2u", {"a"}, 1, {}},
                    KittyCase{"Release", "\x1b[97;1:3u", {}, 0, {0x9E}},
                    KittyCase{"PressRepeatRelease", "\x1b[97u\x1b[97;1:2u\x1b[97;1:3u", {"a", "a"}, 2, {0x9E}},
                    KittyCase{"EnterPressAndRelease", "\x1b[13u\x1b[13;1:3u", {"#13"}, 1, {0x9C}},
                    KittyCase{"EscDisambiguated", "\x1b[27u", {"#27"}, 1, {}},
                    KittyCase{"Backspace", "\x1b[127u", {"#8"}, 1, {}},
                    KittyCase{"CursorUpPressAndRelease", "\x1b[A\x1b[1;1:3A", {"0+72"}, 1, {0xC8}},
                    KittyCase{"InsertRelease", "\x1b[2;1:3~", {}, 0, {0xD2}},
                    KittyCase{"F3", "\x1b[13~", {"0+61"}, 1, {}},
                    KittyCase{"MenuHasNoPcKey", "\x1b[57363u\x1b[57363;1:3u", {}, 1, {0x00, 0x80}}),
    CaseName<KittyCase>);

// The modifier number is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Super 8. Hence ;2 is Shift,
// ;5 Ctrl and ;9 Super. None of these keys types a word, so each press shows up as a stroke, and
// held Ctrl gives 1Dh again for its repeat.
INSTANTIATE_TEST_SUITE_P(
    ModifiersAlone, KittyKeys,
    testing::Values(KittyCase{"LeftShift", "\x1b[57441;2u\x1b[57441;1:3u", {}, 1, {0x2A, 0xAA}},
                    KittyCase{"RightShift", "\x1b[57447;2u", {}, 1, {0x36}},
                    KittyCase{"LeftCtrlHeld", "\x1b[57442;5u\x1b[57442;5:2u\x1b[57442;1:3u", {}, 2, {0x1D, 0x1D, 0x9D}},
                    KittyCase{"RightAlt", "\x1b[57449;3u", {}, 1, {0x38}},
                    KittyCase{"CapsLock", "\x1b[57358u", {}, 1, {0x3A}},
                    KittyCase{"SuperHasNoPcKey", "\x1b[57444;9u", {}, 1, {0x00}}),
    CaseName<KittyCase>);

// Caps Lock adds 64 and Num Lock 128 to the modifier number, so 197 is 1 + 4 + 64 + 128, Ctrl with
// both locks. The lock bits must be stripped before Ctrl or Alt is judged. Caps Lock turns letters
// alone, and Shift turns them back: 66 is 1 + 1 + 64 and gives a small a.
INSTANTIATE_TEST_SUITE_P(LockBits, KittyKeys,
                         testing::Values(KittyCase{"CapsLockShiftsLetters", "\x1b[97;65u", {"A"}, 1, {}},
                                         KittyCase{"CapsLockLeavesDigits", "\x1b[49;65u", {"1"}, 1, {}},
                                         KittyCase{"CapsLockWithShiftGivesLowerCase", "\x1b[97:65;66u", {"a"}, 1, {}},
                                         KittyCase{"NumLockBitIsNoModifier", "\x1b[97;129u", {"a"}, 1, {}},
                                         KittyCase{"BothLocksWithCtrl", "\x1b[97;197u", {"#1"}, 1, {}},
                                         KittyCase{"CapsLockWithCtrlArrow", "\x1b[1;69D", {"0+115"}, 1, {}}),
                         CaseName<KittyCase>);

// Ctrl+Num Lock types the same word as Pause, 00/45, while Ctrl with Pause becomes the break word
// 00/00. In the Ctrl+Num Lock row Ctrl arrives as a key of its own first, which accounts for the
// second key-down and the 1Dh.
INSTANTIATE_TEST_SUITE_P(
    PauseAndPrintScreen, KittyKeys,
    testing::Values(KittyCase{"Pause", "\x1b[57362u\x1b[57362;1:3u", {"none 00/45"}, 1, {0xC5}},
                    KittyCase{"CtrlNumLock", "\x1b[57442;5u\x1b[57360;5u", {"none 00/45"}, 2, {0x1D}},
                    KittyCase{"NumLockAlone", "\x1b[57360u", {}, 1, {0x45}},
                    KittyCase{"CtrlPauseIsCtrlBreak", "\x1b[57362;5u", {"none 00/00"}, 1, {}},
                    KittyCase{"CtrlPrintScreen", "\x1b[57361;5u", {"0+114"}, 1, {}},
                    KittyCase{"PrintScreenAlone", "\x1b[57361u", {}, 1, {0x37}}),
    CaseName<KittyCase>);

// The terminal sends different codes for one keypad key with Num Lock on and off, 57406 for the
// digit 7 and 57423 for Home, and Shift swaps the two meanings. Both belong to scan code 47h,
// hence 0+71. Releasing the digit 0 gives 52h + 80h = D2h, the same as releasing Insert.
INSTANTIATE_TEST_SUITE_P(
    Keypad, KittyKeys,
    testing::Values(KittyCase{"DigitWithNumLock", "\x1b[57406u", {"7"}, 1, {}},
                    KittyCase{"ShiftDigitWithNumLockIsHome", "\x1b[57406;2u", {"0+71"}, 1, {}},
                    KittyCase{"HomeWithoutNumLock", "\x1b[57423u", {"0+71"}, 1, {}},
                    KittyCase{"ShiftHomeWithoutNumLockIsTheDigit", "\x1b[57423;2u", {"7"}, 1, {}},
                    KittyCase{"CtrlHome", "\x1b[57423;5u", {"0+119"}, 1, {}},
                    KittyCase{"Period", "\x1b[57409u", {"."}, 1, {}},
                    KittyCase{"CenterIsDroppedByPolling", "\x1b[57427u", {"none 00/4C"}, 1, {}},
                    KittyCase{"Enter", "\x1b[57414u", {"#13"}, 1, {}}, KittyCase{"Slash", "\x1b[57410u", {"/"}, 1, {}},
                    KittyCase{"CtrlStarIsDroppedByPolling", "\x1b[57411;5u", {"none 00/96"}, 1, {}},
                    KittyCase{"DigitRelease", "\x1b[57399;129:3u", {}, 0, {0xD2}}),
    CaseName<KittyCase>);

// The key field can hold three codes, key:shifted:US position. The shifted code wins over the US
// table, so 39:63 with Shift types ? and not a double quote. Ctrl and Alt go by the US position:
// 1092::97 with Alt is Alt+A, 0+30. Without that position a Cyrillic key has nothing to map to and
// gives make code 0 and no word.
INSTANTIATE_TEST_SUITE_P(
    ShiftedKeys, KittyKeys,
    testing::Values(KittyCase{"LetterWithAlternate", "\x1b[97:65;2u", {"A"}, 1, {}},
                    KittyCase{"LetterByUsLayout", "\x1b[97;2u", {"A"}, 1, {}},
                    KittyCase{"DigitWithAlternate", "\x1b[49:33;2u", {"!"}, 1, {}},
                    KittyCase{"DigitByUsLayout", "\x1b[49;2u", {"!"}, 1, {}},
                    KittyCase{"OwnLayoutWins", "\x1b[39:63;2u", {"?"}, 1, {}},  // an apostrophe key whose Shift gives ?
                    KittyCase{"AccentedLetterOfTheLayout", "\x1b[242:231;2u", {"#135"}, 1, {}},  // ò, Shift ç
                    KittyCase{"AccentedLetterAlone", "\x1b[232u", {"#138"}, 1, {}},              // è
                    KittyCase{"ShiftTab", "\x1b[9;2u", {"0+15"}, 1, {}},
                    KittyCase{"CtrlLetter", "\x1b[97;5u", {"#1"}, 1, {}},
                    KittyCase{"CtrlIIsNotTab", "\x1b[105;5u", {"#9"}, 1, {}},
                    KittyCase{"AltByUsPosition", "\x1b[1092::97;3u", {"0+30"}, 1, {}},  // a Cyrillic key where US has a
                    KittyCase{"AltShiftLetter", "\x1b[97:65;4u", {"0+30"}, 1, {}},
                    KittyCase{"CtrlWithoutUsKey", "\x1b[1092;5u", {}, 1, {0x00}},
                    KittyCase{"CtrlOneIsIgnored", "\x1b[49;5u", {}, 1, {0x02}}),
    CaseName<KittyCase>);

// With the text a key typed, the user's layout gives its own characters.
INSTANTIATE_TEST_SUITE_P(
    KeyText, KittyKeys,
    testing::Values(
        KittyCase{"AltGrCharacterOfTheLayout", "\x1b[242;;64u", {"@"}, 1, {}},  // AltGr+ò on an Italian keyboard
        KittyCase{"ShiftedTextOfTheLayout", "\x1b[242:231;2;231u", {"#135"}, 1, {}},
        KittyCase{"TextHasCapsLockApplied", "\x1b[97;65;65u", {"A"}, 1, {}},
        KittyCase{"TextHasCapsLockAndShiftApplied", "\x1b[97:65;66;97u", {"a"}, 1, {}},
        KittyCase{"ComposedTextFallsBackToTheKey", "\x1b[97;1;97:769u", {"a"}, 1, {}},
        KittyCase{"CtrlGoesByTheKeyNotTheText", "\x1b[1092::97;5;1092u", {"#1"}, 1, {}}),
    CaseName<KittyCase>);

// Alt held, keypad digits pressed and released, Alt let go: one code.
std::string AltDigits(const std::string& codes) {
  std::string bytes = "\x1b[57443;3u";
  for (const char digit : codes) {
    // The keypad digits have consecutive codes from 57399 for 0, so 6 becomes 57405. The argument
    // must hold decimal digits alone.
    const std::string code = std::to_string(57399 + (digit - '0'));
    // The digit is let go while Alt is still down, so its release keeps modifier number 3 (1 + Alt
    // 2) with event 3.
    bytes += "\x1b[" + code + ";3u\x1b[" + code + ";3:3u";
  }
  // The character is typed by this release of Alt, not by the last digit.
  return bytes + "\x1b[57443;3:3u";
}

// The digits add up to a decimal number whose low byte is typed: 321 - 256 = 65 gives A, and 256
// leaves 0, which types nothing. Each digit is a key-down beside Alt itself, so two digits make 3.
// With Num Lock off the End and Down codes stand for 1 and 2 and give 12. A letter in between
// drops the digits and types its own Alt word.
INSTANTIATE_TEST_SUITE_P(
    AltWithKeypadDigits, KittyKeys,
    testing::Values(
        KittyCase{"SixtyFive", AltDigits("65"), {"A"}, 3, {0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8}},
        KittyCase{"BoxCorner", AltDigits("218"), {"#218"}, 4, {0x38, 0x50, 0xD0, 0x4F, 0xCF, 0x48, 0xC8, 0xB8}},
        KittyCase{"KeepsTheLowByte", AltDigits("321"), {"A"}, 4, {0x38, 0x51, 0xD1, 0x50, 0xD0, 0x4F, 0xCF, 0xB8}},
        KittyCase{"ZeroTypesNothing", AltDigits("256"), {}, 4, {0x38, 0x50, 0xD0, 0x4C, 0xCC, 0x4D, 0xCD, 0xB8}},
        KittyCase{"WithoutNumLock",
                  "\x1b[57443;3u\x1b[57424;3u\x1b[57420;3u\x1b[57443;3:3u",
                  {"#12"},
                  3,
                  {0x38, 0x4F, 0x50, 0xB8}},
        KittyCase{"AnotherKeyCancels",
                  "\x1b[57443;3u\x1b[57405;3u\x1b[120;3u\x1b[57443;3:3u",
                  {"0+45"},
                  3,
                  {0x38, 0x4D, 0xB8}},
        KittyCase{"AltAloneTypesNothing", "\x1b[57443;3u\x1b[57443;3:3u", {}, 1, {0x38, 0xB8}}),
    CaseName<KittyCase>);

// Plain bytes without the protocol give words but no strokes, as they carry no release. The key
// input has not been told of a question here, and the reports must still disappear without a word
// or a key-down.
INSTANTIATE_TEST_SUITE_P(
    OtherBytes, KittyKeys,
    testing::Values(KittyCase{"LegacyLetter", "a", {"a"}, 1, {}},
                    KittyCase{"LegacyCursorUp", "\x1b[A", {"0+72"}, 1, {}},
                    KittyCase{"LegacyAfterFewerFlags", "x\x1b[27u\x1b[1;5D", {"x", "#27", "0+115"}, 3, {}},
                    KittyCase{"LateAnswersAreNoKeys", "\x1b[?15u\x1b[?62;22c", {}, 0, {}},
                    KittyCase{"KeysAroundALateAnswer", "1\x1b[?0u2", {"1", "2"}, 2, {}}),
    CaseName<KittyCase>);

// The key still down when the program ends is the last one pressed, until
// its own release; a terminal without releases leaves it named, which only
// matters where the flags were pushed.
struct HeldCase {
  const char* name;
  std::string bytes;
  // 0 means that no key is held, or that the last one pressed has been let go.
  uint8_t held;  // make code
};
std::string Name(const HeldCase& c) { return c.name; }
void PrintTo(const HeldCase& c, std::ostream* out) { *out << Name(c); }

class KittyHeldKey : public ::testing::TestWithParam<HeldCase> {};

TEST_P(KittyHeldKey, IsTheLastPressedUntilItsRelease) {
  KeyBuffer buffer;
  KeyInput input;
  input.Add(GetParam().bytes, 0);
  // Without hooks the bytes are still taken and the held key is still followed.
  input.Deliver(kLater, nullptr, buffer);
  EXPECT_EQ(input.held_make_code(), GetParam().held);
}

// A release clears the held key when it is that key's own: with Shift and then 4 pressed, Shift
// going up leaves 05h. With 4 and then Shift pressed, 4 going up leaves 2Ah. A report among the
// keys must not disturb the record.
INSTANTIATE_TEST_SUITE_P(Ending, KittyHeldKey,
                         testing::Values(HeldCase{"Nothing", "", 0}, HeldCase{"EscDown", "\x1b[27u", 0x01},
                                         HeldCase{"EscDownAndUp", "\x1b[27u\x1b[27;1:3u", 0},
                                         HeldCase{"FourRepeating", "\x1b[52u\x1b[52;1:2u", 0x05},
                                         HeldCase{"ShiftUpWhileFourIsDown", "\x1b[57441;2u\x1b[52;2u\x1b[57441;1:3u",
                                                  0x05},
                                         HeldCase{"FourUpAfterShiftDown", "\x1b[52u\x1b[57441;2u\x1b[52;2:3u", 0x2A},
                                         HeldCase{"ReportsAreNoKeys", "\x1b[27u\x1b[?62;c", 0x01},
                                         HeldCase{"LegacyKeysHaveNoRelease", "4", 0x05}),
                         CaseName<HeldCase>);

// Words beyond the buffer's 15 slots wait in order for room.
TEST(KittyKeyInput, WordsBeyondTheBufferWaitInOrder) {
  Recorder hooks;
  KeyBuffer buffer;
  KeyInput input;
  std::string bytes;
  // With 15 slots this makes 17 different letters, a to q, so a lost or swapped word shows in the
  // final string.
  for (std::size_t i = 0; i < kKeyBufferSlots + 2; ++i) bytes += "\x1b[" + std::to_string('a' + i) + "u";
  input.Add(bytes, 0);
  input.Deliver(0, &hooks, buffer);
  // Key-downs are told for every key at once, also for the two whose words find no room yet.
  EXPECT_EQ(hooks.key_downs, static_cast<int>(kKeyBufferSlots) + 2);
  EXPECT_EQ(buffer.buffered(), kKeyBufferSlots);
  EXPECT_EQ(buffer.waiting(), 2u);
  std::string typed;
  while (buffer.Peek()) typed += Shown(buffer.Take());
  // Taking words out must let the waiting ones move up behind the rest; the literal has to be
  // changed along with the number of slots.
  EXPECT_EQ(typed, "abcdefghijklmnopq");
}

// A lone Esc waits the Esc time for a sequence, and is Esc after it.
TEST(KittyKeyInput, LoneEscWaitsItsTimeThenIsEsc) {
  Recorder hooks;
  KeyBuffer buffer;
  KeyInput input;
  input.Add("\x1b", 100);
  input.Deliver(100, &hooks, buffer);
  EXPECT_FALSE(buffer.Peek().has_value());
  EXPECT_EQ(hooks.key_downs, 0);
  ASSERT_TRUE(input.DeadlineMs().has_value());
  // The wait runs from the arrival at 100, not from zero.
  EXPECT_EQ(*input.DeadlineMs(), 100 + kEscapeTimeoutMs);
  // Delivering exactly at the deadline must be enough. If the limit were exclusive, a caller
  // sleeping until DeadlineMs would wake and find nothing to do.
  input.Deliver(*input.DeadlineMs(), &hooks, buffer);
  ASSERT_TRUE(buffer.Peek().has_value());
  EXPECT_EQ(Shown(buffer.Take()), "#27");
  EXPECT_EQ(hooks.key_downs, 1);
}

// A terminal's answer that comes in pieces, each within the Esc time of the
// one before but all of them over a longer while, is still one report.
TEST(KittyKeyInput, AnswerInPiecesIsOneReport) {
  Recorder hooks;
  KeyBuffer buffer;
  KeyInput input;
  const std::string answer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  int64_t now_ms = 0;
  // The 35 bytes go in as seven pieces of five, each 5 ms before the wait would end. Every new
  // piece has to restart the wait; counted from the first byte it would run out midway and turn
  // the rest into typed keys.
  for (std::size_t at = 0; at < answer.size(); at += 5, now_ms += kEscapeTimeoutMs - 5) {
    input.Add(answer.substr(at, 5), now_ms);
    input.Deliver(now_ms, &hooks, buffer);
  }
  // One more full Esc time after the last step brings out leftovers, which would appear as a word,
  // a key-down or a deadline.
  input.Deliver(now_ms + kEscapeTimeoutMs, &hooks, buffer);
  EXPECT_FALSE(buffer.Peek().has_value());
  EXPECT_EQ(hooks.key_downs, 0);
  EXPECT_FALSE(input.DeadlineMs().has_value());
}

}  // namespace
}  // namespace tavo
