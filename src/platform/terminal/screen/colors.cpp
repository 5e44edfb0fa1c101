#include "platform/terminal/screen/colors.h"

#include <array>
#include <cstddef>

#include "pc/pc_color.h"

namespace tavo {
namespace {

struct Rgb {
  uint8_t red, green, blue;
};

struct VgaRow {
  pc::Color color;
  Rgb rgb;
};

// The VGA's shade of each PC colour.
constexpr auto kVgaPalette = std::to_array<VgaRow>({
    {pc::Black, {0x00, 0x00, 0x00}},
    {pc::Blue, {0x00, 0x00, 0xAA}},
    {pc::Green, {0x00, 0xAA, 0x00}},
    {pc::Cyan, {0x00, 0xAA, 0xAA}},
    {pc::Red, {0xAA, 0x00, 0x00}},
    {pc::Magenta, {0xAA, 0x00, 0xAA}},
    {pc::Brown, {0xAA, 0x55, 0x00}},  // the DAC halves dark yellow's green
    {pc::LightGrey, {0xAA, 0xAA, 0xAA}},
    {pc::DarkGrey, {0x55, 0x55, 0x55}},
    {pc::LightBlue, {0x55, 0x55, 0xFF}},
    {pc::LightGreen, {0x55, 0xFF, 0x55}},
    {pc::LightCyan, {0x55, 0xFF, 0xFF}},
    {pc::LightRed, {0xFF, 0x55, 0x55}},
    {pc::LightMagenta, {0xFF, 0x55, 0xFF}},
    {pc::Yellow, {0xFF, 0xFF, 0x55}},
    {pc::White, {0xFF, 0xFF, 0xFF}},
});

struct AnsiRow {
  pc::Color color;
  uint8_t ansi;
};

// ANSI colour of each dark PC colour; the bright PC colour 8 + n is ANSI's
// bright version of the same entry.
constexpr auto kAnsiOfPc = std::to_array<AnsiRow>({
    {pc::Black, 0},
    {pc::Blue, 4},
    {pc::Green, 2},
    {pc::Cyan, 6},
    {pc::Red, 1},
    {pc::Magenta, 5},
    {pc::Brown, 3},      // ANSI yellow
    {pc::LightGrey, 7},  // ANSI white
});

// Each table has a row for each of its colours in number order, so a colour
// indexes its row.
template <typename Row, std::size_t n>
constexpr bool InColorOrder(const std::array<Row, n>& rows, std::size_t colors) {
  if (n != colors) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (rows[i].color != i) return false;
  }
  return true;
}
static_assert(InColorOrder(kVgaPalette, pc::White + 1));    // all sixteen
static_assert(InColorOrder(kAnsiOfPc, pc::LightGrey + 1));  // the dark eight

constexpr int kAnsiForeground = 30;
constexpr int kAnsiBrightForeground = 90;
constexpr int kAnsiBackground = 40;
constexpr int kAnsiBrightBackground = 100;

void AppendTrueColor(std::string& out, uint8_t pc_color, ColorLayer layer) {
  const Rgb rgb = kVgaPalette[pc_color].rgb;
  out += layer == ColorLayer::Foreground ? "38;2;" : "48;2;";
  out += std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' + std::to_string(rgb.blue);
}

int AnsiColor(uint8_t pc_color, ColorLayer layer) {
  const int ansi = kAnsiOfPc[pc_color & 7].ansi;
  if (layer == ColorLayer::Background) return (pc_color < 8 ? kAnsiBackground : kAnsiBrightBackground) + ansi;
  return (pc_color < 8 ? kAnsiForeground : kAnsiBrightForeground) + ansi;
}

}  // namespace

void AppendColorSgr(std::string& out, uint8_t pc_color, ColorLayer layer, bool truecolor) {
  pc_color &= 15;
  if (truecolor) {
    AppendTrueColor(out, pc_color, layer);
  } else {
    out += std::to_string(AnsiColor(pc_color, layer));
  }
}

}  // namespace tavo
