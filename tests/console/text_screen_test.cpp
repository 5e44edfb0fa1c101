// The text screen: wrap at the 81st column, scrolling of rows 1-24 with row 25
// standing apart, the cursor read back past the end of a row, colours and
// their attribute bytes, argument errors, direct stores into video memory,
// the control codes of WriteText, and output to a redirected stdout.
#include "console/text_screen.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/runtime_error.h"
#include "pc/cp437.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// A row's text without its trailing blanks.
std::string Trimmed(const sim::SimPlatform& sim, int row) {
  std::string text = sim.RowText(row);
  // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A line of n characters cycling through the letters, so that every column
// can be told apart.
std::string Letters(int n, char first = 'a') {
  std::string text;
  // The cycle restarts every 26 characters, so the 80th is 'b' (79 % 26 = 1) and the 81st is 'c'.
  // The wrap tests tell the two apart by this.
  for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(first + i % 26));
  return text;
}

// Characters and attributes of every cell, without the cursor.
std::string Cells(const sim::SimPlatform& sim) {
  const std::string dump = sim.ScreenDump();
  // Cutting at the last "cursor" keeps a row whose own text holds that word whole. Without any
  // match rfind gives npos and the whole dump is returned.
  return dump.substr(0, dump.rfind("cursor"));
}

// Tests prepare cells through the simulated machine and act through the screen object, then
// compare what each of the two reports. A fresh pair is built for each test, so no cursor, colour
// or cell carries over.
class TextScreenTest : public ::testing::Test {
 protected:
  // Must stay declared before screen, which is built from it: members are constructed in this
  // order and destroyed in the reverse one.
  sim::SimPlatform sim;
  TextScreen screen{sim};

  void At(int row, int column) { screen.MoveCursor(row, column); }
  // Every row 1-25 holds its own letter, in attribute 07h.
  void FillRows() {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // Two bytes a cell and 80 cells a row, character first: row 2, column 1 is at (80 + 0) * 2
        // = 160, and row 25, column 80 at (1920 + 79) * 2 = 3998.
        const std::size_t offset = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
        // Stored straight into video memory, so the screen object's cursor and colours stay as
        // they were. Row 1 gets 'A', row 24 'X' and row 25 'Y'; the tests below read scrolling off
        // these letters.
        sim.Video().Store(offset, static_cast<uint8_t>('A' + row - 1));
        sim.Video().Store(offset + 1, 0x07);
      }
    }
  }
  // Uses the raw counter, not CursorColumn(), because only the counter shows 81 after a full row.
  // CursorColumn() already reports 1 there.
  std::pair<int, int> Position() const { return {screen.row(), screen.column_counter()}; }
};

// ---- Writing, wrap and end of line -----------------------------------------

TEST_F(TextScreenTest, EightyCharacterLinesFollowedByNewLineFillConsecutiveRows) {
  At(3, 1);
  for (int line = 0; line < 5; ++line) {
    // The 80th character leaves the counter at 81 without changing rows, so the NewLine after it
    // goes down just one row. Wrapping at once would leave a blank row after each line, and the
    // five lines would not fill rows 3 to 7.
    screen.WriteText(std::string(80, static_cast<char>('1' + line)));
    screen.NewLine();
  }
  for (int line = 0; line < 5; ++line) {
    EXPECT_EQ(sim.RowText(3 + line), std::string(80, static_cast<char>('1' + line))) << line;
  }
  EXPECT_EQ(Trimmed(sim, 8), "");
  EXPECT_EQ(Position(), std::make_pair(8, 1));
}

// The expected figures follow from 80 characters a row. For 82 from row 4, 80 stay on row 4 and 2
// go to row 5, and the NewLine ends on row 6. For 160 from row 1, row 2 is exactly full and the
// NewLine ends on row 3, not 4.
struct WrapCase {
  int start_row;
  int length;
  int last_row;         // the row holding the last character
  int last_row_length;  // characters on that row
  int row_after_newline;
};

std::string Name(const WrapCase& c) { return "Row" + NamePart(c.start_row) + "Length" + NamePart(c.length); }
// GoogleTest finds PrintTo by argument-dependent lookup, so a failure shows the case's name
// instead of the raw bytes of the struct.
void PrintTo(const WrapCase& c, std::ostream* out) { *out << Name(c); }

