#include "platform/terminal/keys/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "pc/cp437.h"
#include "pc/pc_keys.h"
#include "platform/terminal/keys/sequence_scan.h"

namespace tavo {
namespace {

constexpr char kEsc = '\x1b';
constexpr uint8_t kDel = 0x7F;
// A sequence is read to its final byte however long it is (a terminal's
// answer lists all its features); only the parameters kept are bounded.
constexpr std::size_t kMaxParameters = 4;
constexpr std::size_t kMaxSubParameters = 2;
// Keeps long digit runs from overflowing; no key number comes near it.
constexpr int kParameterCap = 1'000'000;

// A sequence ending in a letter: the key it names and the modifiers it implies.
struct FinalRow {
  char final;
  PcKeyPress press;
};

constexpr auto kCsiFinals = std::to_array<FinalRow>({
    {'A', {PcKey::Up, kNoModifiers}},            // cursor up, every terminal
    {'B', {PcKey::Down, kNoModifiers}},          // cursor down
    {'C', {PcKey::Right, kNoModifiers}},         // cursor right
    {'D', {PcKey::Left, kNoModifiers}},          // cursor left
    {'H', {PcKey::Home, kNoModifiers}},          // xterm Home
    {'F', {PcKey::End, kNoModifiers}},           // xterm End
    {'E', {PcKey::KeypadCenter, kNoModifiers}},  // xterm keypad 5
    {'G', {PcKey::KeypadCenter, kNoModifiers}},  // Linux console keypad 5
    {'P', {PcKey::F1, kNoModifiers}},            // xterm F1, sent this way with modifiers
    {'Q', {PcKey::F2, kNoModifiers}},            // xterm F2 with modifiers
    {'R', {PcKey::F3, kNoModifiers}},            // xterm F3 with modifiers
    {'S', {PcKey::F4, kNoModifiers}},            // xterm F4 with modifiers
    {'Z', {PcKey::Tab, kShift}},                 // back-tab
    {'a', {PcKey::Up, kShift}},                  // rxvt Shift+Up
    {'b', {PcKey::Down, kShift}},                // rxvt Shift+Down
    {'c', {PcKey::Right, kShift}},               // rxvt Shift+Right
    {'d', {PcKey::Left, kShift}},                // rxvt Shift+Left
});

constexpr auto kSs3Finals = std::to_array<FinalRow>({
    {'A', {PcKey::Up, kNoModifiers}},            // cursor up in application mode
    {'B', {PcKey::Down, kNoModifiers}},          // cursor down in application mode
    {'C', {PcKey::Right, kNoModifiers}},         // cursor right in application mode
    {'D', {PcKey::Left, kNoModifiers}},          // cursor left in application mode
    {'H', {PcKey::Home, kNoModifiers}},          // Home in application mode
    {'F', {PcKey::End, kNoModifiers}},           // End in application mode
    {'E', {PcKey::KeypadCenter, kNoModifiers}},  // keypad 5 in application mode
    {'P', {PcKey::F1, kNoModifiers}},            // xterm F1
    {'Q', {PcKey::F2, kNoModifiers}},            // xterm F2
    {'R', {PcKey::F3, kNoModifiers}},            // xterm F3
    {'S', {PcKey::F4, kNoModifiers}},            // xterm F4
    {'M', {PcKey::KeypadEnter, kNoModifiers}},   // application keypad Enter
    {'j', {PcKey::KeypadStar, kNoModifiers}},    // application keypad *
    {'k', {PcKey::KeypadPlus, kNoModifiers}},    // application keypad +
    {'m', {PcKey::KeypadMinus, kNoModifiers}},   // application keypad -
    {'o', {PcKey::KeypadSlash, kNoModifiers}},   // application keypad /
    {'a', {PcKey::Up, kCtrl}},                   // rxvt Ctrl+Up
    {'b', {PcKey::Down, kCtrl}},                 // rxvt Ctrl+Down
    {'c', {PcKey::Right, kCtrl}},                // rxvt Ctrl+Right
    {'d', {PcKey::Left, kCtrl}},                 // rxvt Ctrl+Left
});

constexpr auto kLinuxFunctionKeys = std::to_array<FinalRow>({
    {'A', {PcKey::F1, kNoModifiers}},  // Linux console F1: ESC [ [ A
    {'B', {PcKey::F2, kNoModifiers}},  // Linux console F2
    {'C', {PcKey::F3, kNoModifiers}},  // Linux console F3
    {'D', {PcKey::F4, kNoModifiers}},  // Linux console F4
    {'E', {PcKey::F5, kNoModifiers}},  // Linux console F5
});

// A numbered sequence, ESC [ number ~. rxvt and the Linux console send
// Shift+F1 and Shift+F2 as F11 and F12 (23 and 24), so those two Shift
// forms come out as F11 and F12; numbers 25 and up are the other Shift forms.
struct NumberRow {
  int number;
  PcKeyPress press;
};

constexpr auto kNumberedKeys = std::to_array<NumberRow>({
    {1, {PcKey::Home, kNoModifiers}},      // Home (VT220 Find), Linux console and xterm
    {2, {PcKey::Insert, kNoModifiers}},    // Insert
    {3, {PcKey::Delete, kNoModifiers}},    // Delete
    {4, {PcKey::End, kNoModifiers}},       // End (VT220 Select), Linux console and xterm
    {5, {PcKey::PageUp, kNoModifiers}},    // Page Up
    {6, {PcKey::PageDown, kNoModifiers}},  // Page Down
    {7, {PcKey::Home, kNoModifiers}},      // rxvt Home
    {8, {PcKey::End, kNoModifiers}},       // rxvt End
    {11, {PcKey::F1, kNoModifiers}},       // rxvt F1
    {12, {PcKey::F2, kNoModifiers}},       // rxvt F2
    {13, {PcKey::F3, kNoModifiers}},       // rxvt F3
    {14, {PcKey::F4, kNoModifiers}},       // rxvt F4
    {15, {PcKey::F5, kNoModifiers}},       // F5
    {17, {PcKey::F6, kNoModifiers}},       // F6
    {18, {PcKey::F7, kNoModifiers}},       // F7
    {19, {PcKey::F8, kNoModifiers}},       // F8
    {20, {PcKey::F9, kNoModifiers}},       // F9
    {21, {PcKey::F10, kNoModifiers}},      // F10
    {23, {PcKey::F11, kNoModifiers}},      // F11, also rxvt's Shift+F1
    {24, {PcKey::F12, kNoModifiers}},      // F12, also rxvt's Shift+F2
    {25, {PcKey::F3, kShift}},             // rxvt and Linux console Shift+F3
    {26, {PcKey::F4, kShift}},             // Shift+F4
    {28, {PcKey::F5, kShift}},             // Shift+F5
    {29, {PcKey::F6, kShift}},             // Shift+F6
    {31, {PcKey::F7, kShift}},             // Shift+F7
    {32, {PcKey::F8, kShift}},             // Shift+F8
    {33, {PcKey::F9, kShift}},             // Shift+F9
    {34, {PcKey::F10, kShift}},            // Shift+F10
});

// The last byte of a numbered sequence; rxvt uses it for the modifiers.
struct SuffixRow {
  char final;
  Modifiers modifiers;
};

constexpr auto kNumberSuffixes = std::to_array<SuffixRow>({
    {'~', kNoModifiers},    // plain, or modifiers in a parameter
    {'$', kShift},          // rxvt Shift
    {'^', kCtrl},           // rxvt Ctrl
    {'@', kCtrl | kShift},  // rxvt Ctrl+Shift
});

// Keys that the kitty keyboard protocol reports as private code points. The
// keypad's digits come with Num Lock on, which turns Shift round for them as
// on the PC; without Num Lock the same keys come as the cursor-key codes.
struct CodePointRow {
  int code_point;
  PcKey key;
  Modifiers toggled = kNoModifiers;
};

constexpr auto kKittyKeys = std::to_array<CodePointRow>({
    {57358, PcKey::CapsLock},              // Caps Lock
    {57359, PcKey::ScrollLock},            // Scroll Lock
    {57360, PcKey::NumLock},               // Num Lock: with Ctrl, the PC's pause
    {57361, PcKey::PrintScreen},           // Print Screen: with Ctrl, echo to printer
    {57362, PcKey::Pause},                 // Pause
    {57399, PcKey::Keypad0, kShift},       // keypad 0
    {57400, PcKey::Keypad1, kShift},       // keypad 1
    {57401, PcKey::Keypad2, kShift},       // keypad 2
    {57402, PcKey::Keypad3, kShift},       // keypad 3
    {57403, PcKey::Keypad4, kShift},       // keypad 4
    {57404, PcKey::KeypadCenter, kShift},  // keypad 5
    {57405, PcKey::Keypad6, kShift},       // keypad 6
    {57406, PcKey::Keypad7, kShift},       // keypad 7
    {57407, PcKey::Keypad8, kShift},       // keypad 8
    {57408, PcKey::Keypad9, kShift},       // keypad 9
    {57409, PcKey::KeypadPeriod, kShift},  // keypad decimal point
    {57410, PcKey::KeypadSlash},           // keypad /
    {57411, PcKey::KeypadStar},            // keypad *
    {57412, PcKey::KeypadMinus},           // keypad -
    {57413, PcKey::KeypadPlus},            // keypad +
    {57414, PcKey::KeypadEnter},           // keypad Enter
    {57417, PcKey::Keypad4},               // keypad cursor left (4 without Num Lock)
    {57418, PcKey::Keypad6},               // keypad cursor right
    {57419, PcKey::Keypad8},               // keypad cursor up
    {57420, PcKey::Keypad2},               // keypad cursor down
    {57421, PcKey::Keypad9},               // keypad Page Up
    {57422, PcKey::Keypad3},               // keypad Page Down
    {57423, PcKey::Keypad7},               // keypad Home
    {57424, PcKey::Keypad1},               // keypad End
    {57425, PcKey::Keypad0},               // keypad Insert
    {57426, PcKey::KeypadPeriod},          // keypad Delete
    {57427, PcKey::KeypadCenter},          // keypad 5 without Num Lock
    {57441, PcKey::LeftShift},             // left Shift
    {57442, PcKey::LeftCtrl},              // left Ctrl
    {57443, PcKey::LeftAlt},               // left Alt
    {57447, PcKey::RightShift},            // right Shift
    {57448, PcKey::RightCtrl},             // right Ctrl
    {57449, PcKey::RightAlt},              // right Alt
    {57453, PcKey::RightAlt},              // AltGr, where the layout makes it a level-3 shift
});

// Unicode's private use area, where kitty puts the keys that type nothing.
constexpr int kFirstPrivateUse = 0xE000;
constexpr int kLastPrivateUse = 0xF8FF;

// kitty's modifier bit for Caps Lock; it and Num Lock (128) are no modifiers.
constexpr int kCapsLockBit = 64;

constexpr std::array<std::array<int, kMaxSubParameters>, kMaxParameters> NoSubParameters() {
  std::array<std::array<int, kMaxSubParameters>, kMaxParameters> subs{};
  for (auto& parameter : subs) parameter.fill(-1);
  return subs;
}

// How far the bytes of a control sequence got.
enum class Scan { Complete, CutOff, Broken };

// ESC [ or ESC O, optional private marker, parameters, one final byte.
// length runs through the final byte, or up to where the sequence broke.
// A marker (< = > ?) makes it a report or a private mode, never a key.
// count is the number of parameters given ("1;5" is 2); odd marks too many
// parameters, a misplaced marker or intermediate bytes, which no key has.
// subs holds the first two sub-parameters after ':' (kitty's shifted and
// base keys, or its event type), -1 where none was given.
struct Sequence {
  Scan scan = Scan::CutOff;
  std::size_t length = 0;
  char marker = 0;
  std::array<int, kMaxParameters> params{};
  std::array<std::array<int, kMaxSubParameters>, kMaxParameters> subs = NoSubParameters();
  std::size_t count = 0;
  bool odd = false;
  char final = 0;
};

// final: the bytes are all there is, nothing more will follow.
struct Context {
  DecoderOptions options;
  bool final;
};

// The front of the buffer, before it becomes a key word: a key of the PC
// keyboard with modifiers (press), or a code typed without one (typed);
// how the key moved, and whether the bytes were a key at all.
struct Match {
  DecodeStatus status = DecodeStatus::NoMatch;
  std::size_t consumed = 0;
  std::optional<PcKeyPress> press;
  Key typed{};
  KeyAction action = KeyAction::Press;
  bool key_event = true;
};

Match Wait() { return {DecodeStatus::NeedMore, 0, std::nullopt, {}}; }
Match Drop(std::size_t bytes) { return {DecodeStatus::NoMatch, bytes, std::nullopt, {}}; }
Match Pressed(PcKeyPress press, std::size_t bytes) { return {DecodeStatus::Key, bytes, press, {}}; }
Match Typed(Key word, std::size_t bytes) { return {DecodeStatus::Key, bytes, std::nullopt, word}; }
// A terminal's answer to a query (device attributes, keyboard flags, mouse).
Match Report(std::size_t bytes) {
  Match match = Drop(bytes);
  match.key_event = false;
  return match;
}

Match PressedOrDrop(std::optional<PcKeyPress> press, std::size_t bytes) {
  return press ? Pressed(*press, bytes) : Drop(bytes);
}

// xterm sends 1 + modifier bits; 0 and 1 both mean none. Meta, Super and the
// lock bits have no PC counterpart and are left out.
Modifiers ModifiersOf(int parameter) {
  if (parameter <= 1) return kNoModifiers;
  return static_cast<Modifiers>((parameter - 1) & (kShift | kAlt | kCtrl));
}

std::optional<PcKeyPress> With(std::optional<PcKeyPress> press, Modifiers extra) {
  if (press) press->modifiers |= extra;
  return press;
}

std::optional<PcKeyPress> FindFinal(std::span<const FinalRow> table, char final) {
  const auto row = std::ranges::find(table, final, &FinalRow::final);
  if (row == table.end()) return std::nullopt;
  return row->press;
}

// One byte of 0-9 ; : < = > ?. sub counts the ':' seen in this parameter.
void TakeParameterByte(Sequence& seq, char c, std::size_t& sub) {
  if (seq.count == 0) seq.count = 1;
  if (c == ';') {
    sub = 0;
    seq.odd |= ++seq.count > kMaxParameters;
  } else if (c == ':') {
    ++sub;
    if (sub <= kMaxSubParameters && seq.count <= kMaxParameters) seq.subs[seq.count - 1][sub - 1] = 0;
  } else if (c > '9') {
    seq.odd = true;
  } else if (seq.count <= kMaxParameters && sub <= kMaxSubParameters) {
    int& value = sub == 0 ? seq.params[seq.count - 1] : seq.subs[seq.count - 1][sub - 1];
    value = std::min(value * 10 + (c - '0'), kParameterCap);
  }
}

// Reads a control sequence from bytes[start], just after ESC [ or ESC O, up
// to its final byte; a byte that no sequence holds breaks it there.
Sequence ParseSequence(std::string_view bytes, std::size_t start) {
  Sequence seq;
  std::size_t i = start;
  if (i < bytes.size() && IsPrivateMarker(bytes[i])) seq.marker = bytes[i++];
  std::size_t sub = 0;
  bool intermediates = false;
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (EndsSequence(c, seq.marker)) {
      seq.final = c;
      seq.length = i + 1;
      seq.scan = Scan::Complete;
      seq.odd |= intermediates;
      return seq;
    }
    if (IsIntermediateByte(c)) {
      intermediates = true;
    } else if (IsParameterByte(c) && !intermediates) {
      TakeParameterByte(seq, c, sub);
    } else {
      break;
    }
  }
  seq.length = i;
  seq.scan = i == bytes.size() ? Scan::CutOff : Scan::Broken;
  return seq;
}

// A letter-final sequence: no parameters, the modifier alone (older SS3
// form, ESC O 5 P) or 1;modifier (xterm, ESC [ 1 ; 5 P).
std::optional<PcKeyPress> LetterPress(const Sequence& seq, std::span<const FinalRow> table) {
  if (seq.count > 2 || (seq.count == 2 && seq.params[0] > 1)) return std::nullopt;
  const int modifier = seq.count == 2 ? seq.params[1] : seq.params[0];
  return With(FindFinal(table, seq.final), ModifiersOf(modifier));
}

// A key that kitty names by a code point, or xterm's modifyOtherKeys by a
// character code: the code, kitty's shifted and US-layout (base) codes and
// the one character of text the key typed, each -1 when not sent, and the
// modifier parameter.
struct CodePointKey {
  int code;
  int shifted = -1;
  int base = -1;
  int modifier = 0;
  int text = -1;
};

// The event type that kitty puts after the modifiers: 1 press, 2 repeat, 3 release.
KeyAction ActionOf(const Sequence& seq) {
  if (seq.subs[1][0] == 2) return KeyAction::Repeat;
  if (seq.subs[1][0] == 3) return KeyAction::Release;
  return KeyAction::Press;
}

// A code beyond ASCII becomes its code page 437 code with scan 0, as the PC
// stores a code typed with Alt and the keypad.
Match TypedCode(char32_t ch, std::size_t bytes) {
  const std::optional<uint8_t> code = cp437::FromUnicode(ch);
  if (!code) return Drop(bytes);
  return Typed(Key{*code, 0x00}, bytes);
}

std::optional<PcKeyPress> FunctionalPress(int code_point, Modifiers modifiers) {
  const auto row = std::ranges::find(kKittyKeys, code_point, &CodePointRow::code_point);
  if (row == kKittyKeys.end()) return std::nullopt;
  if ((modifiers & (kCtrl | kAlt)) == 0) modifiers ^= row->toggled;
  return PcKeyPress{row->key, modifiers};
}

constexpr bool IsLetter(int code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }

// A key that types text. With Ctrl or Alt the key's place on a US keyboard
// counts (base), as the PC reads its keys by position. Otherwise the text
// the terminal reported counts (the user's own layout, AltGr, Shift and Caps
// Lock applied); without text, the shifted code with Shift or else the PC
// table's US layout, where Caps Lock shifts the letters only, as on the PC.
Match TextKey(const CodePointKey& key, Modifiers modifiers, std::size_t bytes) {
  const bool chord = (modifiers & (kCtrl | kAlt)) != 0;
  const bool caps_lock = key.modifier > 1 && ((key.modifier - 1) & kCapsLockBit) != 0;
  int code = key.code;
  bool shift_letters = caps_lock && !chord;
  bool shifted_by_terminal = false;  // the code has Shift in it already
  if (chord) {
    if (key.base > 0) code = key.base;
  } else if (key.text > 0) {
    code = key.text;
    shift_letters = false;
    shifted_by_terminal = true;
  } else if ((modifiers & kShift) != 0 && key.shifted > 0) {
    code = key.shifted;
    shifted_by_terminal = true;
  }
  if (shifted_by_terminal) modifiers &= static_cast<Modifiers>(~kShift);
  if (code >= 0x80) return chord ? Drop(bytes) : TypedCode(static_cast<char32_t>(code), bytes);
  std::optional<PcKeyPress> press = With(PressForCharacter(static_cast<uint8_t>(code)), modifiers);
  if (press && shift_letters && IsLetter(code)) press->modifiers ^= kShift;
  return PressedOrDrop(press, bytes);
}

// Kitty sends 127 for Backspace; private code points name the keys that
// type nothing.
Match CodePointMatch(const CodePointKey& key, std::size_t bytes) {
  const Modifiers modifiers = ModifiersOf(key.modifier);
  if (key.code == kDel) return Pressed({PcKey::Backspace, modifiers}, bytes);
  if (key.code >= kFirstPrivateUse && key.code <= kLastPrivateUse) {
    return PressedOrDrop(FunctionalPress(key.code, modifiers), bytes);
  }
  if (key.code <= 0) return Drop(bytes);
  return TextKey(key, modifiers, bytes);
}

std::optional<PcKeyPress> NumberedPress(const Sequence& seq, Modifiers suffix) {
  if (seq.count > 2) return std::nullopt;
  const auto row = std::ranges::find(kNumberedKeys, seq.params[0], &NumberRow::number);
  if (row == kNumberedKeys.end()) return std::nullopt;
  return With(row->press, suffix | ModifiersOf(seq.params[1]));
}

Match CsiKey(const Sequence& seq, DecoderOptions options) {
  if (seq.odd) return Drop(seq.length);
  if (seq.final == 'u') {
    if (seq.count > 3) return Drop(seq.length);
    // Text of more than one character (a composed sequence) is not one key's.
    const int text = seq.count == 3 && seq.subs[2][0] < 0 ? seq.params[2] : -1;
    return CodePointMatch({seq.params[0], seq.subs[0][0], seq.subs[0][1], seq.params[1], text}, seq.length);
  }
  if (seq.final == '~' && seq.count == 3 && seq.params[0] == 27) {
    return CodePointMatch({.code = seq.params[2], .modifier = seq.params[1]}, seq.length);
  }
  const auto suffix = std::ranges::find(kNumberSuffixes, seq.final, &SuffixRow::final);
  if (suffix != kNumberSuffixes.end()) return PressedOrDrop(NumberedPress(seq, suffix->modifiers), seq.length);
  // The Linux console sends CSI P for Pause; elsewhere it is F1 as xterm's
  // modified form would be without a modifier.
  if (options.linux_console && seq.final == 'P' && seq.count == 0) {
    return Pressed({PcKey::Pause, kNoModifiers}, seq.length);
  }
  return PressedOrDrop(LetterPress(seq, kCsiFinals), seq.length);
}

// A sequence with a private marker is a report or a mode, never a key.
Match CsiMatch(const Sequence& seq, DecoderOptions options) {
  if (seq.marker != 0) return Report(seq.length);
  Match match = CsiKey(seq, options);
  match.action = ActionOf(seq);
  return match;
}

std::optional<PcKeyPress> Ss3Press(const Sequence& seq) {
  if (seq.marker != 0 || seq.odd) return std::nullopt;
  return LetterPress(seq, kSs3Finals);
}

// A sequence that broke off, or is cut off in final bytes. Ending right
// after ESC [ or ESC O, it was Alt with '[' or 'O' typed alone (inside an
// Alt prefix, the lone Esc itself); ending later, it is noise.
Match Unfinished(std::string_view bytes, const Sequence& seq, const Context& context, bool alt_allowed) {
  if (seq.scan == Scan::CutOff && !context.final) return Wait();
  if (seq.length > 2) return Drop(seq.length);
  if (!alt_allowed) return Pressed({PcKey::Escape, kNoModifiers}, 1);
  const auto introducer = static_cast<uint8_t>(bytes[1]);
  return PressedOrDrop(With(PressForCharacter(introducer), kAlt), 2);
}

// ESC [ [ letter: the Linux console's F1 to F5.
Match DecodeLinuxFunctionKey(std::string_view bytes, const Context& context) {
  if (bytes.size() < 4) return context.final ? Drop(bytes.size()) : Wait();
  const char letter = bytes[3];
  if (!EndsSequence(letter)) return Drop(3);
  return PressedOrDrop(FindFinal(kLinuxFunctionKeys, letter), 4);
}

Match DecodeCsi(std::string_view bytes, const Context& context, bool alt_allowed) {
  if (bytes.size() > 2 && bytes[2] == '[') return DecodeLinuxFunctionKey(bytes, context);
  const Sequence seq = ParseSequence(bytes, 2);
  if (seq.scan != Scan::Complete) return Unfinished(bytes, seq, context, alt_allowed);
  return CsiMatch(seq, context.options);
}

Match DecodeSs3(std::string_view bytes, const Context& context, bool alt_allowed) {
  const Sequence seq = ParseSequence(bytes, 2);
  if (seq.scan != Scan::Complete) return Unfinished(bytes, seq, context, alt_allowed);
  return PressedOrDrop(Ss3Press(seq), seq.length);
}

// A character beyond ASCII arrives as UTF-8 and becomes its code page 437
// code with scan 0. Picture glyphs (U+263A for code 1...) thus stay
// characters, not Ctrl keys.
Match DecodeUtf8Character(std::string_view bytes, const Context& context) {
  const cp437::Utf8Step step = cp437::DecodeUtf8(bytes);
  if (step.length == 0) return context.final ? Drop(1) : Wait();
  // An overlong form of an ASCII code is malformed; U+FFFD (a bad byte) and
  // characters outside the page have no code.
  if (step.ch < 0x80) return Drop(step.length);
  return TypedCode(step.ch, step.length);
}

Match DecodeCharacter(std::string_view bytes, const Context& context) {
  const auto first = static_cast<uint8_t>(bytes[0]);
  // Terminals send DEL for Backspace; BS (Ctrl+H) is Backspace on the PC too.
  if (first == kDel) return Pressed({PcKey::Backspace, kNoModifiers}, 1);
  if (first < 0x80) return PressedOrDrop(PressForCharacter(first), 1);
  return DecodeUtf8Character(bytes, context);
}

// Esc in front of a key is how terminals send Alt with it. The PC has Alt
// forms only for the keys on its keyboard, not for codes typed without one.
Match WithAltPrefix(Match inner) {
  if (inner.status == DecodeStatus::NeedMore) return inner;
  if (inner.status == DecodeStatus::Key && inner.press) {
    inner.press->modifiers |= kAlt;
    ++inner.consumed;
    return inner;
  }
  return Drop(inner.consumed + 1);
}

Match DecodeEscape(std::string_view bytes, const Context& context, bool alt_allowed);

Match DecodeAfterAlt(std::string_view rest, const Context& context) {
  if (rest[0] == kEsc) return DecodeEscape(rest, context, false);
  return DecodeCharacter(rest, context);
}

// A string (OSC, DCS, APC, PM, SOS) is read to its end, however long, and
// is no key; one cut off by a byte that cannot be in it is dropped up to
// that byte, or up to the ESC that was no ST, which starts what follows.
Match DecodeString(std::string_view bytes, const Context& context) {
  ScanState state{.phase = ScanPhase::String};
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const ScanStep step = StepScan(state, bytes[i]);
    if (step.action == ScanAction::EndString) return Report(i + 1);
    if (step.action == ScanAction::CutString) return Drop(step.state.phase == ScanPhase::Escape ? i - 1 : i);
    state = step.state;
  }
  return context.final ? Drop(bytes.size()) : Wait();
}

