/*
 * Turns the lines of a dump into a TextScreen. ReadCharacters and ReadAttributes append row by row
 * to two flat lists, so one index means the same cell in both. The screen is assigned only after
 * every check has passed, so a failed read leaves the caller's screen as it was.
 */
#include "cell_dump.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "support/file_text.h"
#include "support/vga_palette.h"

namespace tavo::shots {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kUnderline = 1;
constexpr int kBlock = 2;

// Packs a palette entry as 0xRRGGBB: colour 6 gives 0xAA5500. The index is not checked, so callers
// mask it to 0-15.
uint32_t RgbOf(int pc_color) {
  const Rgb& rgb = kVgaRgb[static_cast<std::size_t>(pc_color)];
  return static_cast<uint32_t>(rgb.red) << 16 | static_cast<uint32_t>(rgb.green) << 8 | rgb.blue;
}

// The characters of a row between its bars; false unless there are 80.
bool ReadCharacters(std::string_view line, std::vector<char32_t>& out) {
  std::vector<char32_t> row;
  while (!line.empty()) {
    const cp437::Utf8Step step = cp437::DecodeUtf8(line);
    // A step of length 0 would never shorten the line, and the loop would not end.
    if (step.length == 0) return false;
    row.push_back(step.ch);
    line.remove_prefix(step.length);
  }
  // Counted after decoding, since a box character takes several bytes: 80 cells and two bars make
  // 82.
  if (row.size() != kColumns + 2 || row.front() != U'|' || row.back() != U'|') return false;
  out.insert(out.end(), row.begin() + 1, row.end() - 1);
  return true;
}

bool ReadAttributes(const std::string& line, std::vector<int>& out) {
  if (line.size() != 2 * kColumns) return false;
  for (int column = 0; column < kColumns; ++column) {
    const std::string digits = line.substr(2 * static_cast<std::size_t>(column), 2);
    // stoi alone would accept " 7" or "+7", and throw on "zz".
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    out.push_back(std::stoi(digits, nullptr, 16));
  }
  return true;
}

}  // namespace

bool ReadCellDump(const std::string& path, TextScreen& screen, std::string& error) {
  std::istringstream in(FileText(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<char32_t> characters;
  std::vector<int> attributes;
  // The cursor line has index 50, so at least 51 lines are needed; later ones are ignored.
  bool ok = lines.size() > 2 * kRows;
  for (int row = 0; ok && row < kRows; ++row) {
    ok = ReadCharacters(lines[static_cast<std::size_t>(row)], characters) &&
         ReadAttributes(lines[static_cast<std::size_t>(kRows + row)], attributes);
  }
  int cursor_row = 0, cursor_column = 0, shape = 0;
  ok = ok && std::sscanf(lines[2 * kRows].c_str(), "cursor %d %d %d", &cursor_row, &cursor_column, &shape) == 3;
  if (!ok) {
    error = path + " is not a screen dump of 25 rows of 80 cells";
    return false;
  }
  screen = TextScreen{kRows, kColumns, {}, std::nullopt, shape == kBlock};
  for (std::size_t at = 0; at < characters.size(); ++at) {
    // 0x1F gives white on blue; 0x9F gives the same, as the top bit is masked off.
    screen.cells.push_back(TextCell{characters[at], RgbOf(attributes[at] & 0x0F), RgbOf((attributes[at] >> 4) & 0x07)});
  }
  // The dump counts from 1 and TextScreen from 0: "cursor 1 1 1" becomes {0, 0}. With other shapes
  // the cursor stays unset.
  if (shape == kUnderline || shape == kBlock) screen.cursor = std::pair{cursor_row - 1, cursor_column - 1};
  return true;
}

}  // namespace tavo::shots
