// The cursor moves between frames' cells: the bytes chosen for each kind
// of step, and where libvterm's cursor ends up after them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/terminal/screen/renderer.h"

namespace tavo {
namespace {

struct MoveCase {
  const char* name;
  int from_row, from_column;  // from_row -1: unknown
  int to_row, to_column;
  std::string_view bytes;
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

constexpr MoveCase kMoves[] = {
    {"Stay", 4, 9, 4, 9, ""},
    {"UnknownToHome", -1, -1, 0, 0, "\x1b[H"},
    {"UnknownToRowStart", -1, -1, 6, 0, "\x1b[7H"},
    {"UnknownToTopRow", -1, -1, 0, 11, "\x1b[;12H"},
    {"UnknownToCell", -1, -1, 23, 79, "\x1b[24;80H"},
    {"RowStart", 3, 40, 3, 0, "\r"},
    {"NextRowStart", 3, 40, 4, 0, "\r\n"},
    {"NextRowStartFromPastTheEnd", 3, 80, 4, 0, "\r\n"},
    {"RowStartFromPastTheEnd", 3, 80, 3, 0, "\r"},
    {"OneRight", 5, 10, 5, 11, "\x1b[C"},
    {"FarRight", 5, 10, 5, 70, "\x1b[60C"},
    {"Left", 5, 10, 5, 4, "\x1b[6;5H"},
    {"RowsDown", 2, 0, 9, 0, "\x1b[10H"},
    {"Up", 9, 5, 2, 5, "\x1b[3;6H"},
    {"NextRowNotAtStart", 3, 40, 4, 1, "\x1b[5;2H"},
};

class CursorMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(CursorMoveTest, ShortestBytesLandOnTheCell) {
  const MoveCase& c = GetParam();
  const std::string bytes = CursorMove(c.from_row, c.from_column, c.to_row, c.to_column);
  EXPECT_EQ(bytes, c.bytes);
  // Through a terminal with autowrap off, as the renderer keeps it: the
  // place past a row's end is the last column after a glyph written there.
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::string setup = "\x1b[?7l\x1b[17;33H";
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

INSTANTIATE_TEST_SUITE_P(Renderer, CursorMoveTest, testing::ValuesIn(kMoves),
                         [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tavo