// WithParamInterface adds GetParam() without a second ::testing::Test base, which TextScreenTest
// already brings in. Deriving from TestWithParam here would make that base ambiguous.
class TextScreenWrap : public TextScreenTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(TextScreenWrap, LongTextWrapsOnlyWhenTheNextCharacterArrives) {
  const WrapCase& c = GetParam();
  At(c.start_row, 1);
  const std::string text = Letters(c.length);
  screen.WriteText(text);
  // Skipped when all the text is on one row: RowText is padded with blanks to 80, so a single
  // character would not compare equal. The trimmed check below covers that row.
  if (c.last_row != c.start_row) {
    EXPECT_EQ(sim.RowText(c.start_row), text.substr(0, 80));
  }
  // The tail starts at length minus last_row_length: for 82 characters that is 80, which leaves
  // "cd" for row 5.
  EXPECT_EQ(Trimmed(sim, c.last_row), text.substr(static_cast<std::size_t>(c.length - c.last_row_length)));
  EXPECT_EQ(Trimmed(sim, c.last_row + 1), "");
  screen.NewLine();
  EXPECT_EQ(Position(), std::make_pair(c.row_after_newline, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenWrap,
                         ::testing::Values(WrapCase{10, 80, 10, 80, 11},  // full row: one row down
                                           WrapCase{4, 82, 5, 2, 6},      // two onto row 5
                                           WrapCase{20, 81, 21, 1, 22},   // one onto row 21
                                           WrapCase{1, 160, 2, 80, 3},    // two full rows
                                           WrapCase{7, 1, 7, 1, 8}),
                         CaseName<WrapCase>);

TEST_F(TextScreenTest, NewLineOnRow24ScrollsRows1To24AndKeepsRow25) {
  FillRows();
  screen.SetColor(14, 1);
  At(24, 10);
  screen.NewLine();
  for (int row = 1; row <= 23; ++row) {
    // After the scroll each row holds the letter of the row below it: row 1 shows 'B' and row 23
    // shows 'X'.
    EXPECT_EQ(sim.RowText(row), std::string(80, static_cast<char>('A' + row))) << row;
  }
  EXPECT_EQ(sim.RowText(24), std::string(80, ' '));
  // The new row is blanked in the current colours, background 1 and foreground 14, hence 1Eh, and
  // not in the 07h of the rows that moved up.
  for (int column = 1; column <= 80; ++column) ASSERT_EQ(sim.AttributeAt(24, column), 0x1E) << column;
  EXPECT_EQ(sim.RowText(25), std::string(80, 'Y'));
  EXPECT_EQ(sim.AttributeAt(25, 1), 0x07);
  EXPECT_EQ(Position(), std::make_pair(24, 1));
}

TEST_F(TextScreenTest, NewLineOnRow25GoesToRow24FirstAndScrolls) {
  FillRows();
  At(25, 5);
  screen.NewLine();
  // Row 25 is outside the scrolling window, so the line end counts as one on row 24: the window
  // moves up once, row 24's 'X' goes to row 23, and row 25 keeps its own text.
  EXPECT_EQ(Position(), std::make_pair(24, 1));
  EXPECT_EQ(sim.RowText(23), std::string(80, 'X'));
  EXPECT_EQ(sim.RowText(24), std::string(80, ' '));
  EXPECT_EQ(sim.RowText(25), std::string(80, 'Y'));
}

TEST_F(TextScreenTest, WrapOnRow24ScrollsLikeNewLine) {
  FillRows();
  At(24, 1);
  // The first 80 letters fill row 24. Only the 81st makes the window scroll, which carries them to
  // row 23, and then it lands in column 1 of the new row 24, leaving the counter at 2.
  screen.WriteText(Letters(81));
  EXPECT_EQ(sim.RowText(23), Letters(80));
  EXPECT_EQ(Trimmed(sim, 24), "c");  // the 81st letter
  EXPECT_EQ(sim.RowText(25), std::string(80, 'Y'));
  EXPECT_EQ(Position(), std::make_pair(24, 2));
}

// ---- The cursor read back ------------------------------------------------

struct PastEndCase {
  int row;
  // One row further down, but never below 24: from row 24 the next character scrolls the window
  // and lands on 24 again, and from row 25 it goes back into the window, also on 24.
  int expected_row;
};

std::string Name(const PastEndCase& c) { return "Row" + NamePart(c.row); }
void PrintTo(const PastEndCase& c, std::ostream* out) { *out << Name(c); }

class TextScreenPastEnd : public TextScreenTest, public ::testing::WithParamInterface<PastEndCase> {};

TEST_P(TextScreenPastEnd, CursorAfterAFullRowIsWhereTheNextCharacterLands) {
  const PastEndCase& c = GetParam();
  At(c.row, 1);
  screen.WriteText(std::string(80, 'x'));
  EXPECT_EQ(screen.column_counter(), 81);
  // Reading the position performs no wrap. It foretells where the next character will go, and the
  // write of "y" below checks that forecast, scroll included.
  EXPECT_EQ(screen.CursorRow(), c.expected_row);
  EXPECT_EQ(screen.CursorColumn(), 1);
  screen.WriteText("y");
  EXPECT_EQ(sim.CharAt(c.expected_row, 1), 'y');
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenPastEnd,
                         ::testing::Values(PastEndCase{1, 2}, PastEndCase{10, 11}, PastEndCase{23, 24},
                                           PastEndCase{24, 24}, PastEndCase{25, 24}),
                         CaseName<PastEndCase>);

TEST_F(TextScreenTest, CursorBeforeTheEndIsTheCursorItself) {
  At(7, 80);
  EXPECT_EQ(screen.CursorRow(), 7);
  EXPECT_EQ(screen.CursorColumn(), 80);
  At(25, 1);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST_F(TextScreenTest, MoveCursorWithOnlyARowKeepsTheCounterPastTheEnd) {
  At(10, 1);
  screen.WriteText(std::string(80, 'x'));
  // An omitted column is left as it is, so the pending wrap moves along to the new row: with the
  // counter still at 81, the next character goes to row 6, column 1.
  screen.MoveCursor(5, std::nullopt);
  EXPECT_EQ(Position(), std::make_pair(5, 81));
  EXPECT_EQ(screen.CursorRow(), 6);
  screen.WriteText("y");
  EXPECT_EQ(sim.CharAt(6, 1), 'y');
  // Still blank, so the counter was not pulled back to 80 when the row changed.
  EXPECT_EQ(sim.CharAt(5, 80), ' ');
}

TEST_F(TextScreenTest, MoveCursorWithOnlyAColumnKeepsTheRow) {
  At(12, 40);
  screen.MoveCursor(std::nullopt, 3);
  EXPECT_EQ(Position(), std::make_pair(12, 3));
}

// ---- Colours ---------------------------------------------------------------

struct ColorCase {
  int foreground;
  int background;
  // Low four bits: foreground modulo 16. Bits 4 to 6: background modulo 8. Bit 7: set for
  // foregrounds from 16 up. So 16 on 9 gives 80h + 10h + 0 = 90h, and 14 on 8 gives 0Eh.
  uint8_t attribute;
};

std::string Name(const ColorCase& c) {
  return "Foreground" + NamePart(c.foreground) + "Background" + NamePart(c.background);
}
void PrintTo(const ColorCase& c, std::ostream* out) { *out << Name(c); }

class TextScreenColor : public TextScreenTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(TextScreenColor, PairGivesItsAttributeToWritesClearsAndScrolls) {
  const ColorCase& c = GetParam();
  screen.SetColor(c.foreground, c.background);
  EXPECT_EQ(screen.attribute(), c.attribute);
  At(3, 4);
  screen.WriteText("x");
  EXPECT_EQ(sim.AttributeAt(3, 4), c.attribute);
  At(24, 1);
  // On row 24 this scrolls, so the row checked next is one that the scroll itself has blanked.
  screen.NewLine();
  EXPECT_EQ(sim.AttributeAt(24, 80), c.attribute);
  screen.ClearScreen();
  EXPECT_EQ(sim.AttributeAt(12, 40), c.attribute);
}

INSTANTIATE_TEST_SUITE_P(Table, TextScreenColor,
                         ::testing::Values(ColorCase{0, 0, 0x00}, ColorCase{0, 1, 0x10}, ColorCase{0, 2, 0x20},
                                           ColorCase{0, 8, 0x00}, ColorCase{0, 9, 0x10}, ColorCase{1, 1, 0x11},
                                           ColorCase{1, 3, 0x31}, ColorCase{1, 9, 0x11}, ColorCase{1, 11, 0x31},
                                           ColorCase{3, 7, 0x73}, ColorCase{4, 2, 0x24}, ColorCase{7, 0, 0x07},
                                           ColorCase{7, 1, 0x17}, ColorCase{10, 0, 0x0A}, ColorCase{10, 4, 0x4A},
                                           ColorCase{11, 0, 0x0B}, ColorCase{11, 4, 0x4B}, ColorCase{11, 9, 0x1B},
                                           ColorCase{13, 0, 0x0D}, ColorCase{14, 2, 0x2E}, ColorCase{14, 8, 0x0E},
                                           ColorCase{16, 9, 0x90}, ColorCase{31, 15, 0xFF}),
                         CaseName<ColorCase>);

TEST_F(TextScreenTest, ColoursStartAsLightGreyOnBlack) {
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(screen.attribute(), 0x07);
}

TEST_F(TextScreenTest, OmittedColourKeepsItsStoredValue) {
  screen.SetColor(16, 9);
  EXPECT_EQ(screen.attribute(), 0x90);
  // Only the foreground changes: the stored 9 still shows as background 1, and the blink bit that
  // came with foreground 16 goes, so 90h becomes 10h.
  screen.SetColor(0, std::nullopt);
  EXPECT_EQ(screen.attribute(), 0x10);
  screen.SetColor(std::nullopt, 4);
  EXPECT_EQ(screen.attribute(), 0x40);
  // The background is kept unreduced: 9 shows as 1 but stays 9.
  screen.SetColor(2, 9);
  EXPECT_EQ(screen.background(), 9);
}

// The accepted ranges are 0 to 31 for the foreground and 0 to 15 for the background and the
// border. Most cases sit just outside one end, some with a valid partner beside the bad value.
struct BadColor {
  const char* name;
  std::optional<int> foreground;
  std::optional<int> background;
  std::optional<int> border;
};

std::string Name(const BadColor& c) { return c.name; }
void PrintTo(const BadColor& c, std::ostream* out) { *out << Name(c); }

class TextScreenBadColor : public TextScreenTest, public ::testing::WithParamInterface<BadColor> {};

TEST_P(TextScreenBadColor, RaisesError5AndChangesNothing) {
  const BadColor& c = GetParam();
  screen.SetColor(11, 4);
  // All arguments are checked before any is stored. With foreground 1 and background 16 the valid
  // 1 must not be kept either: the colours stay 11 on 4, which is 4Bh.
  EXPECT_EQ(ErrorOf([&] { screen.SetColor(c.foreground, c.background, c.border); }), 5);
  EXPECT_EQ(screen.foreground(), 11);
  EXPECT_EQ(screen.background(), 4);
  EXPECT_EQ(screen.attribute(), 0x4B);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenBadColor,
                         ::testing::Values(BadColor{"NoArgument", std::nullopt, std::nullopt, std::nullopt},
                                           BadColor{"Foreground32", 32, 0, std::nullopt},
                                           BadColor{"Foreground32Alone", 32, std::nullopt, std::nullopt},
                                           BadColor{"Background16", 1, 16, std::nullopt},
                                           BadColor{"Background16Alone", std::nullopt, 16, std::nullopt},
                                           BadColor{"ForegroundAbove255", 256, 0, std::nullopt},
                                           BadColor{"BackgroundAbove255", 0, 300, std::nullopt},
                                           BadColor{"NegativeForeground", -1, 0, std::nullopt},
                                           BadColor{"NegativeBackground", 0, -1, std::nullopt},
                                           BadColor{"Border16", 0, 0, 16}),
                         CaseName<BadColor>);

TEST_F(TextScreenTest, ValidBorderAloneIsAcceptedAndLeavesTheColours) {
  screen.SetColor(11, 4);
  // A border alone counts as an argument, so this is not the error that a call with all three
  // omitted raises.
  EXPECT_EQ(ErrorOf([&] { screen.SetColor(std::nullopt, std::nullopt, 15); }), std::nullopt);
  EXPECT_EQ(screen.attribute(), 0x4B);
}

// ---- MoveCursor ------------------------------------------------------------

struct BadMove {
  const char* name;
  std::optional<int> row;
  std::optional<int> column;
};

std::string Name(const BadMove& c) { return c.name; }
void PrintTo(const BadMove& c, std::ostream* out) { *out << Name(c); }

class TextScreenBadMove : public TextScreenTest, public ::testing::WithParamInterface<BadMove> {};

TEST_P(TextScreenBadMove, RaisesError5AndLeavesTheCursor) {
  const BadMove& c = GetParam();
  At(7, 9);
  // A valid half of a bad pair is not applied: row 3 with column 81 leaves the cursor on row 7.
  // Column 81 is refused here although the counter reaches 81 by writing a full row.
  EXPECT_EQ(ErrorOf([&] { screen.MoveCursor(c.row, c.column); }), 5);
  EXPECT_EQ(Position(), std::make_pair(7, 9));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenBadMove,
                         ::testing::Values(BadMove{"Row26", 26, 1}, BadMove{"Row0", 0, 5}, BadMove{"Column81", 1, 81},
                                           BadMove{"Column0", 1, 0}, BadMove{"GoodRowBadColumn", 3, 81},
                                           BadMove{"BadRowGoodColumn", 26, 3}, BadMove{"RowAlone0", 0, std::nullopt},
                                           BadMove{"ColumnAlone81", std::nullopt, 81}, BadMove{"RowAbove255", 256, 1},
                                           BadMove{"NegativeColumn", 1, -1}),
                         CaseName<BadMove>);

TEST_F(TextScreenTest, MoveCursorReachesEveryCornerIncludingRow25) {
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{1, 1}, {1, 80}, {25, 1}, {25, 80}}) {
    // Copies, not the bindings: clang before 16 cannot capture a structured binding.
    EXPECT_EQ(ErrorOf([this, r = row, c = column] { screen.MoveCursor(r, c); }), std::nullopt);
    EXPECT_EQ(Position(), std::make_pair(row, column));
  }
}

TEST_F(TextScreenTest, MoveCursorWritesNothing) {
  FillRows();
  At(10, 10);
  // The last cell of the last row is where a move could wrongly scroll; row 10 would then show
  // 'K', the letter of row 11, instead of 'J'.
  At(25, 80);
  EXPECT_EQ(sim.RowText(10), std::string(80, 'J'));
  EXPECT_EQ(sim.RowText(25), std::string(80, 'Y'));
}

// ---- ClearScreen, StoreScreenByte, Beep ------------------------------------

TEST_F(TextScreenTest, ClearScreenBlanksRows1To24AndSparesRow25) {
  FillRows();
  screen.SetColor(1, 3);
  At(17, 33);
  screen.ClearScreen();
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(sim.RowText(row), std::string(80, ' ')) << row;
    // Both ends of the row are checked, in the colours set just before: background 3 and
    // foreground 1 give 31h.
    EXPECT_EQ(sim.AttributeAt(row, 1), 0x31) << row;
    EXPECT_EQ(sim.AttributeAt(row, 80), 0x31) << row;
  }
  EXPECT_EQ(sim.RowText(25), std::string(80, 'Y'));
  EXPECT_EQ(sim.AttributeAt(25, 1), 0x07);
  EXPECT_EQ(Position(), std::make_pair(1, 1));
}

