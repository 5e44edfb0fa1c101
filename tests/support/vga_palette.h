// The PC's sixteen text colours as the tests read them back from the
// emulator, written out here on their own so that the renderer's tables are
// checked against an independent copy.
#pragma once

#include <array>
#include <cstdint>

namespace tavo {

struct Rgb {
  uint8_t red, green, blue;
};

// The VGA text palette, by PC colour number.
inline constexpr auto kVgaRgb = std::to_array<Rgb>({
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
});

// The ANSI palette entry that stands for each PC colour. The PC counts blue
// as 1 and red as 4, ANSI the other way round, so the same table also maps
// an ANSI entry back to its PC colour.
inline constexpr auto kAnsiOfPc = std::to_array<uint8_t>({0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15});

}  // namespace tavo
