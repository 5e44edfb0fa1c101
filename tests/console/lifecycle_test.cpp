// Start-up and the endings: the report of an untrapped error as it lands on
// the screen (teletype at the cursor, the cells keeping their colours), the
// closing key prompt and when it is left out, the NO87 notice, the sound
// queue failure, the silent normal end, the interruption and the low-level
// fatal errors.
#include "console/lifecycle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/runtime_error.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

constexpr Key kAnyKey{'x', 0x2D};

// On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an empty
// string. Checks for an empty row rely on this.
std::string Trimmed(const sim::SimPlatform& sim, int row) {
  std::string text = sim.RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// ---- The report line ---------------------------------------------------------

struct ReportCase {
  const char* name;
  uint16_t number;
  // The line, then the segment and offset printed after all'indirizzo: {80, 0x1F3A, 0x0304} comes
  // out as "riga 80" and "1F3A:0304".
  Place place;
  const char* text;
};

std::string Name(const ReportCase& c) { return c.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ReportCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << Name(c); }

class LifecycleReportText : public ::testing::TestWithParam<ReportCase> {};

// ReportText is called without a Console, so these cases check the wording and the hexadecimal
// format alone. What reaches the screen is checked by the whole runs further down.
TEST_P(LifecycleReportText, MessageThenLineModuleAndAddress) {
  EXPECT_EQ(Lifecycle::ReportText(GetParam().number, GetParam().place), GetParam().text);
}

// The expected strings are compared byte for byte, including the five blanks after TAVO. Numbers 1
// and 255 have no message of their own and must still give a complete line, with the fallback text
// in front.
INSTANTIATE_TEST_SUITE_P(
    Cases, LifecycleReportText,
    ::testing::Values(
        ReportCase{"OverflowInTheCostScreen",
                   6,
                   {80, 0x1F3A, 0x0304},
                   "Overflow nel riga 80 del modulo TAVO     all'indirizzo 1F3A:0304"},
        ReportCase{"PrinterErrorInThePanel",
                   24,
                   {99, 0x1F3A, 0x0D08},
                   "Timeout di periferica nel riga 99 del modulo TAVO     all'indirizzo 1F3A:0D08"},
        ReportCase{"OverflowInTheFailureDialog",
                   6,
                   {101, 0x1F3A, 0x0900},
                   "Overflow nel riga 101 del modulo TAVO     all'indirizzo 1F3A:0900"},
        ReportCase{"UpperCaseHexWithLeadingZeros",
                   6,
                   {19, 0xABCD, 0x00EF},
                   "Overflow nel riga 19 del modulo TAVO     all'indirizzo ABCD:00EF"},
        ReportCase{"NumberWithoutAText",
                   1,
                   {10, 0x1F3A, 0x0004},
                   "Errore non visualizzabile nel riga 10 del modulo TAVO     all'indirizzo 1F3A:0004"},
        ReportCase{"Number255",
                   255,
                   {10, 0x1F3A, 0x0004},
                   "Errore non visualizzabile nel riga 10 del modulo TAVO     all'indirizzo 1F3A:0004"},
        ReportCase{"DeviceUnavailable",
                   68,
                   {101, 0x1F3A, 0x0710},
                   "Periferica non disponibile nel riga 101 del modulo TAVO     all'indirizzo 1F3A:0710"}),
    CaseName<ReportCase>);

// The texts of the numbered errors stand in the message table; these are the
// numbers it has no text for.
struct MessageCase {
  uint16_t number;
  const char* text;
};

std::string Name(const MessageCase& c) { return "Error" + NamePart(c.number); }
void PrintTo(const MessageCase& c, std::ostream* out) { *out << Name(c); }

class LifecycleErrorText : public ::testing::TestWithParam<MessageCase> {};

// ErrorText is asked directly here, while the report cases above reach the same fallback through
// ReportText.
TEST_P(LifecycleErrorText, NumbersWithoutATextHaveTheFallback) {
  EXPECT_EQ(ErrorText(GetParam().number), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Fallback, LifecycleErrorText,
                         ::testing::Values(MessageCase{1, "Errore non visualizzabile"},
                                           MessageCase{2, "Errore non visualizzabile"},
                                           MessageCase{255, "Errore non visualizzabile"}),
                         CaseName<MessageCase>);

// ---- Whole runs --------------------------------------------------------------

class LifecycleRun : public ::testing::Test {
 protected:
  // Runs statements until the program ends; the exit code, or nullopt when
  // the statements finished without ending it.
  template <typename Statements>
  std::optional<int> Run(Statements statements) {
    // Two nested blocks are needed because an exception thrown inside a catch handler is not seen
    // by the handlers beside it. The inner block turns a RuntimeError into a call of Trap; when
    // Trap ends the program, the simulator's Exited leaves that handler and only the outer block
    // can catch it.
    try {
      try {
        statements();
      } catch (const RuntimeError& error) {
        // With a handler armed, Trap returns its label instead of ending the program. That label
        // is dropped here, so a test that needs it has to call Trap itself.
        con.Trap(error);
      }
    } catch (const sim::Exited& exited) {
      return exited.code;
    }
    // Reaching this point means the program is still alive. An empty optional never equals a
    // number, so a test expecting an exit code fails instead of mistaking this for code 0.
    return std::nullopt;
  }

  // A screen drawn in 11 on 4, with text on row 5 and the cursor after it;
  // the colours in force are then 10 on 0.
  void DrawScreen() {
    // The colours must be set before the clear, which gives every cell the attribute 0x4B:
    // background 4 in the high half, foreground 11 in the low half.
    con.SetColor(11, 4);
    con.ClearScreen();
    con.MoveCursor(5, 10);
    con.Print({{std::string_view("abc"), ItemSeparator::Semicolon}});
    // Changing the colours last leaves the drawn cells alone. Cells kept from the drawing (0x4B)
    // can then be told from cells blanked at the end in the colours in force (0x0A).
    con.SetColor(10, 0);
  }

  // The simulator must be declared before the console: members are built in this order and
  // destroyed in reverse, so con is constructed on a finished sim and is gone before it.
  sim::SimPlatform sim;
  Console con{sim};
};

struct UntrappedCase {
  int line;
  uint16_t label;
  uint16_t number;
  const char* message;
};

std::string Name(const UntrappedCase& c) { return "Error" + NamePart(c.number) + "AtLine" + NamePart(c.line); }
void PrintTo(const UntrappedCase& c, std::ostream* out) { *out << Name(c); }

// The parameter comes in through WithParamInterface because LifecycleRun is already a Test.
// TestWithParam would add a second Test base and make its members ambiguous.
class LifecycleUntrapped : public LifecycleRun, public ::testing::WithParamInterface<UntrappedCase> {};

TEST_P(LifecycleUntrapped, ReportLineEmptyLinePromptAndAfterAKeyExitStatusIsTheNumber) {
  const UntrappedCase& c = GetParam();
  con.StartUp();
  DrawScreen();
  // The key is set 30 ticks ahead because keys that arrive before the prompt is read are thrown
  // away. A key due at once would leave the run waiting.
  sim.AddKey(sim.now_tick() + 30, kAnyKey);
  const auto code = Run([&] {
    // EnterLabel sets the place that the report names, so it has to come before the throw.
    con.EnterLabel(c.line, LabelId{c.label});
    // Column 13 is just behind "abc", which fills columns 10 to 12. The report therefore has to
    // break the line first and lands on row 6.
    con.MoveCursor(5, 13);
    throw RuntimeError{c.number};
  });
  EXPECT_EQ(code, c.number);
  const std::string report = Trimmed(sim, 6);
  const std::string head =
      std::string(c.message) + " nel riga " + std::to_string(c.line) + " del modulo TAVO     all'indirizzo ";
  EXPECT_EQ(report.substr(0, head.size()), head);
  // The address: two groups of four upper-case hexadecimal digits.
  const std::string address = report.substr(head.size());
  // The assertion stops the test before the indexing below: four digits, a colon and four digits
  // make 9 characters.
  ASSERT_EQ(address.size(), 9u) << address;
  EXPECT_EQ(address[4], ':');
  // Index 4 is left out because it holds the colon. Lower-case digits fail, since only A to F are
  // accepted beside 0 to 9.
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u}) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(address[i])) || (address[i] >= 'A' && address[i] <= 'F'))
        << address;
  }
  EXPECT_EQ(Trimmed(sim, 5), std::string(9, ' ') + "abc");  // the report starts on a new line
  EXPECT_EQ(Trimmed(sim, 7), "");
  EXPECT_EQ(Trimmed(sim, 8), "Premere un tasto per tornare al sistema");
  EXPECT_EQ(Trimmed(sim, 9), "");
  // The report and the prompt stand in light grey on black; the cells they
  // do not write keep 11 on 4.
  EXPECT_EQ(sim.AttributeAt(6, 1), 0x07);
  EXPECT_EQ(sim.AttributeAt(6, static_cast<int>(report.size())), 0x07);
  // The first cell behind the report still has 0x4B, which shows that the rest of the row is
  // neither blanked nor recoloured.
  EXPECT_EQ(sim.AttributeAt(6, static_cast<int>(report.size()) + 1), 0x4B);
  EXPECT_EQ(sim.AttributeAt(7, 1), 0x4B);
  EXPECT_EQ(sim.AttributeAt(8, 1), 0x07);
  // The prompt is 39 characters long, so column 39 is its last cell and column 40 the first one
  // left untouched.
  EXPECT_EQ(sim.AttributeAt(8, 39), 0x07);
  EXPECT_EQ(sim.AttributeAt(8, 40), 0x4B);
  // The end blanks row 25 in the colours in force.
  EXPECT_EQ(sim.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim.AttributeAt(25, 1), 0x0A);
  EXPECT_EQ(sim.AttributeAt(25, 80), 0x0A);
  EXPECT_EQ(sim.stdout_bytes(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, LifecycleUntrapped,
                         ::testing::Values(UntrappedCase{80, 3, 6, "Overflow"}, UntrappedCase{99, 13, 6, "Overflow"},
                                           UntrappedCase{101, 7, 6, "Overflow"},
                                           UntrappedCase{101, 7, 27, "Carta esaurita"},
                                           UntrappedCase{66, 5, 70, "Permesso negato"}),
                         CaseName<UntrappedCase>);

TEST_F(LifecycleRun, ErrorInTheErrorHandlerNamesTheHandlersLine) {
  con.StartUp();
  // Arming has to come before the first error; otherwise Trap would end the program instead of
  // returning a label.
  con.ArmErrorHandler(LabelId{9});
  sim.AddKey(30, kAnyKey);
  LabelId label{};
  // The first error is caught by hand rather than through Run, because the label returned by Trap
  // is needed for the check below.
  try {
    con.EnterLabel(101, LabelId{7});
    RaiseError(Error::kDeviceTimeout);
  } catch (const RuntimeError& error) {
    label = con.Trap(error);
  }
  ASSERT_EQ(label, LabelId{9});
  // Label 9 is now running as the handler. An error raised in it is not sent back to the same
  // handler but treated as untrapped, so this run ends with an exit code.
  const auto code = Run([&] {
    con.EnterLabel(101, LabelId{9});
    con.MoveCursor(3, 1);
    RaiseError(Error::kOverflow);
  });
  EXPECT_EQ(code, 6);
  // The cursor stood at column 1 of row 3 and the report is still on row 4: the line break comes
  // first even when the row has nothing on it.
  EXPECT_EQ(Trimmed(sim, 4).substr(0, 22), "Overflow nel riga 101 ");
}

TEST_F(LifecycleRun, LongReportContinuesOnTheNextRow) {
  con.StartUp();
  sim.AddKey(30, kAnyKey);
  con.MoveCursor(10, 1);
  Run([&] {
    con.EnterLabel(101, LabelId{7});
    RaiseError(Error::kDeviceIoError);
  });
  // The place is read after the run has ended and still holds where the error arose, so the
  // expected text can be built from it without spelling out an address.
  const std::string text = Lifecycle::ReportText(57, con.place());
  // This guards the test itself: with a text of 80 characters or fewer nothing would wrap, and the
  // checks below would prove nothing.
  ASSERT_GT(text.size(), 80u);
  EXPECT_EQ(sim.RowText(11), text.substr(0, 80));
  EXPECT_EQ(Trimmed(sim, 12), text.substr(80));
  // The wrapped report takes rows 11 and 12, so the empty row moves to 13 and the prompt to 14.
  EXPECT_EQ(Trimmed(sim, 14), "Premere un tasto per tornare al sistema");
}

TEST_F(LifecycleRun, ReportOnTheLastRowScrollsTheWholeScreen) {
  con.StartUp();
  sim.AddKey(30, kAnyKey);
  con.MoveCursor(25, 1);
  con.Print({{std::string_view("fondo"), ItemSeparator::Semicolon}});
  Run([&] {
    con.EnterLabel(80, LabelId{3});
    RaiseError(Error::kOverflow);
  });
  // Line break, report, line break, line break, prompt, line break: the
  // bottom rows hold the report, an empty row, the prompt and an empty row.
  EXPECT_EQ(Trimmed(sim, 21).substr(0, 5), "fondo");
  EXPECT_EQ(Trimmed(sim, 22).substr(0, 12), "Overflow nel");
  EXPECT_EQ(Trimmed(sim, 23), "");
  EXPECT_EQ(Trimmed(sim, 24), "Premere un tasto per tornare al sistema");
  EXPECT_EQ(Trimmed(sim, 25), "");
}

TEST_F(LifecycleRun, KeysTypedBeforeThePromptAreDroppedAndTheNextOneEndsIt) {
  con.StartUp();
  sim.AddKey(1, kAnyKey);  // during the pause before the prompt is read
  sim.AddKey(60, kAnyKey);
  EXPECT_EQ(Run([&] {
              con.EnterLabel(80, LabelId{3});
              RaiseError(Error::kOverflow);
            }),
            6);
  // The clock stands at the second key's tick: the key at tick 1 did not end the prompt, and the
  // wait lasted no longer than needed.
  EXPECT_EQ(sim.now_tick(), 60u);
}

TEST_F(LifecycleRun, RedirectedStdoutTakesTheReportAndNoPromptIsShown) {
  sim.SetStdoutRedirected(true);
  con.StartUp();
  const auto code = Run([&] {
    con.EnterLabel(80, LabelId{3});
    RaiseError(Error::kOverflow);
  });
  EXPECT_EQ(code, 6);  // no key needed
  // The line break before the report is sent to the file too, but only one follows it. The empty
  // row and the prompt belong to the screen form.
  EXPECT_EQ(sim.stdout_bytes(), "\r\nOverflow nel riga 80 del modulo TAVO     all'indirizzo 1F3A:0300\r\n");
  EXPECT_EQ(Trimmed(sim, 2), "");
}

TEST_F(LifecycleRun, RedirectedStdinShowsTheReportWithoutThePrompt) {
  sim.SetStdin("");
  con.StartUp();
  const auto code = Run([&] {
    con.EnterLabel(80, LabelId{3});
    RaiseError(Error::kOverflow);
  });
  EXPECT_EQ(code, 6);
  EXPECT_EQ(Trimmed(sim, 2).substr(0, 12), "Overflow nel");
  // Row 4 is where the prompt would stand: the report is on row 2 and row 3 is left empty.
  EXPECT_EQ(Trimmed(sim, 4), "");
  EXPECT_EQ(sim.stdout_bytes(), "");
}

// ---- Start-up ----------------------------------------------------------------

TEST_F(LifecycleRun, No87ValueIsWrittenWithALineBreakAndTheCursorFollowsIt) {
  // The start cursor counts from 0, while CursorRow, CursorColumn and RowText count from 1, so (4,
  // 0) is row 5, column 1.
  sim.SetStartCursor(4, 0);
  sim.SetEnvironment("NO87", "ciao");
  con.StartUp();
  EXPECT_EQ(Trimmed(sim, 5), "ciao");
  EXPECT_EQ(con.CursorRow(), 6);
  EXPECT_EQ(con.CursorColumn(), 1);
  con.Print({{std::string_view("dopo"), ItemSeparator::EndOfLine}});
  EXPECT_EQ(Trimmed(sim, 5), "ciao");
  EXPECT_EQ(Trimmed(sim, 6), "dopo");
}

TEST_F(LifecycleRun, No87ValueOnTheLastRowsLeavesTheCursorInTheTextWindow) {
  for (const int start_row : {23, 24}) {  // rows 24 and 25
    // Each start row needs a fresh machine and console, since the start cursor and the variable
    // have to be in place before StartUp.
    sim::SimPlatform machine;
    machine.SetStartCursor(start_row, 0);
    machine.SetEnvironment("NO87", "ciao");
    Console console(machine);
    console.StartUp();
    // Both start rows end alike: the text has moved up to row 23, the cursor is on row 24, and row
    // 25 stays free.
    EXPECT_EQ(Trimmed(machine, 23), "ciao") << start_row;
    EXPECT_EQ(console.CursorRow(), 24) << start_row;
    EXPECT_EQ(Trimmed(machine, 25), "") << start_row;
  }
}

TEST_F(LifecycleRun, No87ValueGoesToARedirectedStdout) {
  sim.SetStdoutRedirected(true);
  sim.SetEnvironment("NO87", "  ciao");
  con.StartUp();
  // The two leading blanks of the value are dropped before it is written.
  EXPECT_EQ(sim.stdout_bytes(), "ciao\r\n");
}

TEST_F(LifecycleRun, No87WithOnlyBlanksOrNothingWritesNothing) {
  for (const char* value : {"   ", ""}) {
    sim::SimPlatform quiet;
    quiet.SetEnvironment("NO87", value);
    quiet.SetStartCursor(2, 5);
    Console console(quiet);
    console.StartUp();
    EXPECT_EQ(Trimmed(quiet, 3), "") << '"' << value << '"';
    // The cursor is still at its start position, (2, 5) counted from 0, so not even a line break
    // was written.
    EXPECT_EQ(console.CursorRow(), 3);
    EXPECT_EQ(console.CursorColumn(), 6);
  }
}

TEST_F(LifecycleRun, StartUpShowsNothingAndBlanksOnlyRow25) {
  sim.Video().Store(0, 'Q');
  // Each cell takes two bytes, character then attribute, so a row of 80 is 160 bytes and offset 24
  // * 160 is the first cell of row 25.
  sim.Video().Store(24 * 160, 'Z');
  sim.SetStartCursor(9, 3);
  con.StartUp();
  EXPECT_EQ(sim.CharAt(1, 1), 'Q');
  EXPECT_EQ(sim.CharAt(25, 1), ' ');
  EXPECT_EQ(sim.AttributeAt(25, 1), 0x07);
  EXPECT_EQ(con.CursorRow(), 10);
  EXPECT_EQ(con.CursorColumn(), 4);
  EXPECT_EQ(sim.stdout_bytes(), "");
}

TEST_F(LifecycleRun, NoSoundQueueIsError7ReportedAsUntrapped) {
  sim.FailSoundQueue();
  sim.AddKey(30, kAnyKey);
  // StartUp itself runs inside Run because the error arises during start-up, before any label has
  // been entered. The report and the prompt have to work that early.
  const auto code = Run([&] { con.StartUp(); });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(Trimmed(sim, 2).substr(0, 16), "Memoria esaurita");
  EXPECT_EQ(Trimmed(sim, 4), "Premere un tasto per tornare al sistema");
}

// ---- The other endings -------------------------------------------------------

TEST_F(LifecycleRun, EndProgramWritesNothingAndBlanksRow25InTheColoursInForce) {
  con.StartUp();
  con.MoveCursor(25, 1);
  con.Print({{std::string_view("etichette"), ItemSeparator::Semicolon}});
  con.MoveCursor(3, 1);
  con.Print({{std::string_view("ultima schermata"), ItemSeparator::Semicolon}});
  // These colours are set after all the printing, so the 0x4A found on row 25 can only come from
  // the blanking at the end: background 4, foreground 10.
  con.SetColor(10, 4);
  con.MoveCursor(24, 1);
  const auto code = Run([&] { con.EndProgram(); });  // no key scripted: none is waited for
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Trimmed(sim, 3), "ultima schermata");
  EXPECT_EQ(sim.RowText(25), std::string(80, ' '));
  EXPECT_EQ(sim.AttributeAt(25, 40), 0x4A);
  EXPECT_EQ(Trimmed(sim, 24), "");
  // The simulator counts from 0, so row 24, column 1 reads as 23 and 0. Blanking row 25 must not
  // move the cursor.
  EXPECT_EQ(sim.cursor_row(), 23);  // where the last statement put it
  EXPECT_EQ(sim.cursor_column(), 0);
  EXPECT_EQ(sim.stdout_bytes(), "");
}