struct StoreCase {
  // Row is offset / 160 + 1, column is offset % 160 / 2 + 1, and an odd offset is the attribute
  // byte. 3999 gives 3840 + 159, so row 25, column 80, attribute.
  uint32_t offset;
  uint8_t value;
  int row, column;
  bool attribute;  // the attribute byte of the cell, else the character
};

// The name holds the offset alone, so two cases with the same offset would get the same name.
std::string Name(const StoreCase& c) { return "Offset" + NamePart(c.offset); }
void PrintTo(const StoreCase& c, std::ostream* out) { *out << Name(c); }

class TextScreenStore : public TextScreenTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(TextScreenStore, StoresTheByteWithoutMovingTheCursorOrChangingColours) {
  const StoreCase& c = GetParam();
  screen.SetColor(10, 4);
  At(9, 33);
  screen.StoreScreenByte(c.offset, c.value);
  EXPECT_EQ(c.attribute ? sim.AttributeAt(c.row, c.column) : sim.CharAt(c.row, c.column), c.value);
  EXPECT_EQ(Position(), std::make_pair(9, 33));
  // An attribute byte stored in a cell does not become the current colour, which stays at 4Ah,
  // from 10 on 4.
  EXPECT_EQ(screen.attribute(), 0x4A);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenStore,
                         ::testing::Values(StoreCase{0, 65, 1, 1, false},      // "A" in row 1, column 1
                                           StoreCase{1, 0x31, 1, 1, true},     // blue on cyan
                                           StoreCase{160, 0xDB, 2, 1, false},  // one row is 160 bytes
                                           StoreCase{3998, 0xB0, 25, 80, false}, StoreCase{3999, 0x9E, 25, 80, true}),
                         CaseName<StoreCase>);

