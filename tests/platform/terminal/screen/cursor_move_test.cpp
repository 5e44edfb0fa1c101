// The cursor moves between frames' cells: the bytes chosen for each kind
// of step, on a terminal that takes LF as a move down and on one whose
// driver adds a CR to it, and where libvterm's cursor ends up after them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/terminal/screen/renderer.h"
#include "support/case_name.h"

namespace tavo {
namespace {

struct MoveCase {
  const char* name;
  int from_row, from_column;  // from_row -1: unknown
  int to_row, to_column;
  LineFeed line_feed;
  std::string_view bytes;
};
std::string Name(const MoveCase& c) { return c.name; }
void PrintTo(const MoveCase& c, std::ostream* out) { *out << Name(c); }

constexpr LineFeed kDown = LineFeed::Down;
constexpr LineFeed kNewRow = LineFeed::NewRow;  // the driver adds CR to LF (ONLCR)

constexpr MoveCase kMoves[] = {
    {"Stay", 4, 9, 4, 9, kDown, ""},
    {"UnknownToHome", -1, -1, 0, 0, kDown, "\x1b[H"},
    {"UnknownToRowStart", -1, -1, 6, 0, kDown, "\x1b[7H"},
    {"UnknownToTopRow", -1, -1, 0, 11, kDown, "\x1b[;12H"},
    {"UnknownToCell", -1, -1, 23, 79, kDown, "\x1b[24;80H"},
    {"RowStart", 3, 40, 3, 0, kDown, "\r"},
    {"NextRowStart", 3, 40, 4, 0, kDown, "\r\n"},
    {"NextRowStartWhereLfReturns", 3, 40, 4, 0, kNewRow, "\n"},
    {"NextRowStartFromPastTheEnd", 3, 80, 4, 0, kDown, "\r\n"},
    {"NextRowStartFromPastTheEndWhereLfReturns", 3, 80, 4, 0, kNewRow, "\n"},
    {"NextRowFromItsStart", 3, 0, 4, 0, kDown, "\n"},
    {"RowStartFromPastTheEnd", 3, 80, 3, 0, kDown, "\r"},
    {"OneRight", 5, 10, 5, 11, kDown, "\x1b[C"},
    {"FarRight", 5, 10, 5, 70, kDown, "\x1b[60C"},
    {"OneLeft", 5, 10, 5, 9, kDown, "\b"},
    {"ThreeLeft", 5, 10, 5, 7, kDown, "\b\b\b"},
    {"Left", 5, 10, 5, 4, kDown, "\x1b[6D"},
    {"FarLeftNearTheStart", 5, 60, 5, 1, kDown, "\r\x1b[C"},
    {"LeftFromPastTheEnd", 5, 80, 5, 78, kDown, "\r\x1b[78C"},
    {"OneDown", 2, 7, 3, 7, kDown, "\n"},
    {"OneDownWhereLfReturns", 2, 7, 3, 7, kNewRow, "\x1b[B"},
    {"RowsDown", 2, 0, 9, 0, kDown, "\x1b[7B"},
    {"OneUp", 9, 5, 8, 5, kDown, "\x1b[A"},
    {"Up", 9, 5, 2, 5, kDown, "\x1b[7A"},
    {"UpFromPastTheEnd", 9, 80, 2, 79, kDown, "\x1b[3;80H"},
    {"NextRowNotAtStart", 3, 40, 4, 1, kDown, "\x1b[5;2H"},
};

class CursorMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(CursorMoveTest, ShortestBytesLandOnTheCell) {
  const MoveCase& c = GetParam();
  const std::string bytes = CursorMove(c.from_row, c.from_column, c.to_row, c.to_column, c.line_feed);
  EXPECT_EQ(bytes, c.bytes);
  // Through a terminal with autowrap off, as the renderer keeps it: the
  // place past a row's end is the last column after a glyph written there.
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  // Line feed/new line mode stands for the driver's CR before each LF.
  std::string setup = c.line_feed == kNewRow ? "\x1b[20h" : "";
  setup += "\x1b[?7l\x1b[17;33H";
  if (c.from_row >= 0) {
    const bool past_end = c.from_column == kScreenColumns;
    setup += CursorMove(-1, -1, c.from_row, past_end ? kScreenColumns - 1 : c.from_column);
    if (past_end) setup += "x";
  }
  setup += bytes;
  vterm_input_write(vt, setup.data(), setup.size());
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &at);
  if (c.from_row >= 0 || !bytes.empty()) {
    EXPECT_EQ(at.row, c.to_row);
    EXPECT_EQ(at.col, c.to_column);
  }
  vterm_free(vt);
}

INSTANTIATE_TEST_SUITE_P(Renderer, CursorMoveTest, testing::ValuesIn(kMoves), CaseName<MoveCase>);

}  // namespace
}  // namespace tavo
