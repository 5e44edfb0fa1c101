// The renderer on random video memory and random changes to it: after every
// frame, a libvterm terminal fed the frames shows exactly the cells, in both
// colour modes, with resizes (also below the smallest usable size), blink
// phases, forgotten terminals and hand-backs in between.
#include <fuzzer/FuzzedDataProvider.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "pc/cp437.h"
#include "platform/terminal/screen/renderer.h"

namespace tavo {
namespace {

using fuzz::Check;

// PC colour to the ANSI palette index: red and blue swap places.
int AnsiIndex(int pc) { return (pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// The VGA shade of a PC colour: 0xAA per colour bit, 0x55 more when bright;
// brown (6) has half its green.
VTermColor VgaShade(int pc) {
  const auto level = [pc](int bit) { return static_cast<uint8_t>(((pc >> bit) & 1) * 0xAA + ((pc >> 3) & 1) * 0x55); };
  VTermColor color;
  vterm_color_rgb(&color, level(2), pc == 6 ? 0x55 : level(1), level(0));
  return color;
}

bool ColorIs(const VTermColor& color, int pc, bool truecolor) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return false;
  if (!truecolor) return VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx == AnsiIndex(pc);
  const VTermColor want = VgaShade(pc);
  return VTERM_COLOR_IS_RGB(&color) && color.rgb.red == want.rgb.red && color.rgb.green == want.rgb.green &&
         color.rgb.blue == want.rgb.blue;
}

class Terminal {
 public:
  Terminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

struct Size {
  int rows, columns;
};
// The sizes a resize picks from: the usual one, larger ones, the smallest
// usable one (24 rows) and two too small for the screen.
constexpr auto kSizes = std::to_array<Size>({
    {25, 80},   // the PC's own
    {24, 80},   // row 25 left out
    {30, 100},  // a margin right and below
    {26, 81},   // one more of each
    {23, 80},   // too few rows: the notice
    {25, 79},   // too few columns: the notice
});

constexpr uint8_t kFullBlock = 0xDB;

void CheckCells(const Terminal& term, const VideoMemory& video, Size size, bool truecolor, bool blink_visible) {
  if (size.rows < 24 || size.columns < kScreenColumns) return;  // the notice stands instead
  for (int row = 0; row < std::min(size.rows, kScreenRows); ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>(row * kScreenColumns + column) * 2;
      const uint8_t attribute = video[at + 1];
      const bool shown = (attribute & 0x80) == 0 || blink_visible;
      const VTermScreenCell cell = term.Cell(row, column);
      // An erased cell (ECH, EL) holds no character: a blank.
      const char32_t seen = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      // A full block may show as a blank on its colour, which looks the same.
      const bool block_as_blank = shown && video[at] == kFullBlock && seen == U' ';
      const char32_t glyph = shown && !block_as_blank ? cp437::ToUnicode(video[at]) : U' ';
      if (seen != glyph || cell.chars[1] != 0) {
        std::fprintf(stderr, "cell %d,%d of %dx%d: U+%04X, not U+%04X\n", row, column, size.rows, size.columns,
                     static_cast<unsigned>(seen), static_cast<unsigned>(glyph));
      }
      Check(seen == glyph && cell.chars[1] == 0, "the glyph");
      if (shown) Check(ColorIs(cell.fg, attribute & 15, truecolor), "the foreground");
      Check(ColorIs(cell.bg, block_as_blank ? attribute & 15 : (attribute >> 4) & 7, truecolor), "the background");
    }
  }
}

}  // namespace
}  // namespace tavo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tavo;
  FuzzedDataProvider provider(data, size);
  const bool truecolor = provider.ConsumeBool();
  // What the terminal's type lets the frames rely on; libvterm itself
  // erases in the current colour and shows bright backgrounds.
  const TerminalTraits traits{provider.ConsumeBool(), provider.ConsumeBool(), provider.ConsumeBool(),
                              provider.ConsumeBool()};
  // Whether the frames are told the cells changed, as the platform's are.
  const bool told_changes = provider.ConsumeBool();
  VideoMemory video;
  // A pattern to start from: one byte of code and one of attribute per cell, repeated.
  const std::string seed = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<std::size_t>(0, 64));
  for (std::size_t i = 0; !seed.empty() && i < kVideoPageBytes; ++i)
    video.Store(i, static_cast<uint8_t>(seed[i % seed.size()]));

  Size screen = kSizes[0];
  Terminal term(screen.rows, screen.columns);
  Renderer renderer(truecolor, traits);
  for (int frame = 0; frame < 24 && provider.remaining_bytes() > 0; ++frame) {
    // Some cells change: an offset into page 0 and a byte, code or attribute.
    for (int change = provider.ConsumeIntegralInRange(0, 40); change > 0; --change) {
      video.Store(provider.ConsumeIntegralInRange<std::size_t>(0, kShownBytes - 1),
                  provider.ConsumeIntegral<uint8_t>());
    }
    const uint8_t event = provider.ConsumeIntegral<uint8_t>();
    if (event % 8 == 0) {
      screen = kSizes[event / 8 % kSizes.size()];
      term.Resize(screen.rows, screen.columns);
      renderer.Resize(screen.rows, screen.columns);
    }
    const FrameInput input{video.bytes().first<kVideoPageBytes>(),
                           provider.ConsumeIntegralInRange(0, kScreenRows - 1),
                           provider.ConsumeIntegralInRange(0, kScreenColumns - 1),
                           static_cast<CursorShape>(provider.ConsumeIntegralInRange(0, 2)),
                           provider.ConsumeBool(),
                           told_changes ? &video.changes() : nullptr};
    // Now and then the terminal is forgotten, or handed back as at a stop,
    // before the frame.
    if (event % 8 == 1) renderer.Invalidate();
    if (event % 8 == 2) term.Feed(renderer.Leave(input.cursor_row, input.cursor_column));
    term.Feed(renderer.Frame(input));
    video.ForgetChanges();
    CheckCells(term, video, screen, truecolor, input.blink_visible);
  }
  return 0;
}