TEST_F(TextScreenTest, StoreScreenByteBeyondTheShownCellsTouchesNoCell) {
  FillRows();
  // 25 rows of 160 bytes end at offset 3999, so 4000 is the first byte that no cell shows. The
  // bytes are still kept in video memory, as the checks below read back.
  screen.StoreScreenByte(4000, 'Q');
  screen.StoreScreenByte(4095, 'Q');
  screen.StoreScreenByte(4096, 'Q');  // page 1
  EXPECT_EQ(sim.Video()[4000], 'Q');
  EXPECT_EQ(sim.Video()[4096], 'Q');
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(sim.RowText(row), std::string(80, static_cast<char>('A' + row - 1)));
}

TEST_F(TextScreenTest, BeepChangesNothingOnTheScreen) {
  FillRows();
  At(10, 80);
  // A pending wrap is the most sensitive state to beep in: if the beep went through the ordinary
  // character path, the cursor would move on to row 11.
  screen.WriteText("x");  // counter 81
  const std::string before = sim.ScreenDump();
  screen.Beep();
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(sim.ScreenDump(), before);
  EXPECT_EQ(Position(), std::make_pair(10, 81));
}

// ---- Control codes of WriteText --------------------------------------------

struct ControlCase {
  const char* name;
  uint8_t code;
  int row, column;                    // where the cursor stands before
  // The column is the raw counter, so a tab that reaches the end of the row is expected at 81 and
  // not at column 1 of the next row.
  int expected_row, expected_column;  // the row and column counter after
  int blanks;                         // blanks written from the start position
};

