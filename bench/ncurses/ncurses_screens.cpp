// Draws a sequence of PC text screens with ncurses, for the byte count of
// its optimizing refresh: the same cells, colours and cursor that the
// program's renderer draws, one doupdate() per screen.
//
//   ncurses_screens SCREENS_FILE > terminal
//
// Each screen in the file: a name length byte and the name, the 4000 bytes
// of video page 0, the cursor's 0-based row and column and whether it shows.
// After each screen's refresh, one byte "|" goes to standard error, so a
// trace of the write calls shows where each screen's output ends.
#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/platform.h"
#include "pc/cp437.h"

namespace {

constexpr int kPcColours = 16;
constexpr int kBackgrounds = 8;

// PC colour to the ANSI colour number: red and blue swap places.
short AnsiColour(int pc) { return static_cast<short>((pc & 0b1010) | ((pc & 1) << 2) | ((pc & 4) >> 2)); }

short PairOf(int foreground, int background) { return static_cast<short>(1 + foreground + kPcColours * background); }

void InitPairs() {
  start_color();
  for (int background = 0; background < kBackgrounds; ++background) {
    for (int foreground = 0; foreground < kPcColours; ++foreground) {
      init_pair(PairOf(foreground, background), AnsiColour(foreground), AnsiColour(background));
    }
  }
}

void Draw(const uint8_t* page, int cursor_row, int cursor_column, bool cursor_shown) {
  for (int row = 0; row < tavo::kScreenRows; ++row) {
    for (int column = 0; column < tavo::kScreenColumns; ++column) {
      const uint8_t* cell = page + (row * tavo::kScreenColumns + column) * 2;
      const wchar_t glyph[2] = {static_cast<wchar_t>(tavo::cp437::ToUnicode(cell[0])), 0};
      cchar_t drawn;
      setcchar(&drawn, glyph, A_NORMAL, PairOf(cell[1] & 15, (cell[1] >> 4) & 7), nullptr);
      mvadd_wch(row, column, &drawn);  // the last cell returns ERR, but is drawn
    }
  }
  curs_set(cursor_shown ? 1 : 0);
  move(cursor_row, cursor_column);
  refresh();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCREENS_FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::setlocale(LC_ALL, "C.UTF-8");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return 1;
  InitPairs();
  const std::size_t page_bytes = static_cast<std::size_t>(tavo::kScreenRows) * tavo::kScreenColumns * 2;
  for (std::size_t at = 0; at < bytes.size();) {
    at += 1 + static_cast<uint8_t>(bytes[at]);  // the name
    if (at + page_bytes + 3 > bytes.size()) break;
    const auto* page = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    at += page_bytes;
    Draw(page, static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]), bytes[at + 2] != 0);
    at += 3;
    [[maybe_unused]] auto marked = ::write(STDERR_FILENO, "|", 1);
  }
  endwin();
  delscreen(screen);
  return 0;
}
