// Print items: the room test (and its 255-character limit), the comma's move
// to the next 14-column zone, semicolons and end of line, numbers with their
// trailing blank; on the screen and on a recording channel of any width.
#include "console/print_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

using Sep = ItemSeparator;

// A channel that records what it is asked to do and counts its column the
// way the printer does: characters since the last line end.
class RecordingChannel final : public OutputChannel {
 public:
  explicit RecordingChannel(int width, int column = 0) : width_(width), column_(column) {}
  int Column() override { return column_; }
  int Width() override { return width_; }
  // The column isn't wrapped at the width: 100 characters from column 0 leave it at 100. Each call
  // adds its own entry, even for an empty text, so an item sent in two pieces or a needless empty
  // send changes the log.
  void SendText(std::string_view text) override {
    log.push_back("T:" + std::string(text));
    column_ += static_cast<int>(text.size());
  }
  void EndLine() override {
    log.push_back("E");
    column_ = 0;
  }
  // Leaves the column alone; only EndLine sets it back to 0.
  void EndStatement() override { log.push_back("S"); }

  // The calls in the order they came. Tests compare the whole list, so an extra call or a swapped
  // order fails as well as a missing one.
  std::vector<std::string> log;

 private:
  int width_;
  int column_;
};

// The entry for one SendText call with n blanks. Blanks(0) would be "T:", which is not the same as
// no call at all; a case that expects silence needs an empty log.
std::string Blanks(int n) { return "T:" + std::string(static_cast<std::size_t>(n), ' '); }

// ---- The comma on a recording channel ------------------------------------

struct CommaCase {
  int width;
  int column;  // from 0
  std::vector<std::string> log;
  int column_after;
};

// Width and column make up the test's name, so a pair may occur only once within an instantiation:
// googletest wants unique names there.
std::string Name(const CommaCase& c) { return "Width" + NamePart(c.width) + "Column" + NamePart(c.column); }
void PrintTo(const CommaCase& c, std::ostream* out) { *out << Name(c); }

class PrintItemsComma : public ::testing::TestWithParam<CommaCase> {};

// From column c the next zone starts at (c / 14 + 1) * 14, and the comma goes there if that start
// plus 14 is no more than the width. On width 80, column 55 goes to 56, since 56 + 14 = 70 fits;
// column 56 would go to 70, but 84 is too much, so the line ends instead. Width 28 just allows the
// move from 0 to 14.
TEST_P(PrintItemsComma, MovesToTheNextZoneWhenAWholeZoneStillFits) {
  const CommaCase& c = GetParam();
  RecordingChannel channel(c.width, c.column);
  // With an empty text the item itself sends nothing, so whatever is in the log comes from the
  // comma.
  PrintItemOn(channel, std::string_view(""), Sep::Comma);
  EXPECT_EQ(channel.log, c.log);
  EXPECT_EQ(channel.Column(), c.column_after);
}

INSTANTIATE_TEST_SUITE_P(Width80, PrintItemsComma,
                         ::testing::Values(CommaCase{80, 0, {Blanks(14)}, 14}, CommaCase{80, 1, {Blanks(13)}, 14},
                                           CommaCase{80, 13, {Blanks(1)}, 14}, CommaCase{80, 14, {Blanks(14)}, 28},
                                           CommaCase{80, 27, {Blanks(1)}, 28}, CommaCase{80, 28, {Blanks(14)}, 42},
                                           CommaCase{80, 41, {Blanks(1)}, 42}, CommaCase{80, 42, {Blanks(14)}, 56},
                                           CommaCase{80, 55, {Blanks(1)}, 56}, CommaCase{80, 56, {"E"}, 0},
                                           CommaCase{80, 57, {"E"}, 0}, CommaCase{80, 70, {"E"}, 0},
                                           CommaCase{80, 79, {"E"}, 0}, CommaCase{80, 80, {"E"}, 0}),
                         CaseName<CommaCase>);

