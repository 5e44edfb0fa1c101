#include "text_image.h"

#include <array>

#include "pc/cp437.h"

namespace tavo::shots {
namespace {

constexpr int kGapColumns = 1;  // the VGA's ninth dot
constexpr uint8_t kFirstStretched = 0xC0;
constexpr uint8_t kLastStretched = 0xDF;

// The half blocks, which console fonts often lack, are drawn here as most
// terminals draw them: exact halves of the glyph, as in the VGA's own font.
struct HalfBlock {
  char32_t ch;
  int left, right, top, bottom;  // the lit part, in halves of the glyph: 0, 1 or 2
};

constexpr auto kHalfBlocks = std::to_array<HalfBlock>({
    {U'\u2580', 0, 2, 0, 1},  // ▀ upper half
    {U'\u2584', 0, 2, 1, 2},  // ▄ lower half
    {U'\u258C', 0, 1, 0, 2},  // ▌ left half
    {U'\u2590', 1, 2, 0, 2},  // ▐ right half
});

const HalfBlock* HalfBlockOf(char32_t ch) {
  for (const HalfBlock& block : kHalfBlocks) {
    if (block.ch == ch) return &block;
  }
  return nullptr;
}

bool InHalfBlock(const HalfBlock& block, int width, int height, int x, int y) {
  return 2 * x >= block.left * width && 2 * x < block.right * width && 2 * y >= block.top * height &&
         2 * y < block.bottom * height;
}

void Fill(Image& image, int x, int y, int scale, uint32_t rgb) {
  for (int dy = 0; dy < scale; ++dy) {
    uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(y * scale + dy) * image.width + x * scale) * 3];
    for (int dx = 0; dx < scale; ++dx, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(rgb >> 16);
      pixel[1] = static_cast<uint8_t>(rgb >> 8);
      pixel[2] = static_cast<uint8_t>(rgb);
    }
  }
}

// The look of one cell: a glyph of the font or a half block.
struct Shape {
  const PsfFont& font;
  int glyph;               // -1 when a half block or nothing
  const HalfBlock* block;  // nullptr unless a half block
  bool stretched;

  bool GlyphPixel(int x, int y) const {
    if (block != nullptr) return InHalfBlock(*block, font.width(), font.height(), x, y);
    return glyph >= 0 && font.Pixel(glyph, x, y);
  }
};

// Whether the cell's pixel is lit: the shape, its last column repeated in
// the gap when it stretches, and the cursor's underline.
// The cursor's scan lines: the cell's last one as an underline, its lower
// half as a block (insert mode).
bool InCursor(bool block_cursor, int height, int y) { return block_cursor ? 2 * y >= height : y == height - 1; }

bool Lit(const Shape& shape, bool cursor, bool block_cursor, int x, int y) {
  if (cursor && InCursor(block_cursor, shape.font.height(), y)) return true;
  if (x >= shape.font.width()) return shape.stretched && shape.GlyphPixel(shape.font.width() - 1, y);
  return shape.GlyphPixel(x, y);
}

Shape ShapeOf(const PsfFont& font, char32_t ch, int& missing) {
  Shape shape{font, font.GlyphOf(ch), HalfBlockOf(ch), StretchesIntoGap(ch)};
  if (shape.block != nullptr) {
    shape.glyph = -1;
  } else if (shape.glyph < 0) {
    shape.glyph = font.GlyphOf(U'?');
    ++missing;
  }
  return shape;
}

}  // namespace

bool StretchesIntoGap(char32_t ch) {
  const auto code = cp437::FromUnicode(ch);
  return code && *code >= kFirstStretched && *code <= kLastStretched;
}

Image DrawTextScreen(const TextScreen& screen, const PsfFont& font, int scale, int& missing) {
  const int cell_width = font.width() + kGapColumns;
  Image image;
  image.width = screen.columns * cell_width * scale;
  image.height = screen.rows * font.height() * scale;
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const TextCell& cell = screen.cells[static_cast<std::size_t>(row * screen.columns + column)];
      const Shape shape = ShapeOf(font, cell.ch, missing);
      const bool cursor = screen.cursor == std::pair{row, column};
      for (int y = 0; y < font.height(); ++y) {
        for (int x = 0; x < cell_width; ++x) {
          Fill(image, column * cell_width + x, row * font.height() + y, scale,
               Lit(shape, cursor, screen.block_cursor, x, y) ? cell.foreground_rgb : cell.background_rgb);
        }
      }
    }
  }
  return image;
}

}  // namespace tavo::shots
