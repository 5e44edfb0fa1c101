// The browser's keyboard events as PC keys: a US layout gives every word of
// the PC keyboard table, other layouts their own characters on the physical
// key's scan code, and the keys the PC handles itself (Pause, Break,
// Ctrl+PrtSc, Shift alone, Alt with the keypad) as the PC gives them.
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/key.h"
#include "pc/pc_keys.h"
#include "support/case_name.h"

namespace tavo::web {

// Feeds browser keyboard events, built by hand in tables of cases, to the functions that turn them
// into PC keys, and compares each result whole with the expected value. A press or release goes
// through ActionFor, which also takes an AltEntry that carries the digits typed on the keypad
// while Alt is held. Single-event cases get a fresh AltEntry each, while the Alt cases run a whole
// sequence through one. Further tables check whether an event goes to the program or the browser,
// which code a typed character has, and which keys a pasted text becomes. The printers and Name
// overloads make failures and test names readable.
void PrintTo(const KeyAction& action, std::ostream* out) {
  *out << "{press " << action.press;
  // The two optional parts are printed just when they are set, so a missing stroke or word can be
  // told from one with the value 0. The cast to int matters because a byte streamed as it is would
  // come out as a character.
  if (action.stroke) *out << ", stroke " << static_cast<int>(*action.stroke);
  if (action.word) {
    *out << ", word " << static_cast<int>(action.word->character) << "/" << static_cast<int>(action.word->scan);
  }
  *out << "}";
}

}  // namespace tavo::web

namespace tavo {
// GoogleTest finds a PrintTo through the namespace of the printed type, so this one stands in tavo
// beside Key and not in tavo::web. It is what makes a mismatch between two lists of pasted keys
// readable, as character/scan pairs in decimal.
void PrintTo(const Key& key, std::ostream* out) {
  *out << static_cast<int>(key.character) << "/" << static_cast<int>(key.scan);
}
}  // namespace tavo

