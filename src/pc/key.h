// A key as the PC's BIOS keeps it, and the few keys and codes that every
// layer names: the buffer's size, the keys the keyboard watch takes itself,
// and the release bit of a make code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {

// Keys that the BIOS buffer holds; later keys wait for room (key_buffer.h).
inline constexpr std::size_t kKeyBufferSlots = 15;

// One key as the BIOS keeps it: character code and scan code.
struct Key {
  uint8_t character = 0;
  uint8_t scan = 0;
  friend constexpr bool operator==(Key, Key) = default;
};

// Keys that the keyboard watch handles itself.
inline constexpr Key kPauseKey{0x00, 0x45};      // Ctrl+NumLock, the PC's Pause key
inline constexpr Key kCtrlBreakKey{0x00, 0x00};  // what the BIOS stores for Ctrl+Break
inline constexpr Key kCtrlPrtScKey{0x00, 0x72};  // echo to printer on/off

// Added to a key's make code when the key comes up, as the PC keyboard does.
inline constexpr uint8_t kReleaseBit = 0x80;

}  // namespace tavo
