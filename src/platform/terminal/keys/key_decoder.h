// Turns the bytes that a terminal sends for key presses into the key words
// that a PC BIOS would have stored: xterm and its followers, rxvt, the
// Linux console and the kitty keyboard protocol (presses, repeats and
// releases of every key, Shift alone included). Escape sequences name a PC key and modifiers, which the PC
// keyboard table (pc_keys.h) turns into the word; UTF-8 text becomes code
// page 437 codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/platform.h"

namespace tavo {

// Key: one key decoded from the front. NoMatch: the front `consumed` bytes
// (at least 1) give no key word: drop them. NeedMore: the bytes may be the
// start of a longer sequence: wait for more, or call DecodeFinal.
enum class DecodeStatus { Key, NoMatch, NeedMore };

// How the key moved. Only the kitty protocol reports repeats and releases.
enum class KeyAction : uint8_t { Press, Repeat, Release };

// key is the word, for status Key. make_code names the PC key (0 for a code
// typed without one, or no PC key); alt_digit is the digit of a keypad key
// held with Alt. key_event is false for a terminal's report (device
// attributes, keyboard flags), which no key produced.
struct Decoded {
  constexpr Decoded() = default;
  constexpr Decoded(DecodeStatus status_, Key key_, std::size_t consumed_)
      : status(status_), key(key_), consumed(consumed_) {}

  DecodeStatus status = DecodeStatus::NeedMore;
  Key key{};
  std::size_t consumed = 0;
  KeyAction action = KeyAction::Press;
  uint8_t make_code = 0;
  std::optional<int> alt_digit;
  bool key_event = true;
};

struct DecoderOptions {
  // TERM=linux: the console sends CSI P for the Pause key.
  bool linux_console = false;
};

// The Esc key's word, for a lone Esc that no sequence byte followed in time.
constexpr Key EscapeKey() { return Key{0x1B, 0x01}; }

// Decodes the key at the front of bytes. A lone Esc, or one followed by the
// start of a sequence, is NeedMore: only the caller knows whether more is
// coming. Empty bytes give NeedMore with nothing consumed.
Decoded DecodeKey(std::string_view bytes, DecoderOptions options);

// As DecodeKey, for bytes known to be all there is: a lone Esc is Esc, Esc
// with '[' or 'O' alone is Alt with that key, and a cut-off sequence is dropped.
Decoded DecodeFinal(std::string_view bytes, DecoderOptions options);

}  // namespace tavo