std::string Name(const ControlCase& c) { return c.name; }
void PrintTo(const ControlCase& c, std::ostream* out) { *out << Name(c); }

class TextScreenControl : public TextScreenTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(TextScreenControl, MovesTheCursorAndWritesNoGlyph) {
  const ControlCase& c = GetParam();
  FillRows();
  At(c.row, c.column);
  screen.WriteText(std::string(1, static_cast<char>(c.code)));
  EXPECT_EQ(Position(), std::make_pair(c.expected_row, c.expected_column));
  // Nothing but the tab's blanks is written.
  const char row_letter = static_cast<char>('A' + c.row - 1);
  std::string expected(80, row_letter);
  // Columns count from 1 and string positions from 0. A tab from column 74 blanks positions 73 to
  // 79, seven characters, and no case runs past the 80th.
  for (int i = 0; i < c.blanks; ++i) expected[static_cast<std::size_t>(c.column - 1 + i)] = ' ';
  // This also shows that the window did not scroll, since the row would then hold the next letter:
  // moving right or down from row 24 stays put instead.
  EXPECT_EQ(sim.RowText(c.row), expected);
  EXPECT_EQ(sim.beeps(), c.code == 7 ? 1 : 0);
}

// Tab stops are columns 9, 17 and so on, and a tab that starts on a stop goes to the next one. The
// arrow codes wrap between rows inside the window, but neither enter row 25 from row 24 nor leave
// it once there.
INSTANTIATE_TEST_SUITE_P(
    Table, TextScreenControl,
    ::testing::Values(
        ControlCase{"BellBeeps", 7, 5, 5, 5, 5, 0}, ControlCase{"TabFromColumn1", 9, 5, 1, 5, 9, 8},
        ControlCase{"TabFromColumn8", 9, 5, 8, 5, 9, 1}, ControlCase{"TabAtAStopMovesOn", 9, 5, 9, 5, 17, 8},
        ControlCase{"TabFromColumn74", 9, 5, 74, 5, 81, 7}, ControlCase{"TabFromColumn80", 9, 5, 80, 5, 81, 1},
        ControlCase{"LineFeed", 10, 5, 40, 6, 1, 0}, ControlCase{"CarriageReturn", 13, 5, 40, 6, 1, 0},
        ControlCase{"Home", 11, 9, 40, 1, 1, 0}, ControlCase{"RightInTheRow", 28, 5, 5, 5, 6, 0},
        ControlCase{"RightFromColumn80", 28, 5, 80, 6, 1, 0},
        ControlCase{"RightFromColumn80OfRow24", 28, 24, 80, 24, 80, 0},
        ControlCase{"RightFromColumn80OfRow25", 28, 25, 80, 25, 80, 0}, ControlCase{"LeftInTheRow", 29, 5, 5, 5, 4, 0},
        ControlCase{"LeftFromColumn1", 29, 5, 1, 4, 80, 0}, ControlCase{"LeftFromColumn1OfRow1", 29, 1, 1, 1, 1, 0},
        ControlCase{"LeftFromColumn1OfRow25", 29, 25, 1, 25, 1, 0}, ControlCase{"Up", 30, 5, 7, 4, 7, 0},
        ControlCase{"UpOnRow1", 30, 1, 7, 1, 7, 0}, ControlCase{"UpOnRow25", 30, 25, 7, 25, 7, 0},
        ControlCase{"Down", 31, 5, 7, 6, 7, 0}, ControlCase{"DownOnRow24", 31, 24, 7, 24, 7, 0},
        ControlCase{"DownOnRow25", 31, 25, 7, 25, 7, 0}),
    CaseName<ControlCase>);

