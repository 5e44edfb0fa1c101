#include "platform/web/web_keys.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"

namespace tavo::web {
namespace {

// Keys of national keyboards that the PC's 101-key table lacks: they type
// only what the layout gives them, on their own make code.
struct ExtraKeyRow {
  std::string_view code;
  uint8_t make_code;
};
constexpr auto kExtraKeys = std::to_array<ExtraKeyRow>({
    {"IntlBackslash", 0x56},  // the 102nd key, left of Z: < > on a German or French keyboard
    {"IntlRo", 0x73},         // right of the slash key: / ? on a Brazilian keyboard
    {"IntlYen", 0x7D},        // left of Backspace: the yen sign on a Japanese keyboard
});

// KeyboardEvent.code of every key of the PC keyboard table.
struct CodeRow {
  std::string_view code;
  PcKey key;
};

constexpr auto kCodes = std::to_array<CodeRow>({
    {"Escape", PcKey::Escape},               // Esc
    {"Digit1", PcKey::Digit1},               // 1 !
    {"Digit2", PcKey::Digit2},               // 2 @
    {"Digit3", PcKey::Digit3},               // 3 #
    {"Digit4", PcKey::Digit4},               // 4 $
    {"Digit5", PcKey::Digit5},               // 5 %
    {"Digit6", PcKey::Digit6},               // 6 ^
    {"Digit7", PcKey::Digit7},               // 7 &
    {"Digit8", PcKey::Digit8},               // 8 *
    {"Digit9", PcKey::Digit9},               // 9 (
    {"Digit0", PcKey::Digit0},               // 0 )
    {"Minus", PcKey::Minus},                 // - _
    {"Equal", PcKey::Equals},                // = +
    {"Backspace", PcKey::Backspace},         // Backspace
    {"Tab", PcKey::Tab},                     // Tab
    {"KeyQ", PcKey::Q},                      // q, a on a French keyboard
    {"KeyW", PcKey::W},                      // w, z on a French keyboard
    {"KeyE", PcKey::E},                      // e
    {"KeyR", PcKey::R},                      // r
    {"KeyT", PcKey::T},                      // t
    {"KeyY", PcKey::Y},                      // y, z on a German keyboard
    {"KeyU", PcKey::U},                      // u
    {"KeyI", PcKey::I},                      // i
    {"KeyO", PcKey::O},                      // o
    {"KeyP", PcKey::P},                      // p
    {"BracketLeft", PcKey::LeftBracket},     // [ {, ü on a German keyboard
    {"BracketRight", PcKey::RightBracket},   // ] }
    {"Enter", PcKey::Enter},                 // Enter
    {"KeyA", PcKey::A},                      // a, q on a French keyboard
    {"KeyS", PcKey::S},                      // s
    {"KeyD", PcKey::D},                      // d
    {"KeyF", PcKey::F},                      // f
    {"KeyG", PcKey::G},                      // g
    {"KeyH", PcKey::H},                      // h
    {"KeyJ", PcKey::J},                      // j
    {"KeyK", PcKey::K},                      // k
    {"KeyL", PcKey::L},                      // l
    {"Semicolon", PcKey::Semicolon},         // ; :, ö on a German keyboard, m on a French one
    {"Quote", PcKey::Apostrophe},            // ' ", ä on a German keyboard
    {"Backquote", PcKey::Grave},             // ` ~
    {"Backslash", PcKey::Backslash},         // \ |
    {"KeyZ", PcKey::Z},                      // z, y on a German keyboard, w on a French one
    {"KeyX", PcKey::X},                      // x
    {"KeyC", PcKey::C},                      // c
    {"KeyV", PcKey::V},                      // v
    {"KeyB", PcKey::B},                      // b
    {"KeyN", PcKey::N},                      // n
    {"KeyM", PcKey::M},                      // m, , on a French keyboard
    {"Comma", PcKey::Comma},                 // , <
    {"Period", PcKey::Period},               // . >
    {"Slash", PcKey::Slash},                 // / ?
    {"Space", PcKey::Space},                 // space bar
    {"F1", PcKey::F1},                       // F1
    {"F2", PcKey::F2},                       // F2
    {"F3", PcKey::F3},                       // F3
    {"F4", PcKey::F4},                       // F4
    {"F5", PcKey::F5},                       // F5
    {"F6", PcKey::F6},                       // F6
    {"F7", PcKey::F7},                       // F7
    {"F8", PcKey::F8},                       // F8
    {"F9", PcKey::F9},                       // F9
    {"F10", PcKey::F10},                     // F10
    {"F11", PcKey::F11},                     // F11
    {"F12", PcKey::F12},                     // F12
    {"Home", PcKey::Home},                   // grey Home
    {"ArrowUp", PcKey::Up},                  // grey cursor up
    {"PageUp", PcKey::PageUp},               // grey Page Up
    {"ArrowLeft", PcKey::Left},              // grey cursor left
    {"ArrowRight", PcKey::Right},            // grey cursor right
    {"End", PcKey::End},                     // grey End
    {"ArrowDown", PcKey::Down},              // grey cursor down
    {"PageDown", PcKey::PageDown},           // grey Page Down
    {"Insert", PcKey::Insert},               // grey Insert
    {"Delete", PcKey::Delete},               // grey Delete
    {"Numpad5", PcKey::KeypadCenter},        // keypad 5
    {"NumpadMultiply", PcKey::KeypadStar},   // keypad *
    {"NumpadSubtract", PcKey::KeypadMinus},  // keypad -
    {"NumpadAdd", PcKey::KeypadPlus},        // keypad +
    {"NumpadDivide", PcKey::KeypadSlash},    // keypad /
    {"NumpadEnter", PcKey::KeypadEnter},     // keypad Enter
    {"PrintScreen", PcKey::PrintScreen},     // PrtSc (most systems keep its press)
    {"NumLock", PcKey::NumLock},             // Num Lock
    {"Pause", PcKey::Pause},                 // Pause, and Break with Ctrl
    {"Numpad7", PcKey::Keypad7},             // keypad 7 / Home
    {"Numpad8", PcKey::Keypad8},             // keypad 8 / cursor up
    {"Numpad9", PcKey::Keypad9},             // keypad 9 / Page Up
    {"Numpad4", PcKey::Keypad4},             // keypad 4 / cursor left
    {"Numpad6", PcKey::Keypad6},             // keypad 6 / cursor right
    {"Numpad1", PcKey::Keypad1},             // keypad 1 / End
    {"Numpad2", PcKey::Keypad2},             // keypad 2 / cursor down
    {"Numpad3", PcKey::Keypad3},             // keypad 3 / Page Down
    {"Numpad0", PcKey::Keypad0},             // keypad 0 / Insert
    {"NumpadDecimal", PcKey::KeypadPeriod},  // keypad . / Delete (, on a German keyboard)
    {"ShiftLeft", PcKey::LeftShift},         // left Shift
    {"ShiftRight", PcKey::RightShift},       // right Shift
    {"ControlLeft", PcKey::LeftCtrl},        // left Ctrl
    {"ControlRight", PcKey::RightCtrl},      // right Ctrl
    {"AltLeft", PcKey::LeftAlt},             // left Alt
    {"AltRight", PcKey::RightAlt},           // right Alt, AltGr on European layouts
    {"CapsLock", PcKey::CapsLock},           // Caps Lock
    {"ScrollLock", PcKey::ScrollLock},       // Scroll Lock
});
static_assert(kCodes.size() == kPcKeyCount, "a code for every key of the PC table");

// Key values that name no character and no key the PC acts on: a dead key
// waiting for its letter, an input method at work, a key the system could
// not name.
constexpr auto kSilentKeyValues = std::to_array<std::string_view>({
    "Dead",          // a dead key (^ on a French keyboard): the next key brings the letter
    "Process",       // an input method composes the character
    "Unidentified",  // the system could not tell
    "Compose",       // the compose key starts a sequence
});

bool IsAlt(PcKey key) { return key == PcKey::LeftAlt || key == PcKey::RightAlt; }

// A keypad key that types a digit or the decimal point with Num Lock on.
bool IsKeypadNumber(PcKey key) { return KeypadDigitOf(key) || key == PcKey::KeypadPeriod; }

bool IsAsciiLetter(uint8_t code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }

// The word for a character a layout typed on a physical key: the PC's own
// word when the key types it on the PC too (so keypad / keeps its E0h scan
// code), otherwise the character with the key's scan code, as a PC keyboard
// driver for that layout stores it.
Key CharacterWord(PcKey key, uint8_t code) {
  for (const Modifiers modifiers : {kNoModifiers, kShift}) {
    if (const auto word = KeyFor(key, modifiers); word && word->character == code) return *word;
  }
  return Key{code, MakeCodeOf(key)};
}

// The word for a key whose value names it ("Enter", "F1", "Home"). The
// browser has already applied Num Lock and Shift to a keypad key (Shift
// with Num Lock on gives "Home"), so only its plain column applies.
std::optional<Key> NamedKeyWord(PcKey key, bool shift) {
  return KeyFor(key, shift && !IsKeypadNumber(key) ? kShift : kNoModifiers);
}

// Ctrl with a letter goes by the letter the layout types (Ctrl+A on the A of
// a French keyboard, as a PC keyboard driver did), any other key by position.
std::optional<Key> CtrlWord(PcKey key, std::string_view value) {
  if (const auto code = TypedCharacter(value); code && IsAsciiLetter(*code)) {
    return Key{static_cast<uint8_t>(*code & 0x1F), MakeCodeOf(key)};
  }
  return KeyFor(key, kCtrl);
}

// The word of a key going down, or nullopt when it puts nothing in the buffer.
std::optional<Key> WordFor(const KeyEvent& event, const PhysicalKey& physical) {
  const std::optional<uint8_t> typed = TypedCharacter(event.key);
  if (!physical.key) {
    if (!typed) return std::nullopt;
    return Key{*typed, physical.make_code};
  }
  const PcKey key = *physical.key;
  // AltGr (which some systems report as Ctrl+Alt) types the layout's characters.
  const bool layout_character = event.alt_graph || (!event.ctrl && !event.alt);
  if (layout_character) {
    if (typed) return CharacterWord(key, *typed);
    const bool silent =
        std::find(kSilentKeyValues.begin(), kSilentKeyValues.end(), event.key) != kSilentKeyValues.end();
    // A one-character value outside code page 437 types nothing.
    if (silent || cp437::DecodeUtf8(event.key).length == event.key.size()) return std::nullopt;
    return NamedKeyWord(key, event.shift);
  }
  if (event.alt) return KeyFor(key, kAlt);  // Alt wins over Ctrl, as in the BIOS
  return CtrlWord(key, event.key);
}

// A key coming up: its release, and the code typed with Alt when Alt comes up.
KeyAction ReleaseAction(const PhysicalKey& physical, AltEntry& alt_entry) {
  KeyAction action{.stroke = static_cast<uint8_t>(physical.make_code | kReleaseBit)};
  if (!physical.key || !IsAlt(*physical.key) || !alt_entry.active) return action;
  const uint8_t code = alt_entry.code;
  alt_entry = AltEntry{};
  if (code != 0) action.word = Key{code, 0x00};
  return action;
}

// Whether the key value is one of the letters given, in either case.
bool ValueIs(std::string_view value, char lower) {
  return value.size() == 1 && (value[0] == lower || value[0] == lower - 'a' + 'A');
}

// A character that no physical key names (a soft keyboard's): the PC key
// that types it, or the code as typed with Alt and the keypad.
std::optional<uint8_t> UnnamedCharacter(const KeyEvent& event) {
  if (!event.code.empty()) return std::nullopt;
  return TypedCharacter(event.key);
}

KeyAction UnnamedKeyAction(const KeyEvent& event) {
  const std::optional<uint8_t> typed = UnnamedCharacter(event);
  if (!typed) return KeyAction{};
  if (!event.down) return KeyAction{.stroke = kReleaseBit};  // no make code: 0, coming up
  return KeyAction{.press = true, .word = KeyForCharacter(*typed)};
}

}  // namespace

std::optional<PhysicalKey> PhysicalKeyOf(std::string_view code) {
  const auto extra =
      std::find_if(kExtraKeys.begin(), kExtraKeys.end(), [&](const ExtraKeyRow& r) { return r.code == code; });
  if (extra != kExtraKeys.end()) return PhysicalKey{std::nullopt, extra->make_code};
  const auto row = std::find_if(kCodes.begin(), kCodes.end(), [&](const CodeRow& r) { return r.code == code; });
  if (row == kCodes.end()) return std::nullopt;
  return PhysicalKey{row->key, MakeCodeOf(row->key)};
}

std::optional<uint8_t> TypedCharacter(std::string_view key) {
  const cp437::Utf8Step step = cp437::DecodeUtf8(key);
  if (step.length == 0 || step.length != key.size()) return std::nullopt;
  if (step.ch < 0x20 || step.ch == 0x7F) return std::nullopt;
  return cp437::FromUnicode(step.ch);
}

KeyAction ActionFor(const KeyEvent& event, AltEntry& alt_entry) {
  const std::optional<PhysicalKey> physical = PhysicalKeyOf(event.code);
  if (!physical) return UnnamedKeyAction(event);
  if (!event.down) return ReleaseAction(*physical, alt_entry);
  const bool alt_alone = event.alt && !event.ctrl && !event.alt_graph;
  if (const auto digit = physical->key && alt_alone ? KeypadDigitOf(*physical->key) : std::nullopt) {
    alt_entry.active = true;
    alt_entry.code = static_cast<uint8_t>(alt_entry.code * 10 + *digit);  // the PC keeps the low byte
    return KeyAction{.press = true, .stroke = physical->make_code};
  }
  if (!physical->key || !IsAlt(*physical->key)) alt_entry = AltEntry{};
  if (const std::optional<Key> word = WordFor(event, *physical)) return KeyAction{.press = true, .word = *word};
  return KeyAction{.press = true, .stroke = physical->make_code};
}

KeyRoute RouteFor(const KeyEvent& event, bool text_selected) {
  if (event.meta || (!PhysicalKeyOf(event.code) && !UnnamedCharacter(event))) return KeyRoute::Browser;
  const bool ctrl_only = event.ctrl && !event.alt && !event.alt_graph;
  const bool insert = event.code == "Insert";
  const bool paste = (ctrl_only && ValueIs(event.key, 'v')) || (event.shift && !event.ctrl && insert);
  const bool copy = (ctrl_only && ValueIs(event.key, 'c')) || (ctrl_only && insert);
  if (paste || (copy && text_selected)) return KeyRoute::Browser;
  return KeyRoute::Program;
}

std::vector<Key> PastedKeys(std::string_view text) {
  std::vector<Key> keys;
  bool after_cr = false;
  while (!text.empty()) {
    const cp437::Utf8Step step = cp437::DecodeUtf8(text);
    if (step.length == 0) break;  // a character cut off at the end
    text.remove_prefix(step.length);
    const bool lf_after_cr = step.ch == U'\n' && after_cr;
    after_cr = step.ch == U'\r';
    if (lf_after_cr) continue;
    if (step.ch == U'\r' || step.ch == U'\n') {
      keys.push_back(KeyFor(PcKey::Enter, kNoModifiers).value());
    } else if (step.ch == U'\t') {
      keys.push_back(KeyFor(PcKey::Tab, kNoModifiers).value());
    } else if (const auto code = step.ch >= 0x20 && step.ch != 0x7F ? cp437::FromUnicode(step.ch) : std::nullopt) {
      keys.push_back(KeyForCharacter(*code));
    }
  }
  return keys;
}

}  // namespace tavo::web