// The rule is "a whole zone after the move": on other widths the last zone differs.
INSTANTIATE_TEST_SUITE_P(OtherWidths, PrintItemsComma,
                         ::testing::Values(CommaCase{40, 0, {Blanks(14)}, 14}, CommaCase{40, 12, {Blanks(2)}, 14},
                                           CommaCase{40, 14, {"E"}, 0}, CommaCase{28, 0, {Blanks(14)}, 14},
                                           CommaCase{27, 0, {}, 0},  // no whole zone fits: nothing at column 0
                                           CommaCase{300, 200, {Blanks(10)}, 210}),
                         CaseName<CommaCase>);

// ---- The room test on a recording channel --------------------------------

struct RoomCase {
  const char* name;
  int width;
  int column;
  int length;
  // True if the item has to end the current line before its text is sent.
  bool end_line_first;
};

std::string Name(const RoomCase& c) { return c.name; }
void PrintTo(const RoomCase& c, std::ostream* out) { *out << Name(c); }

class PrintItemsRoom : public ::testing::TestWithParam<RoomCase> {};

// An item fits if column plus length is no more than the width and its length is at most 255. From
// column 10 on width 80, 70 characters fit and 71 don't; on width 300, 256 characters from column
// 10 would end at 266 and still start a new line. At column 0 no line end comes first, whatever
// the length, as it would only leave an empty line behind.
TEST_P(PrintItemsRoom, ItemThatDoesNotFitStartsANewLineUnlessTheLineIsEmpty) {
  const RoomCase& c = GetParam();
  RecordingChannel channel(c.width, c.column);
  const std::string text(static_cast<std::size_t>(c.length), 'x');
  // The semicolon adds no calls of its own, so the log holds just the room test's line end, if
  // there is one, and the text.
  PrintItemOn(channel, std::string_view(text), Sep::Semicolon);
  std::vector<std::string> expected;
  if (c.end_line_first) expected.push_back("E");
  expected.push_back("T:" + text);  // sent whole, never split by the item
  EXPECT_EQ(channel.log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintItemsRoom,
    ::testing::Values(
        RoomCase{"FitsExactly", 80, 10, 70, false}, RoomCase{"OneTooMany", 80, 10, 71, true},
        RoomCase{"EightyAtColumn0", 80, 0, 80, false}, RoomCase{"LongerThanALineAtColumn0", 80, 0, 100, false},
        RoomCase{"LongerThanALineAtColumn1", 80, 1, 100, true}, RoomCase{"EightyAtColumn1", 80, 1, 80, true},
        RoomCase{"TwentyAtColumn69", 80, 69, 20, true}, RoomCase{"ElevenAtColumn69", 80, 69, 11, false},
        RoomCase{"AnyAtColumn80", 80, 80, 1, true}, RoomCase{"FortySixAtColumn40", 80, 40, 46, true},
        RoomCase{"FortySixAtColumn10", 80, 10, 46, false},
        // Items above 255 characters never fit, however wide the line.
        RoomCase{"Exactly255OnAWideLine", 300, 10, 255, false}, RoomCase{"Above255OnAWideLine", 300, 10, 256, true},
        RoomCase{"Above255AtColumn0", 300, 0, 256, false}),
    CaseName<RoomCase>);

// The line is already full here, where even one character would start a new line, so a missing "E"
// shows that empty text skips the room test. The comma still ends the line, because the next zone
// would start at 84. End of line gives a single "E", not a second one for the item.
TEST(PrintItemsEmpty, EmptyTextNeverCausesAnEndLineAndSendsNothing) {
  for (const Sep separator : {Sep::Semicolon, Sep::Comma, Sep::EndOfLine}) {
    RecordingChannel channel(80, 80);
    PrintItemOn(channel, std::string_view(""), separator);
    std::vector<std::string> expected;
    if (separator == Sep::Comma) expected = {"E"};  // the comma's own line end at column 80
    if (separator == Sep::EndOfLine) expected = {"E", "S"};
    // The separator's number tells which pass of the loop failed.
    EXPECT_EQ(channel.log, expected) << static_cast<int>(separator);
  }
}

TEST(PrintItemsSeparators, EndOfLineEndsTheLineThenTheStatementAndSemicolonDoesNothing) {
  RecordingChannel channel(80);
  PrintItemOn(channel, std::string_view("ab"), Sep::Semicolon);
  PrintItemOn(channel, std::string_view("cd"), Sep::EndOfLine);
  EXPECT_EQ(channel.log, (std::vector<std::string>{"T:ab", "T:cd", "E", "S"}));
}

struct NumberCase {
  float value;
  int column;
  std::vector<std::string> log;
};

// Six significant digits at most, so the text fits easily in 24 characters. Two values that agree
// to six digits need different columns, or their names clash.
std::string Name(const NumberCase& c) {
  char value[24];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(c.value));
  return NamePart(value) + "AtColumn" + NamePart(c.column);
}
void PrintTo(const NumberCase& c, std::ostream* out) { *out << Name(c); }

