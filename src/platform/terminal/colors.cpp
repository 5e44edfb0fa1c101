#include "platform/terminal/colors.h"

#include <array>

namespace tavo {
namespace {

struct Rgb {
  uint8_t red, green, blue;
};

constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown: the DAC halves dark yellow's green
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// ANSI colour of each dark PC colour; the bright PC colour 8 + n is ANSI's
// bright version of the same entry.
constexpr std::array<uint8_t, 8> kAnsiOfPc = {
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown, ANSI yellow
    7,  // light grey, ANSI white
};

constexpr int kAnsiForeground = 30;
constexpr int kAnsiBrightForeground = 90;
constexpr int kAnsiBackground = 40;

void AppendTrueColor(std::string& out, uint8_t pc_color, ColorLayer layer) {
  const Rgb rgb = kVgaPalette[pc_color];
  out += layer == ColorLayer::Foreground ? "38;2;" : "48;2;";
  out += std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' + std::to_string(rgb.blue);
}

int AnsiColor(uint8_t pc_color, ColorLayer layer) {
  const int ansi = kAnsiOfPc[pc_color & 7];
  if (layer == ColorLayer::Background) return kAnsiBackground + ansi;
  return (pc_color < 8 ? kAnsiForeground : kAnsiBrightForeground) + ansi;
}

}  // namespace

void AppendColorSgr(std::string& out, uint8_t pc_color, ColorLayer layer, bool truecolor) {
  pc_color &= layer == ColorLayer::Foreground ? 15 : 7;
  if (truecolor) {
    AppendTrueColor(out, pc_color, layer);
  } else {
    out += std::to_string(AnsiColor(pc_color, layer));
  }
}

}  // namespace tavo