TEST_F(TextScreenTest, FormFeedClearsTheWindow) {
  FillRows();
  screen.SetColor(7, 1);
  At(9, 40);
  // Same effect as ClearScreen: rows 1 to 24 take the current colours, here 7 on 1 and so 17h, row
  // 25 is spared and the cursor goes to the top left.
  screen.WriteText("\x0C");
  EXPECT_EQ(sim.RowText(9), std::string(80, ' '));
  EXPECT_EQ(sim.AttributeAt(9, 40), 0x17);
  EXPECT_EQ(sim.RowText(25), std::string(80, 'Y'));
  EXPECT_EQ(Position(), std::make_pair(1, 1));
}

TEST_F(TextScreenTest, TabPastTheEndWrapsAndGoesToColumn9) {
  At(5, 80);
  // The "x" leaves the counter at 81, so the tab first wraps to row 6 and then runs from column 1
  // to the stop at 9. A tab that starts in column 80 itself stays on its row, at 81.
  screen.WriteText("x\t");
  EXPECT_EQ(Position(), std::make_pair(6, 9));
}

TEST_F(TextScreenTest, TabBlanksTakeTheCurrentColours) {
  screen.SetColor(14, 2);
  At(3, 1);
  screen.WriteText("\t");
  for (int column = 1; column <= 8; ++column) EXPECT_EQ(sim.AttributeAt(3, column), 0x2E) << column;
  // The stop itself is not written: blanks fill columns 1 to 8, and column 9 keeps its old
  // attribute.
  EXPECT_EQ(sim.AttributeAt(3, 9), 0x07);
}

