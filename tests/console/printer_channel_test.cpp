// The printer channel: its column with control codes, CR always followed by
// LF, the automatic line end at 80, the column kept only after a successful
// write, the device opened once (and tried again after a failed opening),
// the selection ending when an error is raised, and echo to printer.
#include "console/printer.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/console.h"
#include "console/runtime_error.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

using Sep = ItemSeparator;
using namespace std::string_literals;

// The simulated platform is declared before the channel because members are constructed in
// declaration order and the channel is built on it. Tests read the bytes that reached the device
// from `sim` and the column from `printer`, so a byte sent without being counted, or the reverse,
// shows up.
class PrinterChannelTest : public ::testing::Test {
 protected:
  sim::SimPlatform sim;
  PrinterChannel printer{sim};

  // Goes through PrintItemOn, which adds the layout rules for items and separators. Tests of the
  // raw byte and column handling call SendText directly instead.
  void Print(const PrintValue& item, Sep separator) { PrintItemOn(printer, item, separator); }
};

// ---- Column and bytes ------------------------------------------------------

struct ColumnCase {
  const char* name;
  std::string text;
  std::string bytes;
  // The column is counted from 0, so it equals the number of printable characters since the last
  // line end, less any backspaces.
  int column;
};

std::string Name(const ColumnCase& c) { return c.name; }
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure message instead of a dump of the struct's bytes.
void PrintTo(const ColumnCase& c, std::ostream* out) { *out << Name(c); }

class PrinterChannelColumn : public PrinterChannelTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(PrinterChannelColumn, CountsPrintableCharactersAndFollowsEachCarriageReturnWithALineFeed) {
  const ColumnCase& c = GetParam();
  printer.SendText(c.text);
  EXPECT_EQ(sim.printed(), c.bytes);
  EXPECT_EQ(printer.Column(), c.column);
}

// A lone line feed leaves the column alone, so "ab\nc" ends at 3, while "ab\rc" restarts and ends
// at 1. Backspace takes one off but stops at 0. The `s` suffix keeps the zero byte inside "a\0b",
// which would otherwise end the text after "a". The form feed and the "a" are separate literals
// because a hex escape would swallow the "a" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterChannelColumn,
    ::testing::Values(ColumnCase{"Plain", "abc", "abc", 3},
                      ColumnCase{"HighCodesCountOneEach", "\xC9\xCD\x8A\x9C\xDB", "\xC9\xCD\x8A\x9C\xDB", 5},
                      ColumnCase{"CarriageReturn", "abc\r", "abc\r\n", 0},
                      ColumnCase{"CarriageReturnInside", "ab\rc", "ab\r\nc", 1},
                      ColumnCase{"LineFeedAlone", "ab\nc", "ab\nc", 3}, ColumnCase{"Backspace", "abc\b", "abc\b", 2},
                      ColumnCase{"BackspaceAtColumn0", "\b", "\b", 0}, ColumnCase{"TabIsAControl", "ab\t", "ab\t", 2},
                      ColumnCase{"EscapeAndFormFeed",
                                 "\x1b\x0c"
                                 "a",
                                 "\x1b\x0c"
                                 "a",
                                 1},
                      ColumnCase{"NullCode", "a\0b"s, "a\0b"s, 2}, ColumnCase{"Empty", "", "", 0}),
    CaseName<ColumnCase>);

// The carriage return already brings its own line feed. If EndLine sent a line feed as well, the
// output would end in "\r\n\n".
TEST_F(PrinterChannelTest, EndLineIsCarriageReturnAndLineFeedOnce) {
  printer.SendText("abc");
  printer.EndLine();
  EXPECT_EQ(sim.printed(), "abc\r\n");
  EXPECT_EQ(printer.Column(), 0);
  EXPECT_EQ(printer.Width(), 80);
}

// The 80th character ends the line by itself and sets the column to 0. The separator then sends
// its own line end from there, which gives the second "\r\n" and an empty line on paper.
TEST_F(PrinterChannelTest, EightiethPrintableCharacterEndsTheLineAndEndOfLineThenGivesAnEmptyLine) {
  const std::string text(80, 'x');
  Print(std::string_view(text), Sep::EndOfLine);
  EXPECT_EQ(sim.printed(), text + "\r\n\r\n");
  EXPECT_EQ(printer.Column(), 0);
}

