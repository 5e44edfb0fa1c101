#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "console/cp437.h"
#include "platform/terminal/pc_keys.h"

namespace tavo {
namespace {

constexpr char kEsc = '\x1b';
constexpr uint8_t kDel = 0x7F;
// A sequence still open after this many bytes is noise, not a key.
constexpr std::size_t kMaxSequenceBytes = 32;
constexpr std::size_t kMaxParameters = 4;
// Keeps long digit runs from overflowing; no key number comes near it.
constexpr int kParameterCap = 1'000'000;

// A sequence ending in a letter: the key it names and the modifiers it implies.
struct FinalRow {
  char final;
  PcKeyPress press;
};

constexpr std::array<FinalRow, 17> kCsiFinals = {{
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
}};
static_assert(kCsiFinals.size() == 17);

constexpr std::array<FinalRow, 21> kSs3Finals = {{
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
}};
static_assert(kSs3Finals.size() == 21);

constexpr std::array<FinalRow, 5> kLinuxFunctionKeys = {{
    {'A', {PcKey::F1, kNoModifiers}},  // Linux console F1: ESC [ [ A
    {'B', {PcKey::F2, kNoModifiers}},  // Linux console F2
    {'C', {PcKey::F3, kNoModifiers}},  // Linux console F3
    {'D', {PcKey::F4, kNoModifiers}},  // Linux console F4
    {'E', {PcKey::F5, kNoModifiers}},  // Linux console F5
}};
static_assert(kLinuxFunctionKeys.size() == 5);

// A numbered sequence, ESC [ number ~. rxvt and the Linux console send
// Shift+F1 and Shift+F2 as F11 and F12 (23 and 24), so those two Shift
// forms come out as F11 and F12; numbers 25 and up are the other Shift forms.
struct NumberRow {
  int number;
  PcKeyPress press;
};

constexpr std::array<NumberRow, 28> kNumberedKeys = {{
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
}};
static_assert(kNumberedKeys.size() == 28);

// The last byte of a numbered sequence; rxvt uses it for the modifiers.
struct SuffixRow {
  char final;
  Modifiers modifiers;
};

constexpr std::array<SuffixRow, 4> kNumberSuffixes = {{
    {'~', kNoModifiers},     // plain, or modifiers in a parameter
    {'$', kShift},           // rxvt Shift
    {'^', kCtrl},            // rxvt Ctrl
    {'@', kCtrl | kShift},   // rxvt Ctrl+Shift
}};
static_assert(kNumberSuffixes.size() == 4);

// Keys that the kitty keyboard protocol reports as private code points.
struct CodePointRow {
  int code_point;
  PcKey key;
};

constexpr std::array<CodePointRow, 9> kKittyKeys = {{
    {57360, PcKey::NumLock},       // Num Lock: with Ctrl, the PC's pause
    {57361, PcKey::PrintScreen},   // Print Screen: with Ctrl, echo to printer
    {57362, PcKey::Pause},         // Pause
    {57410, PcKey::KeypadSlash},   // keypad /
    {57411, PcKey::KeypadStar},    // keypad *
    {57412, PcKey::KeypadMinus},   // keypad -
    {57413, PcKey::KeypadPlus},    // keypad +
    {57414, PcKey::KeypadEnter},   // keypad Enter
    {57427, PcKey::KeypadCenter},  // keypad 5 without Num Lock
}};
static_assert(kKittyKeys.size() == 9);

// How far the bytes of a control sequence got.
enum class Scan { Complete, CutOff, Broken };

// ESC [ or ESC O, optional private marker, parameters, one final byte.
// length runs through the final byte, or up to where the sequence broke.
// A marker (< = > ?) makes it a report or a private mode, never a key.
// count is the number of parameters given ("1;5" is 2); odd marks too many
// parameters or a misplaced marker.
struct Sequence {
  Scan scan = Scan::CutOff;
  std::size_t length = 0;
  char marker = 0;
  std::array<int, kMaxParameters> params{};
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
// keyboard with modifiers (press), or a code typed without one (typed).
struct Match {
  DecodeStatus status = DecodeStatus::NoMatch;
  std::size_t consumed = 0;
  std::optional<PcKeyPress> press;
  Key typed{};
};

Match Wait() { return {DecodeStatus::NeedMore, 0, std::nullopt, {}}; }
Match Drop(std::size_t bytes) { return {DecodeStatus::NoMatch, bytes, std::nullopt, {}}; }
Match Pressed(PcKeyPress press, std::size_t bytes) { return {DecodeStatus::Key, bytes, press, {}}; }
Match Typed(Key word, std::size_t bytes) { return {DecodeStatus::Key, bytes, std::nullopt, word}; }

Match PressedOrDrop(std::optional<PcKeyPress> press, std::size_t bytes) {
  return press ? Pressed(*press, bytes) : Drop(bytes);
}

constexpr bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
constexpr bool IsPrivateMarker(char c) { return c >= 0x3C && c <= 0x3F; }
// rxvt ends a sequence with '$' for Shift, where ECMA-48 has an intermediate byte.
constexpr bool EndsSequence(char c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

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

// One byte of 0-9 ; : < = > ?. After ':' come kitty's alternate key codes,
// which are skipped: only the first value of a parameter counts.
void TakeParameterByte(Sequence& seq, char c, bool& in_subparameter) {
  if (seq.count == 0) seq.count = 1;
  if (c == ';') {
    in_subparameter = false;
    seq.odd |= ++seq.count > kMaxParameters;
  } else if (c == ':') {
    in_subparameter = true;
  } else if (c > '9') {
    seq.odd = true;
  } else if (!in_subparameter && seq.count <= kMaxParameters) {
    int& value = seq.params[seq.count - 1];
    value = std::min(value * 10 + (c - '0'), kParameterCap);
  }
}

// Reads a control sequence from bytes[start], just after ESC [ or ESC O.
Sequence ParseSequence(std::string_view bytes, std::size_t start) {
  Sequence seq;
  std::size_t i = start;
  if (i < bytes.size() && IsPrivateMarker(bytes[i])) seq.marker = bytes[i++];
  bool in_subparameter = false;
  for (; i < bytes.size() && i < kMaxSequenceBytes; ++i) {
    const char c = bytes[i];
    if (EndsSequence(c)) {
      seq.final = c;
      seq.length = i + 1;
      seq.scan = Scan::Complete;
      return seq;
    }
    if (!IsParameterByte(c)) break;
    TakeParameterByte(seq, c, in_subparameter);
  }
  seq.length = i;
  const bool open = i == bytes.size() && i < kMaxSequenceBytes;
  seq.scan = open ? Scan::CutOff : Scan::Broken;
  return seq;
}

// A letter-final sequence: no parameters, the modifier alone (older SS3
// form, ESC O 5 P) or 1;modifier (xterm, ESC [ 1 ; 5 P).
std::optional<PcKeyPress> LetterPress(const Sequence& seq, std::span<const FinalRow> table) {
  if (seq.count > 2 || (seq.count == 2 && seq.params[0] > 1)) return std::nullopt;
  const int modifier = seq.count == 2 ? seq.params[1] : seq.params[0];
  return With(FindFinal(table, seq.final), ModifiersOf(modifier));
}

// A character code with modifiers, from kitty (code;modifier u) or xterm's
// modifyOtherKeys (27;modifier;code ~). Kitty sends 127 for Backspace.
std::optional<PcKeyPress> CodePointPress(int code_point, int modifier) {
  std::optional<PcKeyPress> press;
  if (code_point == kDel) {
    press = PcKeyPress{PcKey::Backspace, kNoModifiers};
  } else if (code_point > 0 && code_point < kDel) {
    press = PressForCharacter(static_cast<uint8_t>(code_point));
  } else {
    const auto row = std::ranges::find(kKittyKeys, code_point, &CodePointRow::code_point);
    if (row != kKittyKeys.end()) press = PcKeyPress{row->key, kNoModifiers};
  }
  return With(press, ModifiersOf(modifier));
}

std::optional<PcKeyPress> NumberedPress(const Sequence& seq, Modifiers suffix) {
  if (seq.final == '~' && seq.count == 3 && seq.params[0] == 27) {
    return CodePointPress(seq.params[2], seq.params[1]);
  }
  if (seq.count > 2) return std::nullopt;
  const auto row = std::ranges::find(kNumberedKeys, seq.params[0], &NumberRow::number);
  if (row == kNumberedKeys.end()) return std::nullopt;
  return With(row->press, suffix | ModifiersOf(seq.params[1]));
}

std::optional<PcKeyPress> CsiPress(const Sequence& seq, DecoderOptions options) {
  if (seq.marker != 0 || seq.odd) return std::nullopt;
  if (seq.final == 'u') {
    if (seq.count > 3) return std::nullopt;
    return CodePointPress(seq.params[0], seq.params[1]);
  }
  const auto suffix = std::ranges::find(kNumberSuffixes, seq.final, &SuffixRow::final);
  if (suffix != kNumberSuffixes.end()) return NumberedPress(seq, suffix->modifiers);
  // The Linux console sends CSI P for Pause; elsewhere it is F1 as xterm's
  // modified form would be without a modifier.
  if (options.linux_console && seq.final == 'P' && seq.count == 0) {
    return PcKeyPress{PcKey::Pause, kNoModifiers};
  }
  return LetterPress(seq, kCsiFinals);
}

std::optional<PcKeyPress> Ss3Press(const Sequence& seq) {
  if (seq.marker != 0 || seq.odd) return std::nullopt;
  return LetterPress(seq, kSs3Finals);
}

// A sequence that broke off, or is cut off in final bytes. Ending right
// after ESC [ or ESC O, it was Alt with '[' or 'O' typed alone (inside an
// Alt prefix, the lone Esc itself); ending later, it is noise.
Match Unfinished(std::string_view bytes, const Sequence& seq, const Context& context,
                 bool alt_allowed) {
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
  return PressedOrDrop(CsiPress(seq, context.options), seq.length);
}

Match DecodeSs3(std::string_view bytes, const Context& context, bool alt_allowed) {
  const Sequence seq = ParseSequence(bytes, 2);
  if (seq.scan != Scan::Complete) return Unfinished(bytes, seq, context, alt_allowed);
  return PressedOrDrop(Ss3Press(seq), seq.length);
}

// A character beyond ASCII arrives as UTF-8 and becomes its code page 437
// code with scan 0, as the PC stores a code typed with Alt and the keypad.
// Picture glyphs (U+263A for code 1...) thus stay characters, not Ctrl keys.
Match DecodeUtf8Character(std::string_view bytes, const Context& context) {
  const cp437::Utf8Step step = cp437::DecodeUtf8(bytes);
  if (step.length == 0) return context.final ? Drop(1) : Wait();
  // An overlong form of an ASCII code is malformed; U+FFFD (a bad byte) and
  // characters outside the page have no code.
  if (step.ch < 0x80) return Drop(step.length);
  const std::optional<uint8_t> code = cp437::FromUnicode(step.ch);
  if (!code) return Drop(step.length);
  return Typed(Key{*code, 0x00}, step.length);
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

// alt_allowed is false for the Esc after an Alt prefix, which may start a
// sequence (ESC ESC [ A is rxvt's Alt+Up) but not a second prefix.
Match DecodeEscape(std::string_view bytes, const Context& context, bool alt_allowed) {
  if (bytes.size() == 1) return context.final ? Pressed({PcKey::Escape, kNoModifiers}, 1) : Wait();
  if (bytes[1] == '[') return DecodeCsi(bytes, context, alt_allowed);
  if (bytes[1] == 'O') return DecodeSs3(bytes, context, alt_allowed);
  if (!alt_allowed) return Pressed({PcKey::Escape, kNoModifiers}, 1);
  return WithAltPrefix(DecodeAfterAlt(bytes.substr(1), context));
}

Decoded Finish(const Match& match) {
  if (match.status != DecodeStatus::Key) return {match.status, Key{}, match.consumed};
  if (!match.press) return {DecodeStatus::Key, match.typed, match.consumed};
  // A combination that the PC ignores (Ctrl+1, Alt+keypad 5) is dropped.
  const std::optional<Key> word = KeyFor(match.press->key, match.press->modifiers);
  if (!word) return {DecodeStatus::NoMatch, Key{}, match.consumed};
  return {DecodeStatus::Key, *word, match.consumed};
}

Decoded Decode(std::string_view bytes, const Context& context) {
  if (bytes.empty()) return {DecodeStatus::NeedMore, Key{}, 0};
  if (bytes[0] == kEsc) return Finish(DecodeEscape(bytes, context, true));
  return Finish(DecodeCharacter(bytes, context));
}

}  // namespace

Decoded DecodeKey(std::string_view bytes, DecoderOptions options) {
  return Decode(bytes, Context{options, false});
}

Decoded DecodeFinal(std::string_view bytes, DecoderOptions options) {
  return Decode(bytes, Context{options, true});
}

}  // namespace tavo
