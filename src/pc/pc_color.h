// The PC's text colours by name.
#pragma once

#include <cstdint>

namespace tavo::pc {

// The sixteen colours, numbered as the colour statement takes them. A cell's
// background shows only 0-7: a bright background number shows its dark half.
enum Color : uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGrey,
  DarkGrey,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
};

// Added to a foreground colour: the cell blinks in it.
inline constexpr int kBlink = 16;

}  // namespace tavo::pc
