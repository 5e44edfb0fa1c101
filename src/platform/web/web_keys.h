// A browser's keyboard events as the PC keyboard: the physical key from
// KeyboardEvent.code gives the make code and the scan code, the character
// from KeyboardEvent.key gives what a layout types (German, French, ...), in
// code page 437. Every decision is a pure function, so that the same code is
// tested natively and built into the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/key.h"
#include "pc/pc_keys.h"

namespace tavo::web {

// A keyboard event as the page passes it on.
struct KeyEvent {
  std::string_view code = {};  // KeyboardEvent.code: the physical key ("KeyZ", "Numpad7")
  std::string_view key = {};   // KeyboardEvent.key, UTF-8: the character, or a name ("Enter", "Dead")
  bool down = true;            // keydown (a repeat too); false for keyup
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;  // getModifierState("AltGraph"): AltGr, which layouts use for characters
  bool meta = false;       // the Windows or Command key
};

// The key of the PC keyboard that a code names: its PcKey, or none for the
// keys of national keyboards that the PC table has no row for (the 102nd
// key of European ones), and the make code that the keyboard sends for it. nullopt for a code that no
// PC key has (media keys, "Fn"): the browser keeps those.
struct PhysicalKey {
  std::optional<PcKey> key;
  uint8_t make_code = 0;
  friend constexpr bool operator==(const PhysicalKey&, const PhysicalKey&) = default;
};
std::optional<PhysicalKey> PhysicalKeyOf(std::string_view code);

// The code page 437 character that a key value types: a single Unicode
// character the page holds, not a control; nullopt for names ("Enter",
// "Dead", "Unidentified") and characters outside the page.
std::optional<uint8_t> TypedCharacter(std::string_view key);

// A code typed with Alt held and keypad digits: the code so far, while any
// digit has been typed.
struct AltEntry {
  bool active = false;
  uint8_t code = 0;
  friend constexpr bool operator==(AltEntry, AltEntry) = default;
};

// What one event does, in this order: a press (the keyboard watch sees every
// key go down), then either a word for the buffer or a stroke without one
// (the make code, with kReleaseBit when the key comes up). A key coming up
// may also bring a word: the code typed with Alt and the keypad.
struct KeyAction {
  bool press = false;
  std::optional<uint8_t> stroke = std::nullopt;
  std::optional<Key> word = std::nullopt;
  friend constexpr bool operator==(const KeyAction&, const KeyAction&) = default;
};

// The action of one event, stepping the Alt entry. An event with no code
// but a character (a soft keyboard's) types that character as the PC key
// that types it; other codes no PC key has do nothing.
KeyAction ActionFor(const KeyEvent& event, AltEntry& alt_entry);

// Where an event goes: to the program (and the browser's own action for it
// is prevented), or left to the browser. The browser keeps the Windows and
// Command key combinations, its paste keys (the paste then comes as text),
// its copy keys while text is selected, and keys the PC keyboard lacks.
enum class KeyRoute : uint8_t { Program, Browser };
KeyRoute RouteFor(const KeyEvent& event, bool text_selected);

// The words of a pasted UTF-8 text, in order, as the PC keys that type
// them: a line end (CR, LF or CR LF) is Enter, a tab Tab; other controls, a
// character cut off at the end and characters outside code page 437 are
// dropped.
std::vector<Key> PastedKeys(std::string_view text);

}  // namespace tavo::web