TEST_F(LifecycleRun, InterruptionIsWrittenAtTheCursorThenThePromptOnTheNextLine) {
  con.StartUp();
  con.MoveCursor(12, 30);
  con.Print({{std::string_view("12"), ItemSeparator::Semicolon}});
  sim.AddKey(30, kAnyKey);
  const auto code = Run([&] { con.lifecycle().InterruptProgram(); });
  EXPECT_EQ(code, 130);
  // "12" fills columns 30 and 31 and the notice follows in column 32. Unlike an error report, it
  // does not begin with a line break.
  EXPECT_EQ(Trimmed(sim, 12), std::string(29, ' ') + "12*Interruzione*");
  // The prompt is on the very next row, without the empty row that separates it from an error
  // report.
  EXPECT_EQ(Trimmed(sim, 13), "Premere un tasto per tornare al sistema");
  EXPECT_EQ(Trimmed(sim, 14), "");
}

TEST_F(LifecycleRun, InterruptionWithRedirectedStdinAsksForNoKey) {
  sim.SetStdin("");
  con.StartUp();
  EXPECT_EQ(Run([&] { con.lifecycle().InterruptProgram(); }), 130);
  EXPECT_EQ(Trimmed(sim, 1), "*Interruzione*");
  EXPECT_EQ(Trimmed(sim, 2), "");
}

