// Draws a text screen as the VGA's 80x25 text mode shows it: glyphs from a
// console font in cells one pixel wider than the font, the line-drawing
// characters stretched into that extra column so that boxes and bars join.
#pragma once

#include <optional>
#include <vector>

#include "png_writer.h"
#include "psf_font.h"

namespace tavo::shots {

struct TextCell {
  char32_t ch = U' ';
  uint32_t foreground_rgb = 0xAAAAAA;  // 0xRRGGBB
  uint32_t background_rgb = 0x000000;
};

struct TextScreen {
  int rows = 0;
  int columns = 0;
  std::vector<TextCell> cells;  // row by row
  // The cell the cursor blinks in, when it is shown: its last scan line.
  std::optional<std::pair<int, int>> cursor;  // row, column from 0
  // The cursor covers the lower half of its cell, as in insert mode.
  bool block_cursor = false;
};

// Whether a character's glyph is stretched into the ninth pixel column: on
// the VGA these are the codes C0h-DFh of code page 437.
bool StretchesIntoGap(char32_t ch);

// The picture of the screen, each pixel scale x scale; a character the font
// lacks is drawn as a question mark and counted in missing.
Image DrawTextScreen(const TextScreen& screen, const PsfFont& font, int scale, int& missing);

}  // namespace tavo::shots