TEST_F(TextScreenTest, PrintableLowCodesAreStoredAsGlyphs) {
  // 0-6, 8 and 14-27 are characters like any other.
  std::string codes;
  // Built character by character because the first code is 0, which would end a C string and leave
  // WriteText with nothing to write. The 14 glyphs bring the cursor to column 15.
  for (int code : {0, 1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 20, 26, 27}) codes.push_back(static_cast<char>(code));
  At(2, 1);
  screen.WriteText(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(sim.CharAt(2, static_cast<int>(i) + 1), static_cast<uint8_t>(codes[i])) << i;
  }
  EXPECT_EQ(Position(), std::make_pair(2, static_cast<int>(codes.size()) + 1));
  EXPECT_EQ(sim.beeps(), 0);
}

TEST_F(TextScreenTest, HighCodesAreStoredAsTheyAre) {
  At(1, 1);
  // Bytes above 7Fh are negative where char is signed, yet the cells must hold the plain byte
  // value, up to FFh.
  screen.WriteText("\xC9\xCD\xBB\x8A\x9C\xDB\xFF");
  EXPECT_EQ(sim.CharAt(1, 1), 0xC9);
  EXPECT_EQ(sim.CharAt(1, 5), 0x9C);
  EXPECT_EQ(sim.CharAt(1, 7), 0xFF);
}

TEST_F(TextScreenTest, EmptyTextChangesNothing) {
  At(10, 1);
  screen.WriteText(std::string(80, 'x'));
  // With the counter at 81 an empty write must not carry out the wrap that is due; only a real
  // character does.
  screen.WriteText("");
  EXPECT_EQ(Position(), std::make_pair(10, 81));
  EXPECT_EQ(Trimmed(sim, 11), "");
}

// ---- Redirected standard output ---------------------------------------------