namespace tavo::web {
namespace {

// A press that buffers a word, and one that gives only its make code.
KeyAction Word(Key key) { return KeyAction{.press = true, .word = key}; }
KeyAction Stroke(uint8_t make_code) { return KeyAction{.press = true, .stroke = make_code}; }

// Runs one event with an AltEntry of its own, so nothing typed with Alt in one case can reach the
// next. For the same reason it cannot test a code typed over several events; AltEntryTest keeps
// one entry across its steps for that.
KeyAction Press(KeyEvent event) {
  AltEntry alt_entry;
  return ActionFor(event, alt_entry);
}

// ---------------------------------------------------------------------------
// A US keyboard: every key of the PC table, plain, with Shift, Ctrl and Alt.

// A key as a US layout reports it: its code and the values of key alone and
// with Shift (Ctrl and Alt keep the plain value, Ctrl+Shift the shifted one).
struct UsKey {
  // The browser's name for the physical key, the same on every layout. It is also the first part
  // of the test name, so it must stay plain letters and digits and be different in each row.
  const char* code;
  // The PC key this code must turn into; the expected word and make code are worked out from it,
  // not from the strings beside it.
  PcKey key;
  // What the browser reports as key without Shift: the character itself for typing keys, a name
  // such as "Enter" or "F1" for the others.
  const char* plain;
  // The same with Shift held. Keys whose value does not change, such as "Escape" or the keypad's
  // "*", repeat the plain string, so the event builder needs no special case.
  const char* shifted;
};

// The keypad's digits and period have no row here, because their key value depends on Num Lock and
// so does not fit a plain/shifted pair. The 90 rows and those 11 keys together must cover each
// PcKey exactly once, which EveryPcKeyHasOneCode checks; a new PcKey needs a row here or an entry
// in that test's list.
constexpr auto kUsKeys = std::to_array<UsKey>({
    {"Escape", PcKey::Escape, "Escape", "Escape"},
    {"Digit1", PcKey::Digit1, "1", "!"},
    {"Digit2", PcKey::Digit2, "2", "@"},
    {"Digit3", PcKey::Digit3, "3", "#"},
    {"Digit4", PcKey::Digit4, "4", "$"},
    {"Digit5", PcKey::Digit5, "5", "%"},
    {"Digit6", PcKey::Digit6, "6", "^"},
    {"Digit7", PcKey::Digit7, "7", "&"},
    {"Digit8", PcKey::Digit8, "8", "*"},
    {"Digit9", PcKey::Digit9, "9", "("},
    {"Digit0", PcKey::Digit0, "0", ")"},
    {"Minus", PcKey::Minus, "-", "_"},
    {"Equal", PcKey::Equals, "=", "+"},
    {"Backspace", PcKey::Backspace, "Backspace", "Backspace"},
    {"Tab", PcKey::Tab, "Tab", "Tab"},
    {"KeyQ", PcKey::Q, "q", "Q"},
    {"KeyW", PcKey::W, "w", "W"},
    {"KeyE", PcKey::E, "e", "E"},
    {"KeyR", PcKey::R, "r", "R"},
    {"KeyT", PcKey::T, "t", "T"},
    {"KeyY", PcKey::Y, "y", "Y"},
    {"KeyU", PcKey::U, "u", "U"},
    {"KeyI", PcKey::I, "i", "I"},
    {"KeyO", PcKey::O, "o", "O"},
    {"KeyP", PcKey::P, "p", "P"},
    {"BracketLeft", PcKey::LeftBracket, "[", "{"},
    {"BracketRight", PcKey::RightBracket, "]", "}"},
    {"Enter", PcKey::Enter, "Enter", "Enter"},
    {"KeyA", PcKey::A, "a", "A"},
    {"KeyS", PcKey::S, "s", "S"},
    {"KeyD", PcKey::D, "d", "D"},
    {"KeyF", PcKey::F, "f", "F"},
    {"KeyG", PcKey::G, "g", "G"},
    {"KeyH", PcKey::H, "h", "H"},
    {"KeyJ", PcKey::J, "j", "J"},
    {"KeyK", PcKey::K, "k", "K"},
    {"KeyL", PcKey::L, "l", "L"},
    {"Semicolon", PcKey::Semicolon, ";", ":"},
    {"Quote", PcKey::Apostrophe, "'", "\""},
    {"Backquote", PcKey::Grave, "`", "~"},
    {"Backslash", PcKey::Backslash, "\\", "|"},
    {"KeyZ", PcKey::Z, "z", "Z"},
    {"KeyX", PcKey::X, "x", "X"},
    {"KeyC", PcKey::C, "c", "C"},
    {"KeyV", PcKey::V, "v", "V"},
    {"KeyB", PcKey::B, "b", "B"},
    {"KeyN", PcKey::N, "n", "N"},
    {"KeyM", PcKey::M, "m", "M"},
    {"Comma", PcKey::Comma, ",", "<"},
    {"Period", PcKey::Period, ".", ">"},
    {"Slash", PcKey::Slash, "/", "?"},
    {"Space", PcKey::Space, " ", " "},
    {"F1", PcKey::F1, "F1", "F1"},
    {"F2", PcKey::F2, "F2", "F2"},
    {"F3", PcKey::F3, "F3", "F3"},
    {"F4", PcKey::F4, "F4", "F4"},
    {"F5", PcKey::F5, "F5", "F5"},
    {"F6", PcKey::F6, "F6", "F6"},
    {"F7", PcKey::F7, "F7", "F7"},
    {"F8", PcKey::F8, "F8", "F8"},
    {"F9", PcKey::F9, "F9", "F9"},
    {"F10", PcKey::F10, "F10", "F10"},
    {"F11", PcKey::F11, "F11", "F11"},
    {"F12", PcKey::F12, "F12", "F12"},
    {"Home", PcKey::Home, "Home", "Home"},
    {"ArrowUp", PcKey::Up, "ArrowUp", "ArrowUp"},
    {"PageUp", PcKey::PageUp, "PageUp", "PageUp"},
    {"ArrowLeft", PcKey::Left, "ArrowLeft", "ArrowLeft"},
    {"ArrowRight", PcKey::Right, "ArrowRight", "ArrowRight"},
    {"End", PcKey::End, "End", "End"},
    {"ArrowDown", PcKey::Down, "ArrowDown", "ArrowDown"},
    {"PageDown", PcKey::PageDown, "PageDown", "PageDown"},
    {"Insert", PcKey::Insert, "Insert", "Insert"},
    {"Delete", PcKey::Delete, "Delete", "Delete"},
    {"NumpadMultiply", PcKey::KeypadStar, "*", "*"},
    {"NumpadSubtract", PcKey::KeypadMinus, "-", "-"},
    {"NumpadAdd", PcKey::KeypadPlus, "+", "+"},
    {"NumpadDivide", PcKey::KeypadSlash, "/", "/"},
    {"NumpadEnter", PcKey::KeypadEnter, "Enter", "Enter"},
    {"PrintScreen", PcKey::PrintScreen, "PrintScreen", "PrintScreen"},
    {"NumLock", PcKey::NumLock, "NumLock", "NumLock"},
    {"Pause", PcKey::Pause, "Pause", "Pause"},
    {"ShiftLeft", PcKey::LeftShift, "Shift", "Shift"},
    {"ShiftRight", PcKey::RightShift, "Shift", "Shift"},
    {"ControlLeft", PcKey::LeftCtrl, "Control", "Control"},
    {"ControlRight", PcKey::RightCtrl, "Control", "Control"},
    {"AltLeft", PcKey::LeftAlt, "Alt", "Alt"},
    {"AltRight", PcKey::RightAlt, "Alt", "Alt"},
    {"CapsLock", PcKey::CapsLock, "CapsLock", "CapsLock"},
    {"ScrollLock", PcKey::ScrollLock, "ScrollLock", "ScrollLock"},
});

// One row of the table with one choice of modifiers. The row is copied, which is cheap and
// lasting, since its strings are literals.
struct UsCase {
  UsKey key;
  // A set of bits, not a single choice, so it is read with & against kShift, kCtrl and kAlt.
  Modifiers modifiers;
};
// Adds a suffix to the code for each modifier held, so Digit1 with kShift is named Digit1_Shift.
// GoogleTest needs the names in an instantiation to differ, and the four modifier choices for one
// key differ by nothing else.
std::string Name(const UsCase& c) {
  return std::string(c.key.code) + NamePart((c.modifiers & kShift) != 0, "_Shift") +
         NamePart((c.modifiers & kCtrl) != 0, "_Ctrl") + NamePart((c.modifiers & kAlt) != 0, "_Alt");
}
// Without this a failure would show the struct as raw bytes, since GoogleTest does not know how to
// print it.
void PrintTo(const UsCase& c, std::ostream* out) { *out << Name(c); }

// Crosses every row with four modifier choices, which makes 90 x 4 = 360 cases, each run by both
// the press and the release test.
std::vector<UsCase> UsCases() {
  std::vector<UsCase> cases;
  for (const UsKey& key : kUsKeys) {
    // Modifiers are tried one at a time. Combinations such as Ctrl+Shift+Tab and Ctrl+Alt+X have
    // hand-written cases in the SystemKeys list, with the words they must give.
    for (const Modifiers modifiers : {kNoModifiers, kShift, kCtrl, kAlt}) cases.push_back(UsCase{key, modifiers});
  }
  return cases;
}

// Builds the event a US layout would send. Shift alone decides which string is used: Digit1 with
// Shift sends "!", but with Ctrl or Alt it still sends "1".
KeyEvent UsEvent(const UsCase& c, bool down) {
  const bool shift = (c.modifiers & kShift) != 0;
  // The fields not named here, among them alt_graph and meta, keep their defaults, so these events
  // never look like AltGr or a Meta shortcut.
  return KeyEvent{.code = c.key.code,
                  .key = shift ? c.key.shifted : c.key.plain,
                  .down = down,
                  .shift = shift,
                  .ctrl = (c.modifiers & kCtrl) != 0,
                  .alt = (c.modifiers & kAlt) != 0};
}

// Empty on purpose: it just binds the parameter type to the tests below.
class UsKeyboardTest : public testing::TestWithParam<UsCase> {};

// The expected value comes from the PC keyboard table through KeyFor, so the browser path is held
// to the same answers as the table without listing 360 words here. Digit5 alone, for instance,
// must give character 0x35 with scan 0x06.
TEST_P(UsKeyboardTest, PressGivesThePcWordOrTheMakeCode) {
  const UsCase& c = GetParam();
  // Empty when the key with these modifiers puts no word in the buffer.
  const std::optional<Key> word = KeyFor(c.key.key, c.modifiers);
  // Without a word the press must still report its make code, so that a program watching the raw
  // keys sees it; a word and a bare make code are never expected together here.
  const KeyAction expected = word ? Word(*word) : Stroke(MakeCodeOf(c.key.key));
  EXPECT_EQ(Press(UsEvent(c, true)), expected);
}

// A release gives the make code with the release bit set and no word, whatever modifiers are held.
TEST_P(UsKeyboardTest, ReleaseGivesTheBreakCode) {
  const UsCase& c = GetParam();
  // Fresh for each case, so the release of an Alt key finds no digits collected and must not
  // produce a word.
  AltEntry alt_entry;
  // The | works on int, so the result has to be cast back to a byte; without the cast the braces
  // of the KeyAction would reject it as a narrowing conversion.
  const auto break_code = static_cast<uint8_t>(MakeCodeOf(c.key.key) | kReleaseBit);
  EXPECT_EQ(ActionFor(UsEvent(c, false), alt_entry), KeyAction{.stroke = break_code});
}

// The case list is built when GoogleTest registers the tests. The key table is constexpr, so it is
// ready by then and no order of initialization matters.
INSTANTIATE_TEST_SUITE_P(WebKeys, UsKeyboardTest, testing::ValuesIn(UsCases()), CaseName<UsCase>);

// Counts how many browser codes lead to each PC key. A key that no code reaches shows as 0 and one
// reached twice as 2, so gaps and duplicates both fail.
TEST(WebKeysTable, EveryPcKeyHasOneCode) {
  // The braces set every count to zero; a local array would otherwise start with undefined values.
  std::array<int, kPcKeyCount> codes_of{};
  for (const UsKey& key : kUsKeys) {
    const std::optional<PhysicalKey> physical = PhysicalKeyOf(key.code);
    // ASSERT and not EXPECT, here and on the next line, because the lines after them dereference
    // these optionals; an empty one must end the test first.
    ASSERT_TRUE(physical.has_value()) << key.code;
    ASSERT_TRUE(physical->key.has_value()) << key.code;
    // The make code stored with the browser's code and the one the PC keyboard table gives for the
    // same key must agree.
    EXPECT_EQ(physical->make_code, MakeCodeOf(*physical->key)) << key.code;
    // Counts the key that the lookup returned, not the one in the row. If two codes led to the
    // same key, counting the rows would hide it.
    ++codes_of[static_cast<std::size_t>(*physical->key)];
  }
  // The keypad's digit keys are checked with Num Lock below.
  for (const PcKey key :
       {PcKey::KeypadCenter, PcKey::Keypad7, PcKey::Keypad8, PcKey::Keypad9, PcKey::Keypad4, PcKey::Keypad6,
        PcKey::Keypad1, PcKey::Keypad2, PcKey::Keypad3, PcKey::Keypad0, PcKey::KeypadPeriod}) {
    // Counted by hand, as these keys are not in the table above. A key added to both places would
    // reach 2 and fail.
    ++codes_of[static_cast<std::size_t>(key)];
  }
  // EXPECT lets the loop go on, so one run lists every key whose count is wrong. The number
  // printed is the PcKey's position in the enum.
  for (std::size_t i = 0; i < kPcKeyCount; ++i) EXPECT_EQ(codes_of[i], 1) << "PcKey " << i;
}

// ---------------------------------------------------------------------------
// Single events on their own: the keypad with Num Lock on and off, the
// layouts' characters, the keys the PC handles itself.

struct EventCase {
  // Becomes part of the test name, so it holds letters, digits and underscores and must be unique
  // within its list. Two lists may share a name, as both Layouts and SoftKeyboard have
  // "Unidentified", because the list's own prefix comes first.
  const char* name;
  // Cases name just the fields that matter. A press leaves down at its default, and a release sets
  // it to false.
  KeyEvent event;
  // The complete result, so a case also fails when the event gives a stroke or word that is not
  // listed.
  KeyAction action;
};
std::string Name(const EventCase& c) { return c.name; }
void PrintTo(const EventCase& c, std::ostream* out) { *out << Name(c); }

// Shared by the four lists below (Keypad, Layouts, SystemKeys, SoftKeyboard); a new event is one
// more row in the list it fits.
class KeyEventTest : public testing::TestWithParam<EventCase> {};

// In the layout cases the scan code follows the physical key and the character follows the layout.
// A German "z" on KeyY must give character 0x7A with scan 0x15, the scan of that place, and with
// Ctrl 0x7A & 0x1F = 0x1A on the same scan. A character outside the code page, such as the euro
// sign, leaves just the make code.
TEST_P(KeyEventTest, GivesItsAction) { EXPECT_EQ(Press(GetParam().event), GetParam().action); }

// With Num Lock on the browser gives the digit, off the key's name; Shift
// turns that round before the page sees it (Linux keeps shiftKey set).
INSTANTIATE_TEST_SUITE_P(
    Keypad, KeyEventTest,
    testing::Values(
        EventCase{"Numpad7_NumLockOn", {.code = "Numpad7", .key = "7"}, Word({0x37, 0x47})},
        EventCase{"Numpad7_NumLockOff", {.code = "Numpad7", .key = "Home"}, Word({0x00, 0x47})},
        EventCase{"Numpad7_NumLockOn_Shift", {.code = "Numpad7", .key = "Home", .shift = true}, Word({0x00, 0x47})},
        EventCase{"Numpad7_NumLockOff_Shift", {.code = "Numpad7", .key = "7", .shift = true}, Word({0x37, 0x47})},
        EventCase{"Numpad8_NumLockOn", {.code = "Numpad8", .key = "8"}, Word({0x38, 0x48})},
        EventCase{"Numpad9_NumLockOff", {.code = "Numpad9", .key = "PageUp"}, Word({0x00, 0x49})},
        EventCase{"Numpad4_NumLockOff", {.code = "Numpad4", .key = "ArrowLeft"}, Word({0x00, 0x4B})},
        EventCase{"Numpad5_NumLockOn", {.code = "Numpad5", .key = "5"}, Word({0x35, 0x4C})},
        EventCase{"Numpad5_NumLockOff", {.code = "Numpad5", .key = "Clear"}, Word({0x00, 0x4C})},
        EventCase{"Numpad6_NumLockOff", {.code = "Numpad6", .key = "ArrowRight"}, Word({0x00, 0x4D})},
        EventCase{"Numpad1_NumLockOn", {.code = "Numpad1", .key = "1"}, Word({0x31, 0x4F})},
        EventCase{"Numpad2_NumLockOff", {.code = "Numpad2", .key = "ArrowDown"}, Word({0x00, 0x50})},
        EventCase{"Numpad3_NumLockOn", {.code = "Numpad3", .key = "3"}, Word({0x33, 0x51})},
        EventCase{"Numpad0_NumLockOn", {.code = "Numpad0", .key = "0"}, Word({0x30, 0x52})},
        EventCase{"Numpad0_NumLockOff", {.code = "Numpad0", .key = "Insert"}, Word({0x00, 0x52})},
        EventCase{"NumpadDecimal_NumLockOn", {.code = "NumpadDecimal", .key = "."}, Word({0x2E, 0x53})},
        EventCase{"NumpadDecimal_NumLockOff", {.code = "NumpadDecimal", .key = "Delete"}, Word({0x00, 0x53})},
        EventCase{"Numpad7_Ctrl", {.code = "Numpad7", .key = "Home", .ctrl = true}, Word({0x00, 0x77})},
        EventCase{"NumpadDivide", {.code = "NumpadDivide", .key = "/"}, Word({0x2F, 0xE0})},
        EventCase{"NumpadEnter", {.code = "NumpadEnter", .key = "Enter"}, Word({0x0D, 0xE0})}),
    CaseName<EventCase>);

// Each layout's characters on the physical key's scan code, in code page 437.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyEventTest,
    testing::Values(
        EventCase{"German_z_OnKeyY", {.code = "KeyY", .key = "z"}, Word({0x7A, 0x15})},
        EventCase{"German_Z_OnKeyY", {.code = "KeyY", .key = "Z", .shift = true}, Word({0x5A, 0x15})},
        EventCase{"German_y_OnKeyZ", {.code = "KeyZ", .key = "y"}, Word({0x79, 0x2C})},
        EventCase{"German_o_umlaut", {.code = "Semicolon", .key = "ö"}, Word({0x94, 0x27})},
        EventCase{"German_O_umlaut", {.code = "Semicolon", .key = "Ö", .shift = true}, Word({0x99, 0x27})},
        EventCase{"German_a_umlaut", {.code = "Quote", .key = "ä"}, Word({0x84, 0x28})},
        EventCase{"German_u_umlaut", {.code = "BracketLeft", .key = "ü"}, Word({0x81, 0x1A})},
        EventCase{"German_sharp_s", {.code = "Minus", .key = "ß"}, Word({0xE1, 0x0C})},
        EventCase{"German_slash_OnShift7", {.code = "Digit7", .key = "/", .shift = true}, Word({0x2F, 0x08})},
        EventCase{"German_section_OnShift3", {.code = "Digit3", .key = "§", .shift = true}, Word({0x15, 0x04})},
        EventCase{"German_less_On102ndKey", {.code = "IntlBackslash", .key = "<"}, Word({0x3C, 0x56})},
        EventCase{"Brazilian_slash_OnIntlRo", {.code = "IntlRo", .key = "/"}, Word({0x2F, 0x73})},
        EventCase{"Brazilian_question_OnIntlRo", {.code = "IntlRo", .key = "?", .shift = true}, Word({0x3F, 0x73})},
        EventCase{"German_greater_On102ndKey_Released",
                  {.code = "IntlBackslash", .key = ">", .down = false, .shift = true},
                  KeyAction{.stroke = 0x56 | kReleaseBit}},
        EventCase{"German_keypad_comma", {.code = "NumpadDecimal", .key = ","}, Word({0x2C, 0x53})},
        EventCase{"German_at_AltGr",
                  {.code = "KeyQ", .key = "@", .ctrl = true, .alt = true, .alt_graph = true},
                  Word({0x40, 0x10})},
        EventCase{"German_backslash_AltGr", {.code = "Minus", .key = "\\", .alt_graph = true}, Word({0x5C, 0x0C})},
        EventCase{"German_euro_NotInTheCodePage", {.code = "KeyE", .key = "€", .alt_graph = true}, Stroke(0x12)},
        EventCase{"German_CtrlZ_OnKeyY", {.code = "KeyY", .key = "z", .ctrl = true}, Word({0x1A, 0x15})},
        EventCase{"French_a_OnKeyQ", {.code = "KeyQ", .key = "a"}, Word({0x61, 0x10})},
        EventCase{"French_CtrlA_OnKeyQ", {.code = "KeyQ", .key = "a", .ctrl = true}, Word({0x01, 0x10})},
        EventCase{"French_z_OnKeyW", {.code = "KeyW", .key = "z"}, Word({0x7A, 0x11})},
        EventCase{"French_m_OnSemicolon", {.code = "Semicolon", .key = "m"}, Word({0x6D, 0x27})},
        EventCase{"French_e_acute", {.code = "Digit2", .key = "é"}, Word({0x82, 0x03})},
        EventCase{"French_e_grave", {.code = "Digit7", .key = "è"}, Word({0x8A, 0x08})},
        EventCase{"French_c_cedilla", {.code = "Digit9", .key = "ç"}, Word({0x87, 0x0A})},
        EventCase{"French_a_grave", {.code = "Digit0", .key = "à"}, Word({0x85, 0x0B})},
        EventCase{"French_u_grave", {.code = "Quote", .key = "ù"}, Word({0x97, 0x28})},
        EventCase{"French_digit_OnShift1", {.code = "Digit1", .key = "1", .shift = true}, Word({0x31, 0x02})},
        EventCase{"French_dead_circumflex", {.code = "BracketLeft", .key = "Dead"}, Stroke(0x1A)},
        EventCase{"French_e_circumflex_AfterDeadKey", {.code = "KeyE", .key = "ê"}, Word({0x88, 0x12})},
        EventCase{"CapsLock_Letter", {.code = "KeyA", .key = "A"}, Word({0x41, 0x1E})},
        EventCase{"InputMethod_Composing", {.code = "KeyA", .key = "Process"}, Stroke(0x1E)},
        EventCase{"Unidentified", {.code = "KeyA", .key = "Unidentified"}, Stroke(0x1E)}),
    CaseName<EventCase>);

// The keys the keyboard watch takes, where the browser delivers them.
INSTANTIATE_TEST_SUITE_P(
    SystemKeys, KeyEventTest,
    testing::Values(
        EventCase{"Pause", {.code = "Pause", .key = "Pause"}, Word(kPauseKey)},
        EventCase{"CtrlPause_IsBreak", {.code = "Pause", .key = "Cancel", .ctrl = true}, Word(kCtrlBreakKey)},
        EventCase{"CtrlNumLock_Pauses", {.code = "NumLock", .key = "NumLock", .ctrl = true}, Word(kPauseKey)},
        EventCase{"CtrlPrintScreen_Echoes",
                  {.code = "PrintScreen", .key = "PrintScreen", .ctrl = true},
                  Word(kCtrlPrtScKey)},
        EventCase{"CtrlC", {.code = "KeyC", .key = "c", .ctrl = true}, Word({0x03, 0x2E})},
        EventCase{"CtrlShiftTab", {.code = "Tab", .key = "Tab", .shift = true, .ctrl = true}, Word({0x00, 0x94})},
        EventCase{"CtrlAlt_AltWins", {.code = "KeyX", .key = "x", .ctrl = true, .alt = true}, Word({0x00, 0x2D})},
        EventCase{"UnknownCode", {.code = "AudioVolumeUp", .key = "AudioVolumeUp"}, KeyAction{}}),
    CaseName<EventCase>);

// A soft keyboard's character without a physical key: the PC key that types it.
INSTANTIATE_TEST_SUITE_P(
    SoftKeyboard, KeyEventTest,
    testing::Values(EventCase{"Digit", {.code = "", .key = "5"}, Word({0x35, 0x06})},
                    EventCase{"Shifted", {.code = "", .key = "+"}, Word({0x2B, 0x0D})},
                    EventCase{"Accented_AsAltCode", {.code = "", .key = "é"}, Word({0x82, 0x00})},
                    EventCase{"Release", {.code = "", .key = "5", .down = false}, KeyAction{.stroke = kReleaseBit}},
                    EventCase{"Unidentified", {.code = "", .key = "Unidentified"}, KeyAction{}}),
    CaseName<EventCase>);

// ---------------------------------------------------------------------------
// Alt with keypad digits: the code typed comes when Alt comes up.

struct Step {
  // The physical key of this step, also printed on failure to show which step went wrong.
  const char* code;
  bool down;
  // The Alt state that the browser sends with the event: true from Alt's own press on, and already
  // false in the event that releases Alt.
  bool alt;
  // What this step alone must give. Keypad digits give their make codes while Alt is held, and a
  // finished code appears as the word of Alt's release.
  KeyAction action;
};

struct AltCase {
  const char* name;
  // Run in order against one AltEntry, so each step depends on those before it.
  std::vector<Step> steps;
};
std::string Name(const AltCase& c) { return c.name; }
void PrintTo(const AltCase& c, std::ostream* out) { *out << Name(c); }

class AltEntryTest : public testing::TestWithParam<AltCase> {};

// Plays a whole Alt sequence and checks the action after every step, not just the final word, so a
// digit that wrongly buffers a word of its own is caught where it happens.
TEST_P(AltEntryTest, StepsGiveTheirActions) {
  // Declared outside the loop because the digits gather in it from event to event; a new one for
  // each step would lose the code before Alt comes up.
  AltEntry alt_entry;
  for (const Step& step : GetParam().steps) {
    // The key string stays empty, so these steps must be decided by code and the Alt flag alone,
    // as with KeyX, which must give the Alt+X word 0x00/0x2D.
    const KeyEvent event{.code = step.code, .key = "", .down = step.down, .alt = step.alt};
    // EXPECT keeps going after a mismatch. Later steps use the same entry, so the first failure
    // reported is the one to look at.
    EXPECT_EQ(ActionFor(event, alt_entry), step.action) << step.code << (step.down ? " down" : " up");
  }
}

// The expected result of a key coming up: the make code with the release bit, and a word just when
// a typed code is completed. The cast brings the int result of | back to a byte.
constexpr KeyAction Up(uint8_t make_code, std::optional<Key> word = std::nullopt) {
  return KeyAction{.stroke = static_cast<uint8_t>(make_code | kReleaseBit), .word = word};
}

// The digits join as a decimal number and the low byte is kept: 1, 3, 0 gives 130, and 321 - 256 =
// 65 gives character 65. 256 leaves 0, which must give no word at all. Another key in between, as
// KeyX after Numpad6, drops the code, and a top-row digit is an ordinary Alt key that does not add
// to it. Both Alt keys share make code 0x38 and the word's scan is 0x00.
INSTANTIATE_TEST_SUITE_P(WebKeys, AltEntryTest,
                         testing::Values(AltCase{"Code130",
                                                 {{"AltLeft", true, true, Stroke(0x38)},
                                                  {"Numpad1", true, true, Stroke(0x4F)},
                                                  {"Numpad1", false, true, Up(0x4F)},
                                                  {"Numpad3", true, true, Stroke(0x51)},
                                                  {"Numpad0", true, true, Stroke(0x52)},
                                                  {"AltLeft", false, false, Up(0x38, Key{130, 0x00})}}},
                                         AltCase{"RightAlt_Code65",
                                                 {{"AltRight", true, true, Stroke(0x38)},
                                                  {"Numpad6", true, true, Stroke(0x4D)},
                                                  {"Numpad5", true, true, Stroke(0x4C)},
                                                  {"AltRight", false, false, Up(0x38, Key{65, 0x00})}}},
                                         AltCase{"Code256_KeepsTheLowByte_Zero_GivesNothing",
                                                 {{"AltLeft", true, true, Stroke(0x38)},
                                                  {"Numpad2", true, true, Stroke(0x50)},
                                                  {"Numpad5", true, true, Stroke(0x4C)},
                                                  {"Numpad6", true, true, Stroke(0x4D)},
                                                  {"AltLeft", false, false, Up(0x38)}}},
                                         AltCase{"Code321_KeepsTheLowByte",
                                                 {{"AltLeft", true, true, Stroke(0x38)},
                                                  {"Numpad3", true, true, Stroke(0x51)},
                                                  {"Numpad2", true, true, Stroke(0x50)},
                                                  {"Numpad1", true, true, Stroke(0x4F)},
                                                  {"AltLeft", false, false, Up(0x38, Key{65, 0x00})}}},
                                         AltCase{"AnotherKey_CancelsTheCode",
                                                 {{"AltLeft", true, true, Stroke(0x38)},
                                                  {"Numpad6", true, true, Stroke(0x4D)},
                                                  {"KeyX", true, true, Word({0x00, 0x2D})},
                                                  {"AltLeft", false, false, Up(0x38)}}},
                                         AltCase{"AltAlone_GivesNothing",
                                                 {{"AltLeft", true, true, Stroke(0x38)},
                                                  {"AltLeft", false, false, Up(0x38)}}},
                                         AltCase{"TopRowDigit_IsAltDigit",
                                                 {{"AltLeft", true, true, Stroke(0x38)},
                                                  {"Digit1", true, true, Word({0x00, 0x78})},
                                                  {"AltLeft", false, false, Up(0x38)}}}),
                         CaseName<AltCase>);

// ---------------------------------------------------------------------------
// What the browser keeps.

struct RouteCase {
  const char* name;
  KeyEvent event;
  // Whether text on the page is selected. The cases turn on it for Ctrl+C: with a selection the
  // browser copies, without one the program gets the key.
  bool text_selected;
  // Who must get the event: Program for the PC side, Browser when the page should leave it alone.
  KeyRoute route;
};
std::string Name(const RouteCase& c) { return c.name; }
void PrintTo(const RouteCase& c, std::ostream* out) { *out << Name(c); }

class KeyRouteTest : public testing::TestWithParam<RouteCase> {};

// The routing takes no AltEntry, so each case stands by itself and order does not matter.
TEST_P(KeyRouteTest, GoesWhereItShould) {
  EXPECT_EQ(RouteFor(GetParam().event, GetParam().text_selected), GetParam().route);
}

// Pairs of rows mark the borders. Paste goes by the letter, so Ctrl+V counts on the Dvorak key
// whose code is Period, yet the same letter with alt_graph set goes to the program although ctrl
// is set too. Insert is the program's alone but the browser's with Shift. An event without a code
// goes to the program when key is a character, and to the browser when it is "Unidentified".
INSTANTIATE_TEST_SUITE_P(
    WebKeys, KeyRouteTest,
    testing::Values(
        RouteCase{"Digit", {.code = "Digit1", .key = "1"}, false, KeyRoute::Program},
        RouteCase{"Tab", {.code = "Tab", .key = "Tab"}, false, KeyRoute::Program},
        RouteCase{"Backspace", {.code = "Backspace", .key = "Backspace"}, false, KeyRoute::Program},
        RouteCase{"F5", {.code = "F5", .key = "F5"}, false, KeyRoute::Program},
        RouteCase{"AltAlone", {.code = "AltLeft", .key = "Alt", .alt = true}, false, KeyRoute::Program},
        RouteCase{"CtrlC_NothingSelected", {.code = "KeyC", .key = "c", .ctrl = true}, false, KeyRoute::Program},
        RouteCase{"CtrlC_TextSelected_Copies", {.code = "KeyC", .key = "c", .ctrl = true}, true, KeyRoute::Browser},
        RouteCase{"CtrlInsert_TextSelected_Copies",
                  {.code = "Insert", .key = "Insert", .ctrl = true},
                  true,
                  KeyRoute::Browser},
        RouteCase{"CtrlV_Pastes", {.code = "KeyV", .key = "v", .ctrl = true}, false, KeyRoute::Browser},
        RouteCase{"CtrlV_OnDvorak_ByLetter", {.code = "Period", .key = "v", .ctrl = true}, false, KeyRoute::Browser},
        RouteCase{"ShiftInsert_Pastes", {.code = "Insert", .key = "Insert", .shift = true}, false, KeyRoute::Browser},
        RouteCase{"Insert", {.code = "Insert", .key = "Insert"}, false, KeyRoute::Program},
        RouteCase{"AltGrV_TypesACharacter",
                  {.code = "KeyV", .key = "v", .ctrl = true, .alt = true, .alt_graph = true},
                  false,
                  KeyRoute::Program},
        RouteCase{"Meta", {.code = "KeyC", .key = "c", .meta = true}, false, KeyRoute::Browser},
        RouteCase{"MetaKeyItself", {.code = "MetaLeft", .key = "Meta", .meta = true}, false, KeyRoute::Browser},
        RouteCase{"MediaKey", {.code = "AudioVolumeUp", .key = "AudioVolumeUp"}, false, KeyRoute::Browser},
        RouteCase{"EmptyCode_Unidentified", {.code = "", .key = "Unidentified"}, false, KeyRoute::Browser},
        RouteCase{"EmptyCode_Character", {.code = "", .key = "7"}, false, KeyRoute::Program}),
    CaseName<RouteCase>);

// ---------------------------------------------------------------------------
// Characters and pasted text.

struct CharacterCase {
  const char* name;
  // The browser's key value as UTF-8: one character for a typing key, a longer name for others.
  const char* key;
  // The code page 437 code, or nullopt when the value is not one character that can be typed from
  // that page.
  std::optional<uint8_t> code;
};
std::string Name(const CharacterCase& c) { return c.name; }
void PrintTo(const CharacterCase& c, std::ostream* out) { *out << Name(c); }

class TypedCharacterTest : public testing::TestWithParam<CharacterCase> {};

// Length counts in characters, not bytes: "é" takes two bytes in UTF-8 and must give 0x82, while
// "ab" is two characters and must give nothing, the same as the name "Enter".
TEST_P(TypedCharacterTest, IsTheCodePageCode) { EXPECT_EQ(TypedCharacter(GetParam().key), GetParam().code); }

// The section sign must give 0x15, which lies among the control codes, while the control character
// \x01 must be refused. So control characters have to be told apart by the input and not by the
// resulting code.
INSTANTIATE_TEST_SUITE_P(
    WebKeys, TypedCharacterTest,
    testing::Values(CharacterCase{"Letter", "a", 0x61}, CharacterCase{"Space", " ", 0x20},
                    CharacterCase{"Accented", "é", 0x82}, CharacterCase{"Pound", "£", 0x9C},
                    CharacterCase{"Section_IsCode21", "§", 0x15}, CharacterCase{"Euro_NotInThePage", "€", std::nullopt},
                    CharacterCase{"Name", "Enter", std::nullopt}, CharacterCase{"Empty", "", std::nullopt},
                    CharacterCase{"Control", "\x01", std::nullopt}, CharacterCase{"Delete", "\x7F", std::nullopt},
                    CharacterCase{"TwoCharacters", "ab", std::nullopt}),
    CaseName<CharacterCase>);

struct PasteCase {
  const char* name;
  // A zero-terminated string, so a case cannot hold a zero byte inside the text.
  const char* text;
  // The expected keys in typing order; an empty list means that nothing is typed.
  std::vector<Key> keys;
};
std::string Name(const PasteCase& c) { return c.name; }
void PrintTo(const PasteCase& c, std::ostream* out) { *out << Name(c); }

class PastedKeysTest : public testing::TestWithParam<PasteCase> {};

// Compares whole lists, so an extra key, a missing one or a wrong order fails, and so does a
// dropped character that leaves a blank key behind.
TEST_P(PastedKeysTest, AreTheKeysThatTypeIt) { EXPECT_EQ(PastedKeys(GetParam().text), GetParam().keys); }

// The main Enter key: carriage return on scan 0x1C. Every pasted line end becomes this key, not
// the keypad's Enter, which has scan 0xE0.
constexpr Key kEnter{0x0D, 0x1C};

// A CR followed by LF is one Enter, but LF followed by CR is two, so the pairing depends on the
// order. In the Controls case the literal is split before "1" because a hex escape takes every hex
// digit that follows, and \x1B1 would be one escape too large for a char. The byte \xC3 starts a
// two-byte UTF-8 character that never ends, and must vanish without harming the "1" before it.
INSTANTIATE_TEST_SUITE_P(
    WebKeys, PastedKeysTest,
    testing::Values(PasteCase{"Digits", "2000", {{0x32, 0x03}, {0x30, 0x0B}, {0x30, 0x0B}, {0x30, 0x0B}}},
                    PasteCase{"CrLf_IsOneEnter", "1\r\n2", {{0x31, 0x02}, kEnter, {0x32, 0x03}}},
                    PasteCase{"Lf_IsEnter", "1\n", {{0x31, 0x02}, kEnter}},
                    PasteCase{"Cr_IsEnter", "\r\r", {kEnter, kEnter}},
                    PasteCase{"LfCr_IsTwoEnters", "\n\r", {kEnter, kEnter}}, PasteCase{"Tab", "\t", {{0x09, 0x0F}}},
                    PasteCase{"Shifted", "A!", {{0x41, 0x1E}, {0x21, 0x02}}},
                    PasteCase{"Accented_AsAltCode", "é", {{0x82, 0x00}}},
                    PasteCase{"OutsideThePage_Dropped", "1€2", {{0x31, 0x02}, {0x32, 0x03}}},
                    PasteCase{"Controls_Dropped",
                              "\x01\x1B"
                              "1",
                              {{0x31, 0x02}}},
                    PasteCase{"CutOffCharacter_Dropped", "1\xC3", {{0x31, 0x02}}}, PasteCase{"Empty", "", {}}),
    CaseName<PasteCase>);

}  // namespace
}  // namespace tavo::web
