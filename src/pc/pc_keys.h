// The PC's enhanced 101-key keyboard as data: for every physical key, the
// key word (character code and scan code) that the BIOS stores for it alone
// and with Shift, Ctrl or Alt, and the code the keyboard sends for it. The
// terminal key decoder and the simulated machine name a key and its
// modifiers; this is where that becomes what the program would have read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/key.h"

namespace tavo {

// The physical keys, main block in scan-code order, then the function keys,
// the cursor and editing keys, the numeric keypad, the system keys, the
// keypad's digit keys, and the modifier and lock keys. KeypadCenter is the
// keypad's 5.
enum class PcKey : uint8_t {
  Escape,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Digit0,
  Minus,
  Equals,
  Backspace,
  Tab,
  Q,
  W,
  E,
  R,
  T,
  Y,
  U,
  I,
  O,
  P,
  LeftBracket,
  RightBracket,
  Enter,
  A,
  S,
  D,
  F,
  G,
  H,
  J,
  K,
  L,
  Semicolon,
  Apostrophe,
  Grave,
  Backslash,
  Z,
  X,
  C,
  V,
  B,
  N,
  M,
  Comma,
  Period,
  Slash,
  Space,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Home,
  Up,
  PageUp,
  Left,
  Right,
  End,
  Down,
  PageDown,
  Insert,
  Delete,
  KeypadCenter,
  KeypadStar,
  KeypadMinus,
  KeypadPlus,
  KeypadSlash,
  KeypadEnter,
  PrintScreen,
  NumLock,
  Pause,
  Keypad7,
  Keypad8,
  Keypad9,
  Keypad4,
  Keypad6,
  Keypad1,
  Keypad2,
  Keypad3,
  Keypad0,
  KeypadPeriod,
  LeftShift,
  RightShift,
  LeftCtrl,
  RightCtrl,
  LeftAlt,
  RightAlt,
  CapsLock,
  ScrollLock,
};
inline constexpr std::size_t kPcKeyCount = static_cast<std::size_t>(PcKey::ScrollLock) + 1;

// Modifier bits, numbered as xterm numbers them in its modifier parameter
// (parameter = 1 + bits), so a parsed parameter needs no translation.
using Modifiers = uint8_t;
inline constexpr Modifiers kNoModifiers = 0;
inline constexpr Modifiers kShift = 1;
inline constexpr Modifiers kAlt = 2;
inline constexpr Modifiers kCtrl = 4;

// A physical key pressed with a set of modifiers.
struct PcKeyPress {
  PcKey key = PcKey::Escape;
  Modifiers modifiers = kNoModifiers;
  friend constexpr bool operator==(PcKeyPress, PcKeyPress) = default;
};

// What the keyboard sends when the key goes down (kReleaseBit more when it
// comes up).
uint8_t MakeCodeOf(PcKey key);

// The digit of a keypad key, for a code typed with Alt; nullopt for other keys.
std::optional<int> KeypadDigitOf(PcKey key);

// The word the BIOS stores for a key with modifiers (Alt wins over Ctrl, Ctrl
// over Shift); nullopt when the PC ignores that combination (e.g. Ctrl+1).
std::optional<Key> KeyFor(PcKey key, Modifiers modifiers);

// The key and single modifier that type a character: the first key, in
// keyboard order, whose plain, Shift or Ctrl column gives it; nullopt when
// no key does (codes 128-255, which a PC types with Alt and the keypad).
std::optional<PcKeyPress> PressForCharacter(uint8_t code);

// The word for a typed character: its key's word, or {code, 0} as the BIOS
// stores a code entered with Alt and the numeric keypad.
Key KeyForCharacter(uint8_t code);

}  // namespace tavo