// An item longer than the whole line starts where it is when the column is already 0, so no "\r\n"
// comes first. The break falls after 80 characters and "y" is left at column 1.
TEST_F(PrinterChannelTest, EightyOneCharactersAtColumn0BreakAfter80) {
  const std::string text = std::string(80, 'x') + "y";
  Print(std::string_view(text), Sep::Semicolon);
  EXPECT_EQ(sim.printed(), std::string(80, 'x') + "\r\ny");
  EXPECT_EQ(printer.Column(), 1);
}

// After 79 characters and two escapes, 81 bytes have gone out but the column is still 79. The "y"
// is the 80th counted character, so the line end follows it. A count of bytes would break the line
// too early.
TEST_F(PrinterChannelTest, ControlCodesDoNotTriggerTheAutomaticLineEnd) {
  printer.SendText(std::string(79, 'x'));
  printer.SendText("\x1b\x1b");
  EXPECT_EQ(printer.Column(), 79);
  printer.SendText("y");
  EXPECT_EQ(sim.printed(), std::string(79, 'x') +
                               "\x1b\x1b"
                               "y\r\n");
  EXPECT_EQ(printer.Column(), 0);
}

// One item printed from a chosen starting column, with the bytes and the column it must produce.
struct ItemCase {
  const char* name;
  int column;  // set by a run of 'a' first
  int length;  // a text of 'b'
  Sep separator;
  std::string after;  // the bytes after the leading run
  int column_after;
};

std::string Name(const ItemCase& c) { return c.name; }
void PrintTo(const ItemCase& c, std::ostream* out) { *out << Name(c); }

class PrinterChannelItems : public PrinterChannelTest, public ::testing::WithParamInterface<ItemCase> {};

// The leading run is cut off by its length, which works because the columns used stay below 80 and
// the run therefore adds no line end of its own. The temporary text of 'b' lives until the Print
// call is finished, so the view of it stays valid.
TEST_P(PrinterChannelItems, ItemsAndSeparatorsUseTheChannelsColumnAndWidth80) {
  const ItemCase& c = GetParam();
  printer.SendText(std::string(static_cast<std::size_t>(c.column), 'a'));
  Print(std::string_view(std::string(static_cast<std::size_t>(c.length), 'b')), c.separator);
  EXPECT_EQ(sim.printed().substr(static_cast<std::size_t>(c.column)), c.after);
  EXPECT_EQ(printer.Column(), c.column_after);
}

// An item that does not fit moves to a new line first: 40 + 46 = 86 exceeds 80, while 10 + 46 = 56
// fits. A comma fills up to the next multiple of 14, so 20 goes to 28 with 8 blanks and 55 goes to
// 56 with one. At 56 there is no further zone to move to, and the comma ends the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterChannelItems,
    ::testing::Values(ItemCase{"FortySixAtColumn40StartsANewLine", 40, 46, Sep::Semicolon,
                               "\r\n" + std::string(46, 'b'), 46},
                      ItemCase{"FortySixAtColumn10FollowsOn", 10, 46, Sep::Semicolon, std::string(46, 'b'), 56},
                      ItemCase{"LabelOf20AndComma", 0, 20, Sep::Comma, std::string(20, 'b') + std::string(8, ' '), 28},
                      ItemCase{"CommaAtColumn56EndsTheLine", 50, 6, Sep::Comma, std::string(6, 'b') + "\r\n", 0},
                      ItemCase{"CommaAtColumn55MovesToZone56", 50, 5, Sep::Comma, std::string(5, 'b') + " ", 56},
                      ItemCase{"EndOfLine", 5, 3, Sep::EndOfLine, "bbb\r\n", 0}),
    CaseName<ItemCase>);

// ---- Failures --------------------------------------------------------------

struct FailCase {
  const char* name;
  std::string first;  // sent before, successfully
  std::string text;   // sent when the write of byte `fail_at` (counted over the run) fails
  std::size_t fail_at;
  std::string printed;
  // The column expected after the failure, which can lag behind the bytes already printed.
  int column;
};

std::string Name(const FailCase& c) { return c.name; }
void PrintTo(const FailCase& c, std::ostream* out) { *out << Name(c); }

class PrinterChannelFailure : public PrinterChannelTest, public ::testing::WithParamInterface<FailCase> {};

// The first text is sent before the failure is armed, yet its bytes count towards `fail_at`,
// because the index runs from the first byte printed in the test.
TEST_P(PrinterChannelFailure, ColumnIsStoredOnlyAfterEveryWriteOfACharacterSucceeded) {
  const FailCase& c = GetParam();
  printer.SendText(c.first);
  sim.FailPrinterByte(c.fail_at, Error::kDeviceTimeout);
  EXPECT_EQ(ErrorOf([&] { printer.SendText(c.text); }), 24);
  EXPECT_EQ(sim.printed(), c.printed);
  EXPECT_EQ(printer.Column(), c.column);
}