class PrintItemsNumber : public ::testing::TestWithParam<NumberCase> {};

// A number that isn't negative has a blank in the place of the sign, and every number is followed
// by one. " 1506 " is therefore 6 characters: from column 74 it ends exactly at 80, from 75 it
// needs a new line. " 1.234568E+07 " is 14 characters, so its last fitting column is 66.
TEST_P(PrintItemsNumber, NumberIsItsTextAndOneBlankAndTheRoomTestCountsTheBlank) {
  const NumberCase& c = GetParam();
  RecordingChannel channel(80, c.column);
  PrintItemOn(channel, c.value, Sep::Semicolon);
  EXPECT_EQ(channel.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintItemsNumber,
                         ::testing::Values(NumberCase{125.5f, 42, {"T: 125.5 "}}, NumberCase{-5.0f, 0, {"T:-5 "}},
                                           NumberCase{0.0f, 0, {"T: 0 "}}, NumberCase{-0.5f, 0, {"T:-.5 "}},
                                           NumberCase{1506.0f, 74, {"T: 1506 "}},  // 6 characters, 6 left
                                           NumberCase{1506.0f, 75, {"E", "T: 1506 "}},
                                           NumberCase{12345678.0f, 66, {"T: 1.234568E+07 "}},
                                           NumberCase{12345678.0f, 67, {"E", "T: 1.234568E+07 "}}),
                         CaseName<NumberCase>);

// ---- On the screen ---------------------------------------------------------

class PrintItemsScreen : public ::testing::Test {
 protected:
  // The order of these three members matters: they are built from top to bottom, and the screen
  // needs the platform, the channel the screen.
  sim::SimPlatform sim;
  TextScreen screen{sim};
  ScreenChannel channel{screen};

  void Print(const PrintValue& item, Sep separator) { PrintItemOn(channel, item, separator); }
  // The column is the raw counter, from 1; it stands at 81 when a row has been filled and the next
  // one not yet begun.
  std::pair<int, int> Position() const { return {screen.row(), screen.column_counter()}; }
  // Rows and columns count from 1 and both ends are included. The characters are read from the
  // simulated display, not from TextScreen's own state.
  std::string Cells(int row, int first, int last) const {
    std::string text;
    for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(sim.CharAt(row, column)));
    return text;
  }
};

// Filling the row leaves the counter at 81, so the channel reports 80, equal to its width. The
// room test relies on this to see that a full row has no room left.
TEST_F(PrintItemsScreen, ScreenColumnIsTheCounterLessOneAndWidthIs80) {
  screen.MoveCursor(3, 25);
  EXPECT_EQ(channel.Column(), 24);
  EXPECT_EQ(channel.Width(), 80);
  screen.MoveCursor(3, 1);
  screen.WriteText(std::string(80, 'x'));
  EXPECT_EQ(channel.Column(), 80);
}

struct ScreenCommaCase {
  int column;        // screen column before the comma (81: past the end)
  int expected_row;  // the item starts on row 5
  int expected_column;
};

std::string Name(const ScreenCommaCase& c) { return "Column" + NamePart(c.column); }
void PrintTo(const ScreenCommaCase& c, std::ostream* out) { *out << Name(c); }

