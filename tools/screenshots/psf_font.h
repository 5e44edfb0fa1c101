// A console font in PC Screen Font format (version 1 or 2, gzip-compressed
// or not) with its Unicode table: the bitmap that shows each character.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavo::shots {

class PsfFont {
 public:
  // Reads the font; false, with error(), unless it is a PSF font with a
  // Unicode table.
  bool Load(const std::string& path);
  const std::string& error() const { return error_; }

  int width() const { return width_; }
  int height() const { return height_; }
  // The glyph of a character, or -1 when the font has none for it.
  int GlyphOf(char32_t ch) const;
  // Whether a glyph's pixel is set; x and y counted from the top-left.
  bool Pixel(int glyph, int x, int y) const;

 private:
  bool ParseVersion1(const std::vector<uint8_t>& file);
  bool ParseVersion2(const std::vector<uint8_t>& file);
  bool Fail(std::string message);

  std::string error_;
  int width_ = 0;
  int height_ = 0;
  int bytes_per_row_ = 0;
  int glyph_count_ = 0;
  std::vector<uint8_t> bitmaps_;
  std::unordered_map<char32_t, int> glyph_of_;
};

}  // namespace tavo::shots