// With "abcde" as bytes 0 to 4, the carriage return is byte 5 and its line feed byte 6. Failing
// byte 6 leaves the return printed but the column at 5. After 79 characters, "y" is byte 79 and
// the automatic line end is bytes 80 and 81. A failure in either keeps the column at 79 although
// "y" is on paper, since that character's writes were not all done.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterChannelFailure,
    ::testing::Values(FailCase{"InTheMiddle", "", "abcdef", 3, "abc", 3}, FailCase{"FirstByte", "", "abc", 0, "", 0},
                      FailCase{"LineFeedAfterCarriageReturn", "abcde", "\r", 6, "abcde\r", 5},
                      FailCase{"AutomaticLineEnd", std::string(79, 'x'), "y", 80, std::string(79, 'x') + "y", 79},
                      FailCase{"AutomaticLineFeed", std::string(79, 'x'), "y", 81, std::string(79, 'x') + "y\r", 79}),
    CaseName<FailCase>);

// Bytes 0 to 9 succeed, so the column is 10 when the error is raised, and the line end of the
// failed statement is not sent. The failed write neither closes the device nor causes a second
// opening.
TEST_F(PrinterChannelTest, AfterAFailureTheNextPrintingGoesOnFromTheColumnReached) {
  sim.FailPrinterByte(10, Error::kOutOfPaper);
  EXPECT_EQ(ErrorOf([&] { Print(std::string_view(std::string(30, 'a')), Sep::EndOfLine); }), 27);
  EXPECT_EQ(printer.Column(), 10);
  // 46 characters still fit after column 10: same printed line.
  Print(std::string_view(std::string(46, 'b')), Sep::Semicolon);
  EXPECT_EQ(sim.printed(), std::string(10, 'a') + std::string(46, 'b'));
  EXPECT_TRUE(printer.is_open());
  EXPECT_EQ(sim.printer_opens(), 1);
}

// The column reached is 40, and 40 + 46 = 86 does not fit, so a line end comes first. Together
// with the test before, this shows that the fit is judged from the column kept after the failure.
TEST_F(PrinterChannelTest, AfterAFailureAtColumn40ALongLineStartsANewOne) {
  sim.FailPrinterByte(40, Error::kDeviceFault);
  EXPECT_EQ(ErrorOf([&] { Print(std::string_view(std::string(60, 'a')), Sep::EndOfLine); }), 25);
  Print(std::string_view(std::string(46, 'b')), Sep::Semicolon);
  EXPECT_EQ(sim.printed(), std::string(40, 'a') + "\r\n" + std::string(46, 'b'));
}

// Constructing the channel must not touch the device. Both statements share one opening, and the
// device stays open between them until Close is called.
TEST_F(PrinterChannelTest, DeviceIsOpenedByTheFirstByteAndKeptOpen) {
  EXPECT_FALSE(printer.is_open());
  EXPECT_EQ(sim.printer_opens(), 0);
  Print(std::string_view("uno"), Sep::EndOfLine);
  Print(std::string_view("due"), Sep::EndOfLine);
  EXPECT_EQ(sim.printer_opens(), 1);
  EXPECT_FALSE(sim.printer_closed());
  printer.Close();
  EXPECT_TRUE(sim.printer_closed());
  EXPECT_EQ(sim.printed(), "uno\r\ndue\r\n");
}

TEST_F(PrinterChannelTest, EmptyTextOpensNothing) {
  printer.SendText("");
  EXPECT_FALSE(printer.is_open());
}

// An opening failure stays in force until it is reset with kNone, so both the text and the bare
// line end raise 68. The successful opening is the one counted at the end, which shows that the
// failed attempts are not included.
TEST_F(PrinterChannelTest, FailedOpeningSendsNothingAndIsTriedAgainByTheNextCharacter) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  EXPECT_EQ(ErrorOf([&] { Print(std::string_view("abc"), Sep::EndOfLine); }), 68);
  EXPECT_EQ(ErrorOf([&] { printer.EndLine(); }), 68);
  EXPECT_FALSE(printer.is_open());
  EXPECT_EQ(sim.printed(), "");
  EXPECT_EQ(printer.Column(), 0);
  sim.FailPrinterOpen(Error::kNone);
  Print(std::string_view("abc"), Sep::EndOfLine);
  EXPECT_TRUE(printer.is_open());
  EXPECT_EQ(sim.printer_opens(), 1);
  EXPECT_EQ(sim.printed(), "abc\r\n");
}