// PrintItemsScreen is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PrintItemsScreenComma : public PrintItemsScreen, public ::testing::WithParamInterface<ScreenCommaCase> {};

TEST_P(PrintItemsScreenComma, CommaWritesBlanksInTheCurrentColoursOrStartsANewLine) {
  const ScreenCommaCase& c = GetParam();
  // The position past the end is reached by filling the row with 80 characters.
  if (c.column == 81) {
    screen.MoveCursor(5, 1);
    screen.WriteText(std::string(80, 'x'));
  } else {
    screen.MoveCursor(5, c.column);
  }
  // Set after the row is filled, so that only what the comma writes can carry the new colours: 14
  // on 2 is attribute 0x2E.
  screen.SetColor(14, 2);
  Print(std::string_view(""), Sep::Comma);
  EXPECT_EQ(Position(), std::make_pair(c.expected_row, c.expected_column));
  if (c.expected_row == 5) {
    // Cells never written read as blanks too, so this check alone doesn't prove that the comma
    // wrote anything; the attributes below do.
    EXPECT_EQ(Cells(5, c.column, c.expected_column - 1),
              std::string(static_cast<std::size_t>(c.expected_column - c.column), ' '));
    for (int column = c.column; column < c.expected_column; ++column) {
      EXPECT_EQ(sim.AttributeAt(5, column), 0x2E) << column;
    }
  } else {
    // A new line and no blanks.
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(sim.AttributeAt(6, column), 0x07) << column;
    // From column 81 there are no cells left on row 5 to look at. ASSERT stops at the first wrong
    // cell instead of reporting up to 80 of them.
    if (c.column <= 80) {
      for (int column = c.column; column <= 80; ++column) ASSERT_EQ(sim.AttributeAt(5, column), 0x07) << column;
    }
  }
}

// These are the channel's columns plus one: screen column 56 is channel column 55, which moves to
// 56, screen column 57. Screen column 57 is the first from which no whole zone is left.
INSTANTIATE_TEST_SUITE_P(Zones, PrintItemsScreenComma,
                         ::testing::Values(ScreenCommaCase{1, 5, 15}, ScreenCommaCase{14, 5, 15},
                                           ScreenCommaCase{15, 5, 29}, ScreenCommaCase{28, 5, 29},
                                           ScreenCommaCase{29, 5, 43}, ScreenCommaCase{42, 5, 43},
                                           ScreenCommaCase{43, 5, 57}, ScreenCommaCase{56, 5, 57},
                                           ScreenCommaCase{57, 6, 1}, ScreenCommaCase{71, 6, 1},
                                           ScreenCommaCase{80, 6, 1}, ScreenCommaCase{81, 6, 1}),
                         CaseName<ScreenCommaCase>);

struct LabelCase {
  std::string_view label;
  int blanks;
};

std::string Name(const LabelCase& c) { return NamePart(c.label); }
void PrintTo(const LabelCase& c, std::ostream* out) { *out << Name(c); }

class PrintItemsScreenLabel : public PrintItemsScreen, public ::testing::WithParamInterface<LabelCase> {};

// Zones count from the start of the row, not from the label. "Watt: " fills columns 25 to 30, so
// 12 blanks fill 31 to 42; the longer "Kilowattora: " ends at 37 and needs only 5.
TEST_P(PrintItemsScreenLabel, LabelFromColumn25AndCommaPutTheNextItemInColumn43) {
  const LabelCase& c = GetParam();
  screen.MoveCursor(15, 25);
  Print(c.label, Sep::Comma);
  // The first column after the label.
  const int end = 25 + static_cast<int>(c.label.size());
  EXPECT_EQ(Cells(15, 25, end - 1), std::string(c.label));
  EXPECT_EQ(Cells(15, end, 42), std::string(static_cast<std::size_t>(c.blanks), ' '));
  EXPECT_EQ(Position(), std::make_pair(15, 43));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintItemsScreenLabel,
                         ::testing::Values(LabelCase{"Watt: ", 12}, LabelCase{"Kilowattora: ", 5},
                                           LabelCase{"Ore: ", 13}),
                         CaseName<LabelCase>);