struct FatalCase {
  uint16_t code;
  const char* first_line;
  const char* second_line;
};

// The run-time code the first line ends in, as "R6000".
std::string Name(const FatalCase& c) {
  // The text after the last blank becomes the test name, so "errore durante l'esecuzione R6000"
  // gives R6000. A first line must end in a code made of letters and digits, as GoogleTest names
  // allow nothing else but underscores.
  const std::string first(c.first_line);
  return first.substr(first.rfind(' ') + 1);
}
void PrintTo(const FatalCase& c, std::ostream* out) { *out << Name(c); }

class LifecycleFatal : public LifecycleRun, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(LifecycleFatal, TextOnTwoLinesAndExitCode255WithoutAPrompt) {
  const FatalCase& c = GetParam();
  con.StartUp();
  con.MoveCursor(7, 20);
  // The "x" leaves the cursor in the middle of row 7, so the message has to break the line and
  // begins on row 8.
  con.Print({{std::string_view("x"), ItemSeparator::Semicolon}});
  EXPECT_EQ(Run([&] { con.lifecycle().FatalError(c.code); }), 255);  // no key scripted
  EXPECT_EQ(Trimmed(sim, 8), c.first_line);
  EXPECT_EQ(Trimmed(sim, 9), c.second_line);
  EXPECT_EQ(Trimmed(sim, 10), "");
}

INSTANTIATE_TEST_SUITE_P(Codes, LifecycleFatal,
                         ::testing::Values(FatalCase{kStackOverflow, "errore durante l'esecuzione R6000",
                                                     "- overflow dello stack"},
                                           FatalCase{kNoFloatingPoint, "errore durante l'esecuzione R6002",
                                                     "- virgola mobile non caricata"}),
                         CaseName<FatalCase>);

TEST_F(LifecycleRun, FatalErrorWithRedirectedStdoutGoesToStdout) {
  sim.SetStdoutRedirected(true);
  con.StartUp();
  EXPECT_EQ(Run([&] { con.lifecycle().FatalError(kStackOverflow); }), 255);
  // The redirected form has the same line break in front as on the screen, and both lines of the
  // message end in one.
  EXPECT_EQ(sim.stdout_bytes(), "\r\nerrore durante l'esecuzione R6000\r\n- overflow dello stack\r\n");
}

}  // namespace
}  // namespace tavo