// No key sends Esc in front of a string or a terminal's report: an Esc
// there was the Esc key on its own, and the string or report follows it.
bool StringOrReportAfter(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[1] != kEsc) return false;
  if (OpensString(bytes[2])) return true;
  return OpensSequence(bytes[2]) && bytes.size() > 3 && IsPrivateMarker(bytes[3]);
}

// alt_allowed is false for the Esc after an Alt prefix, which may start a
// sequence (ESC ESC [ A is rxvt's Alt+Up) but not a second prefix.
Match DecodeEscape(std::string_view bytes, const Context& context, bool alt_allowed) {
  if (bytes.size() == 1) return context.final ? Pressed({PcKey::Escape, kNoModifiers}, 1) : Wait();
  if (bytes[1] == '[') return DecodeCsi(bytes, context, alt_allowed);
  if (bytes[1] == 'O') return DecodeSs3(bytes, context, alt_allowed);
  if (!alt_allowed) return Pressed({PcKey::Escape, kNoModifiers}, 1);
  if (OpensString(bytes[1])) return DecodeString(bytes, context);
  if (StringOrReportAfter(bytes)) return Pressed({PcKey::Escape, kNoModifiers}, 1);
  return WithAltPrefix(DecodeAfterAlt(bytes.substr(1), context));
}