class TextScreenRedirected : public ::testing::Test {
 protected:
  // Output is redirected before the screen starts, so start-up too runs in that state.
  // TakeSystemCursor comes before Start, which works from the position taken.
  TextScreenRedirected() {
    sim.SetStdoutRedirected(true);
    screen.TakeSystemCursor();
    screen.Start();
  }
  sim::SimPlatform sim;
  TextScreen screen{sim};
};

TEST_F(TextScreenRedirected, TextGoesToStdoutAsUtf8WithCrLfLineEnds) {
  const std::string before = Cells(sim);
  screen.WriteText("Potenza \x8A \x9C.");  // code page 437 è and £
  screen.NewLine();
  screen.WriteText("riga\ndue\r");
  // NewLine, a line feed and a carriage return each give a whole CR LF pair. Each code page
  // character becomes two UTF-8 bytes here: 8Ah is C3 A8 and 9Ch is C2 A3.
  EXPECT_EQ(sim.stdout_bytes(), "Potenza \xC3\xA8 \xC2\xA3.\r\nriga\r\ndue\r\n");
  // Compared without the cursor, so this test claims only that no cell changed, not where the
  // cursor stands.
  EXPECT_EQ(Cells(sim), before);
}

TEST_F(TextScreenRedirected, TeletypeKeepsItsLineBreaksAsBytes) {
  // Unlike WriteText, which turns a lone CR or LF into a pair, Teletype passes both bytes through,
  // so the pairs in the text are not doubled.
  screen.Teletype("\r\nCarta esaurita\r\n");
  EXPECT_EQ(sim.stdout_bytes(), "\r\nCarta esaurita\r\n");
}

TEST_F(TextScreenRedirected, OtherOperationsStillActOnTheScreen) {
  screen.SetColor(1, 3);
  screen.ClearScreen();
  screen.StoreScreenByte(0, 'A');
  EXPECT_EQ(sim.CharAt(1, 1), 'A');
  EXPECT_EQ(sim.AttributeAt(2, 1), 0x31);
  // Clearing the screen and storing a byte send nothing to the redirected output: the 'A' is found
  // only in the cell.
  EXPECT_EQ(sim.stdout_bytes(), "");
}

// ---- Start-up --------------------------------------------------------------

TEST_F(TextScreenTest, StartTakesTheSystemCursorAndBlanksRow25) {
  FillRows();
  // The simulated start position counts from 0 and the screen from 1, so (11, 6) is read back as
  // row 12, column 7.
  sim.SetStartCursor(11, 6);
  screen.TakeSystemCursor();
  screen.Start();
  EXPECT_EQ(Position(), std::make_pair(12, 7));
  EXPECT_EQ(sim.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim.RowText(24), std::string(80, 'X'));
}

TEST_F(TextScreenTest, StartOnRow25MovesToRow24AndScrollsTheWindow) {
  FillRows();
  // Row 24 counted from 0 is row 25. Start has to bring the cursor into the window, and scrolls it
  // by one row to give the cursor a blank row 24.
  sim.SetStartCursor(24, 0);
  screen.TakeSystemCursor();
  screen.Start();
  EXPECT_EQ(Position(), std::make_pair(24, 1));
  EXPECT_EQ(sim.RowText(1), std::string(80, 'B'));
  EXPECT_EQ(sim.RowText(23), std::string(80, 'X'));
  EXPECT_EQ(sim.RowText(24), std::string(80, ' '));
  // The old 'Y' text of row 25 is blanked in place; the scroll does not carry it up into row 24.
  EXPECT_EQ(sim.RowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Report text after a full row goes on at column 1 of the next row, keeping
// the colours of the cells it lands in; column 80 of the full row stays.
TEST_F(TextScreenTest, TeletypeAfterAFullRowStartsTheNextRow) {
  At(10, 1);
  screen.SetColor(14, 1);
  screen.WriteText(Letters(80));
  // The counter stands at 81 after the 80 letters, so the report text must make the wrap that is
  // due; otherwise 'A' would miss row 11.
  screen.Teletype("AB");
  EXPECT_EQ(screen.CharAt(10, 80), 'b');
  EXPECT_EQ(screen.CharAt(11, 1), 'A');
  EXPECT_EQ(screen.CharAt(11, 2), 'B');
  // The colours in force are 14 on 1, which WriteText would have stored as 1Eh; 07h shows that
  // only the character byte was written.
  EXPECT_EQ(screen.AttributeAt(11, 1), 0x07);
}

}  // namespace
}  // namespace tavo