// ---- Through the console: selection and echo -------------------------------

class PrinterChannelConsole : public ::testing::Test {
 protected:
  // Start-up runs before each test body, so the tests begin with a console that is ready for
  // statements.
  PrinterChannelConsole() { con.StartUp(); }

  // Ctrl+PrtSc, then the statement boundary that takes it.
  void ToggleEcho() {
    // The key is due one tick after the present, which lets the helper be called several times in
    // a test. The `s` suffix on the expected text is needed because it begins with a zero byte.
    // The echo state changes at the event check that follows the poll.
    sim.AddKey(sim.now_tick() + 1, kCtrlPrtScKey);
    EXPECT_EQ(con.PollKey(), "\0\x72"s);  // the key reaches polling as well
    con.events().Check();
  }

  sim::SimPlatform sim;
  Console con{sim};
};

// "Potenza:" takes 8 columns, the comma adds 6 blanks up to 14, and the number takes 6 more with
// its leading and trailing blank. With the line end that makes 22 bytes, and the size must still
// be 22 after the screen statement. The screen text lands on row 5, so printing did not move the
// screen cursor.
TEST_F(PrinterChannelConsole, PrinterStatementSelectsTheChannelUntilItsEndOfLine) {
  con.MoveCursor(5, 1);
  con.PrintToPrinter({{std::string_view("Potenza:"), Sep::Comma}, {2000.0f, Sep::EndOfLine}});
  EXPECT_EQ(sim.printed(), "Potenza:" + std::string(6, ' ') + " 2000 \r\n");
  EXPECT_FALSE(con.printer().selected());
  con.Print({{std::string_view("schermo"), Sep::EndOfLine}});
  EXPECT_EQ(sim.RowText(5).substr(0, 7), "schermo");
  EXPECT_EQ(sim.printed().size(), 22u);
}

// Two bytes are printed before the third fails. Throwing leaves the printer selected, and Trap is
// what ends the selection, so it has to run before a handler draws on the screen.
TEST_F(PrinterChannelConsole, TrappedErrorEndsTheSelectionBeforeTheHandlerDraws) {
  constexpr LabelId kHandler{9};
  con.ArmErrorHandler(kHandler);
  sim.FailPrinterByte(2, Error::kOutOfPaper);
  // Starts out different from the handler's label, so the comparison below also fails if no error
  // was raised at all.
  LabelId label{};
  try {
    con.PrintToPrinter({{std::string_view("abcdef"), Sep::EndOfLine}});
  } catch (const RuntimeError& error) {
    EXPECT_TRUE(con.printer().selected());  // still selected until the error is taken
    label = con.Trap(error);
  }
  EXPECT_EQ(label, kHandler);
  EXPECT_FALSE(con.printer().selected());
  con.MoveCursor(12, 1);
  con.Print({{std::string_view("Stampante"), Sep::EndOfLine}});
  EXPECT_EQ(sim.RowText(12).substr(0, 9), "Stampante");
  EXPECT_EQ(sim.printed(), "ab");
  // The channel stays open and keeps its column for the next printing.
  EXPECT_EQ(con.printer().Column(), 2);
  EXPECT_EQ(sim.printer_opens(), 1);
}

// With no handler armed, Trap reports the error and leaves by throwing sim::Exited. The 101 in the
// message is the number given to EnterLabel. The report must reach the screen even though the
// printer was selected when the error was raised.
TEST_F(PrinterChannelConsole, UntrappedPrinterErrorIsReportedOnTheScreenNotThePrinter) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  con.EnterLabel(101, LabelId{7});
  sim.AddKey(100, Key{'x', 0x2D});
  try {
    con.PrintToPrinter({{std::string_view("abc"), Sep::EndOfLine}});
    FAIL() << "the printer statement went through";
  } catch (const RuntimeError& error) {
    EXPECT_THROW(con.Trap(error), sim::Exited);
  }
  EXPECT_EQ(sim.RowText(2).substr(0, 39), "Periferica non disponibile nel riga 101");
  EXPECT_EQ(sim.printed(), "");
}

// The empty last item adds no characters, just the line end after "abc". Ending the program closes
// the device without sending a form feed or a further line end.
TEST_F(PrinterChannelConsole, EndOfTheRunClosesAnOpenedDeviceAndSendsNothingMore) {
  con.PrintToPrinter({{std::string_view("abc"), Sep::Semicolon}, {std::string_view(""), Sep::EndOfLine}});
  EXPECT_THROW(con.EndProgram(), sim::Exited);
  EXPECT_TRUE(sim.printer_closed());
  EXPECT_EQ(sim.printed(), "abc\r\n");
}