// A keypad digit held with Alt (and not Ctrl) is part of a typed code.
std::optional<int> AltDigitOf(const PcKeyPress& press) {
  if ((press.modifiers & (kAlt | kCtrl)) != kAlt) return std::nullopt;
  return KeypadDigitOf(press.key);
}

Decoded Finish(const Match& match) {
  Decoded decoded{match.status, match.typed, match.consumed};
  decoded.action = match.action;
  decoded.key_event = match.key_event;
  if (match.status != DecodeStatus::Key || !match.press) return decoded;
  decoded.make_code = MakeCodeOf(match.press->key);
  decoded.alt_digit = AltDigitOf(*match.press);
  // A combination that the PC ignores (Ctrl+1, Alt+keypad 5) gives no word.
  const std::optional<Key> word = KeyFor(match.press->key, match.press->modifiers);
  if (!word) {
    decoded.status = DecodeStatus::NoMatch;
    decoded.key = Key{};
  } else {
    decoded.key = *word;
  }
  return decoded;
}

Decoded Decode(std::string_view bytes, const Context& context) {
  if (bytes.empty()) return {DecodeStatus::NeedMore, Key{}, 0};
  if (bytes[0] == kEsc) return Finish(DecodeEscape(bytes, context, true));
  return Finish(DecodeCharacter(bytes, context));
}

}  // namespace

Decoded DecodeKey(std::string_view bytes, DecoderOptions options) { return Decode(bytes, Context{options, false}); }

Decoded DecodeFinal(std::string_view bytes, DecoderOptions options) { return Decode(bytes, Context{options, true}); }

}  // namespace tavo