// The seven cells are the sign's blank, "125.5" and the trailing blank, all in 11 on 0, attribute
// 0x0B. Column 50 keeps 0x07: ending the line doesn't colour the rest of the row.
TEST_F(PrintItemsScreen, NumberWithEndOfLineWritesSevenCellsWithTheTrailingBlankInTheCurrentColours) {
  screen.MoveCursor(15, 43);
  screen.SetColor(11, 0);
  Print(125.5f, Sep::EndOfLine);
  EXPECT_EQ(Cells(15, 43, 49), " 125.5 ");
  for (int column = 43; column <= 49; ++column) EXPECT_EQ(sim.AttributeAt(15, column), 0x0B) << column;
  EXPECT_EQ(sim.AttributeAt(15, 50), 0x07);
  EXPECT_EQ(Position(), std::make_pair(16, 1));
}

// After 80 characters the cursor is still on the same row, at counter 81, and the line end makes
// the one move down. If the full row had moved it already, an empty row would lie between the two
// texts.
TEST_F(PrintItemsScreen, EightyCharactersWithEndOfLineAdvanceExactlyOneRow) {
  screen.MoveCursor(7, 1);
  // The temporary string lives until the end of this statement, so the view stays valid throughout
  // the call.
  Print(std::string_view(std::string(80, 'a')), Sep::EndOfLine);
  Print(std::string_view(std::string(80, 'b')), Sep::EndOfLine);
  EXPECT_EQ(Cells(7, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(Cells(8, 1, 80), std::string(80, 'b'));
  EXPECT_EQ(Position(), std::make_pair(9, 1));
}

// At counter 81 the channel's column is 80: "bc" would end at 82 and goes to row 8, while the
// empty text leaves the position as it was.
TEST_F(PrintItemsScreen, AfterColumn80AnyNonEmptyItemStartsTheNextRowButAnEmptyOneDoesNot) {
  screen.MoveCursor(7, 1);
  Print(std::string_view(std::string(80, 'a')), Sep::Semicolon);
  Print(std::string_view(""), Sep::Semicolon);
  EXPECT_EQ(Position(), std::make_pair(7, 81));
  Print(std::string_view("bc"), Sep::Semicolon);
  EXPECT_EQ(Cells(8, 1, 3), "bc ");
  EXPECT_EQ(Position(), std::make_pair(8, 3));
}

// Column 70 is channel column 69, and 69 + 20 = 89 is over 80. The text isn't split: the 11 cells
// left on row 4 stay blank.
TEST_F(PrintItemsScreen, TextThatDoesNotFitTheRestOfTheRowStartsOnANewLine) {
  screen.MoveCursor(4, 70);
  Print(std::string_view("abcdefghijklmnopqrst"), Sep::Semicolon);
  EXPECT_EQ(Cells(4, 70, 80), std::string(11, ' '));
  EXPECT_EQ(Cells(5, 1, 20), "abcdefghijklmnopqrst");
  EXPECT_EQ(Position(), std::make_pair(5, 21));
}

// The item goes out in one piece and the wrap after column 80 happens on the screen. A line end
// before it would have put the first characters on row 5 instead of row 4.
TEST_F(PrintItemsScreen, TextLongerThanARowAtColumn1WrapsWithoutAnEndLineBefore) {
  screen.MoveCursor(4, 1);
  std::string text(80, 'a');
  text += std::string(20, 'b');
  Print(std::string_view(text), Sep::Semicolon);
  EXPECT_EQ(Cells(4, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(Cells(5, 1, 21), std::string(20, 'b') + " ");
  EXPECT_EQ(Position(), std::make_pair(5, 21));
}

// Empty text skips the room test but not the separator, so the cursor goes down exactly one row
// from the middle of a line.
TEST_F(PrintItemsScreen, EmptyTextWithEndOfLineEndsTheLine) {
  screen.MoveCursor(9, 30);
  Print(std::string_view(""), Sep::EndOfLine);
  EXPECT_EQ(Position(), std::make_pair(10, 1));
}

}  // namespace
}  // namespace tavo