// The printer works from its own column, so the text starts at 0 on paper although it stands at
// column 30 on the screen; no 29 blanks are sent to line it up. After the second toggle the
// printed bytes must stay as they were.
TEST_F(PrinterChannelConsole, EchoCopiesScreenTextAndItsLineEndToThePrinter) {
  ToggleEcho();
  EXPECT_TRUE(con.events().echo_on());
  con.MoveCursor(21, 30);
  con.Print({{std::string_view("Scelta errata"), Sep::EndOfLine}});
  EXPECT_EQ(sim.printed(), "Scelta errata\r\n");
  EXPECT_EQ(sim.RowText(21).substr(29, 13), "Scelta errata");
  ToggleEcho();
  EXPECT_FALSE(con.events().echo_on());
  con.Print({{std::string_view("fuori"), Sep::EndOfLine}});
  EXPECT_EQ(sim.printed(), "Scelta errata\r\n");
}

// Of these statements, the Print alone produces printer output. Its line end on row 24 scrolls "x"
// up to row 23, and that scroll adds nothing beyond the one "\r\n".
TEST_F(PrinterChannelConsole, EchoLeavesOutDirectStoresClearingAndScrolling) {
  ToggleEcho();
  con.StoreScreenByte(0, 'A');
  con.ClearScreen();
  con.MoveCursor(24, 1);
  con.Print({{std::string_view("x"), Sep::EndOfLine}});  // scrolls the window
  EXPECT_EQ(sim.printed(), "x\r\n");
  EXPECT_EQ(sim.RowText(23).substr(0, 1), "x");
}

// The semicolon keeps the statement from adding a line end, so the single "\r\n" in the output can
// come from nowhere but the printer's own break.
TEST_F(PrinterChannelConsole, EchoLeavesOutTheWrapOfAFullRow) {
  ToggleEcho();
  con.MoveCursor(3, 1);
  const std::string text = std::string(80, 'x') + "y";
  con.Print({{std::string_view(text), Sep::Semicolon}});
  // The printer breaks its own line after 80; the screen's wrap adds nothing.
  EXPECT_EQ(sim.printed(), std::string(80, 'x') + "\r\ny");
  EXPECT_EQ(con.printer().Column(), 1);
}

// The comma is echoed as the 12 blanks it writes on the screen, from column 3 up to column 15. The
// escape code passes through as a byte.
TEST_F(PrinterChannelConsole, EchoedZoneBlanksAndControlCodesReachThePrinterUnchanged) {
  ToggleEcho();
  con.MoveCursor(3, 1);
  con.Print({{std::string_view("ab"), Sep::Comma}, {std::string_view("c\x1b"), Sep::EndOfLine}});
  EXPECT_EQ(sim.printed(), "ab" + std::string(12, ' ') + "c\x1b\r\n");
}

// Echo leaves the printer at column 3, and 3 + 78 = 81 is one too many, so the statement starts a
// new line. Had echo not moved the column, the 78 characters would have followed "abc" directly.
TEST_F(PrinterChannelConsole, EchoedCharactersMoveTheColumnThatThePrinterStatementStartsFrom) {
  ToggleEcho();
  con.MoveCursor(3, 1);
  con.Print({{std::string_view("abc"), Sep::Semicolon}});
  EXPECT_EQ(con.printer().Column(), 3);
  con.PrintToPrinter({{std::string_view(std::string(78, 'z')), Sep::EndOfLine}});
  EXPECT_EQ(sim.printed(), "abc\r\n" + std::string(78, 'z') + "\r\n");
}

// Each character is stored in its cell before it is echoed. The "c" is therefore visible on the
// screen though its byte failed, and "d" reaches neither. The optional stays empty if nothing is
// thrown, which makes the comparison with 24 fail.
TEST_F(PrinterChannelConsole, EchoFailureIsRaisedFromTheScreenStatementAfterTheCellWasWritten) {
  ToggleEcho();
  sim.FailPrinterByte(2, Error::kDeviceTimeout);
  con.MoveCursor(6, 1);
  std::optional<uint16_t> error;
  try {
    con.Print({{std::string_view("abcd"), Sep::EndOfLine}});
  } catch (const RuntimeError& e) {
    error = e.number;
  }
  EXPECT_EQ(error, 24);
  EXPECT_EQ(sim.RowText(6).substr(0, 4), "abc ");
  EXPECT_EQ(sim.printed(), "ab");
}

}  // namespace
}  // namespace tavo
