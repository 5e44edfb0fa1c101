// The built program, run as a user runs it: in a pseudo-terminal read by a
// real terminal emulator, with keys typed on the master, its standard input
// or output redirected, and the printer a second pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/author.h"
#include "pc/monotonic_clock.h"
#include "support/binary_support.h"
#include "support/case_name.h"
#include "support/pty_harness.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using pty::Session;
using pty::SpawnOptions;
using namespace std::chrono_literals;
using namespace binary;

// The local date and time as the program shows them, taken before and after
// a run so that a minute or a day that turns meanwhile is still accepted.
struct Clock {
  // Kept beside the texts so that ShownMinuteFits can work out the minute one second later, which
  // the formatted texts alone would not allow.
  std::time_t seconds;
  std::string day_month_year;  // DD-MM-YYYY, the home screen's status line
  std::string month_day_year;  // MM-DD-YYYY, the date text as written
  std::string hours_minutes;   // HH:MM
};

// All three texts come from one broken-down time, so they describe the same instant; formatting
// each from its own clock reading could split them across a minute or a midnight.
Clock ClockAt(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  // The longest text has 10 characters plus the closing null, so 16 bytes hold it for any
  // four-digit year.
  char text[3][16];
  std::strftime(text[0], sizeof text[0], "%d-%m-%Y", &local);
  std::strftime(text[1], sizeof text[1], "%m-%d-%Y", &local);
  std::strftime(text[2], sizeof text[2], "%H:%M", &local);
  return Clock{seconds, text[0], text[1], text[2]};
}

Clock Now() { return ClockAt(std::time(nullptr)); }

// Whether the HH:MM the program showed can be a minute between the two
// readings. The program rounds the time of day to the nearest second, so from
// hh:mm:59.5 on it already shows the next minute, and just before midnight
// that minute is 24:00 of the day that ends.
bool ShownMinuteFits(const std::string& shown, const Clock& before, const Clock& after) {
  // One second past the later reading covers the rounding: with after at 10:14:59 this gives
  // 10:15, the minute the program may already show; with after at 10:14:30 it gives 10:14 again
  // and adds nothing.
  const std::string next = ClockAt(after.seconds + 1).hours_minutes;
  // 24:00 is accepted just when the following second lies in minute 00:00, for example with after
  // at 23:59:59 or at 00:00:10. At any other time of day a shown 24:00 fails.
  return shown == before.hours_minutes || shown == after.hours_minutes || shown == next ||
         (next == "00:00" && shown == "24:00");
}

// The lines of a byte stream that ends its lines with CR LF; false when a
// CR or an LF stands alone anywhere.
bool SplitCrLf(const std::string& bytes, std::vector<std::string>& lines) {
  // Cleared first, so the result does not depend on what the caller's vector held. When the
  // function returns false, the vector keeps the lines found before the lone character.
  lines.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      // The bounds test has to come first: a CR as the very last byte has no partner to look at,
      // and it counts as standing alone.
      if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return false;
      lines.push_back(bytes.substr(start, i - start));
      start = i + 2;
      // Steps over the LF of the pair; the loop's own step then lands on start. For "ab\r\ncd" the
      // CR is at 2, so start becomes 4 while i goes to 3 and then to 4. Without this step the LF
      // would be taken for a lone one.
      ++i;
    } else if (bytes[i] == '\n') {
      // An LF that belongs to a pair was skipped together with its CR, so one seen here has no CR
      // before it.
      return false;
    }
  }
  // Text after the last CR LF still becomes a line, and a stream that ends with CR LF gets no
  // empty line at its end. The result therefore does not tell whether the last line was closed;
  // the tests that care compare the last two bytes themselves.
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return true;
}

// ---------------------------------------------------------------------------
// Home screen and menu

TEST(BinaryHomeScreen, DrawsHomeScreenThenMenu) {
  // Read before the program starts, and again once its screen is seen, so that the moment at which
  // the program reads its own clock lies between the two.
  const Clock before = Now();
  Session s;
  ASSERT_TRUE(s.Start()) << s.error();
  ASSERT_TRUE(s.WaitFor([&] { return HomeScreenShown(s); })) << s.ScreenDump();
  const Clock after = Now();

  // The pieces fill the row exactly: 38 blanks, 4 letters, 34 blanks and 4 characters make 80
  // columns, so a title shifted by one column fails.
  EXPECT_EQ(s.Text(2, 1, 80), Blanks(38) + "TAVO" + Blanks(34) + "v3.0");
  EXPECT_EQ(s.Text(1, 1, 80), Repeat(80, "─"));
  EXPECT_EQ(s.Text(3, 1, 80), Repeat(80, "─"));
  // "Data: " takes 6 columns and the date 10, hence 16 columns.
  const std::string date = s.Text(23, 1, 16);
  EXPECT_TRUE(date == "Data: " + before.day_month_year || date == "Data: " + after.day_month_year) << date;
  // "Ora: " takes 5 columns and HH:MM another 5. The label is compared exactly, while the minute
  // goes through ShownMinuteFits because it may turn during the run.
  const std::string time = s.Text(23, 68, 10);
  EXPECT_EQ(time.substr(0, 5), "Ora: ");
  EXPECT_TRUE(ShownMinuteFits(time.substr(5), before, after)) << time;
  // The label takes 15 of the 39 columns and leaves 24 for the address, so a change in the length
  // of author_web_url needs a new width here.
  EXPECT_EQ(s.Text(22, 22, 39), "Sito Internet: " + std::string(author::author_web_url));
  EXPECT_EQ(s.Text(23, 21, 19), "Quarvenzio Sandorio");
  EXPECT_EQ(s.Text(9, 26, 30), "┌────────────────────────────┐");
  EXPECT_EQ(s.Text(14, 26, 30), "└────────────────────────────┘");

  struct Colour {
    int row, column, foreground, background;
  };
  // One cell stands for each coloured area, chosen where a known character is: row 2, column 39 is
  // the T after the 38 blanks, row 23, column 1 the D of the date label, and row 23, column 68 the
  // O of the time label.
  for (const Colour c : {Colour{2, 39, 11, 1}, Colour{1, 1, 0, 1}, Colour{5, 1, 0, 1}, Colour{10, 29, 10, 0},
                         Colour{23, 1, 0, 2}, Colour{23, 21, 10, 4}, Colour{23, 68, 0, 2}, Colour{22, 22, 0, 1}}) {
    const pty::CellLook cell = s.Cell(c.row, c.column);
    EXPECT_EQ(cell.foreground, c.foreground) << "row " << c.row << ", column " << c.column;
    EXPECT_EQ(cell.background, c.background) << "row " << c.row << ", column " << c.column;
  }
  // The date text ends in column 16, so column 17 is the first cell after it.
  EXPECT_EQ(s.Cell(23, 17).foreground, 4) << "red blocks after the date";
  EXPECT_FALSE(s.CursorVisible());

  // The menu covers the credit box; the frame around it stays.
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  EXPECT_EQ(s.Text(4, 1, 80), Repeat(80, "█"));
  EXPECT_EQ(s.Text(6, 26, 28), "┌──────────────────────────┐");
  EXPECT_EQ(s.Text(9, 26, 28), "│  1. AVVIO                │");
  EXPECT_EQ(s.Text(15, 26, 28), "│  4. USCITA               │");
  EXPECT_EQ(s.Text(16, 26, 28), "└──────────────────────────┘");
  // The credit box had its top edge on row 9 and its first line of text on row 10. The menu starts
  // on row 6, so its blank row 10 must have replaced that text.
  EXPECT_EQ(s.RowText(10).find("Questo"), std::string::npos);
  // The frame stands in column 26 and five blanks follow it, so column 32 holds the M of the
  // menu's title.
  EXPECT_EQ(s.Cell(7, 32).foreground, 1);
  EXPECT_EQ(s.Cell(7, 32).background, 3);
  EXPECT_EQ(s.Text(2, 39, 4), "TAVO");
  EXPECT_EQ(s.Text(23, 1, 6), "Data: ");
  EXPECT_FALSE(s.CursorVisible());

  s.Send(kEsc);
  ExpectCleanExit(s);
}

struct NoticeCase {
  const char* name;
  std::string_view key;
  std::string_view notice;
  // The first column of the notice on row 18. It goes with the length of the text: 18 characters
  // start in column 30, 13 characters in column 33.
  int column;
};
std::string Name(const NoticeCase& c) { return c.name; }
// GoogleTest finds PrintTo through the type's namespace and uses it in failure messages; without
// it the parameter would be printed as raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* out) { *out << Name(c); }

class BinaryMenuNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(BinaryMenuNotice, BeepsShowsNoticeThenMenuAgain) {
  const NoticeCase& c = GetParam();
  Session s;
  // A fatal failure inside a helper returns from that helper alone. The macro ends the test as
  // well, so that no keys are sent to a program that did not reach its menu.
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  // The count is taken before the key, and the check below asks for growth, so beeps from the
  // start-up do not matter.
  const int bells = s.bells();
  s.Send(c.key);
  ASSERT_TRUE(s.WaitForTextAt(18, c.column, c.notice)) << s.ScreenDump();
  EXPECT_GT(s.bells(), bells);
  EXPECT_EQ(s.Cell(18, c.column).foreground, 1);
  EXPECT_EQ(s.Cell(18, c.column).background, 3);
  // After its second the menu is drawn again, and the notice has gone.
  ASSERT_TRUE(s.WaitFor([&] { return s.RowText(18).find(c.notice) == std::string::npos; })) << s.ScreenDump();
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  // Row 18 lies below the menu's bottom edge on row 16, so the blocks that the notice covered must
  // be back here for the full 77 columns.
  EXPECT_EQ(s.Text(18, 1, 77), Repeat(77, "█"));
  s.Send(kEsc);
  ExpectCleanExit(s);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryMenuNotice,
                         testing::Values(NoticeCase{"OptionTwo", "2", "Opzione non attiva", 30},
                                         NoticeCase{"Five", "5", "Scelta errata", 33},
                                         NoticeCase{"Letter", "a", "Scelta errata", 33},
                                         NoticeCase{"Enter", "\r", "Scelta errata", 33}),
                         CaseName<NoticeCase>);

// ---------------------------------------------------------------------------
// Endings: the exit code, and the terminal handed back as it was found.

struct EndingCase {
  const char* name;
  std::string_view key;  // typed at the menu, or
  // Read when key is empty; the cases that type a key leave it at 0.
  int signal_number;     // sent to the program when no key
};
std::string Name(const EndingCase& c) { return c.name; }
void PrintTo(const EndingCase& c, std::ostream* out) { *out << Name(c); }

class BinaryEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(BinaryEnding, RestoresTerminalModesAndCursor) {
  const EndingCase& c = GetParam();
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
  // The program runs the terminal raw and with the cursor hidden.
  const termios during = s.ModesNow();
  // With ISIG off, a typed Ctrl+C reaches the program as a plain byte and raises no signal. That
  // is why the Sigint case sends the signal to the process instead of typing the key.
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u) << pty::DescribeModes(during);
  // Gives the comparison at the end its meaning: had the modes not changed while the program ran,
  // finding them equal afterwards would prove nothing.
  EXPECT_FALSE(pty::SameModes(during, s.ModesBefore()));
  EXPECT_FALSE(s.CursorVisible());

  if (!c.key.empty()) {
    s.Send(c.key);
  } else {
    s.Signal(c.signal_number);
  }
  // The result is empty when the program has not ended in time, so it has to be tested before it
  // is dereferenced.
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  if (!c.key.empty()) {
    EXPECT_TRUE(status->exited && status->code == 0) << pty::Describe(*status);
    // The menu stays, the cursor stands at row 24, column 1 and row 25 is blank.
    EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
    EXPECT_EQ(s.CursorRow(), 24);
    EXPECT_EQ(s.CursorColumn(), 1);
    EXPECT_EQ(s.RowText(25), Blanks(80));
  } else {
    // Ending by the signal itself is fine; a clean exit would be too.
    EXPECT_TRUE((status->exited && status->code == 0) || status->signal == c.signal_number) << pty::Describe(*status);
  }
  // Checked for both kinds of ending: also a program ended by a signal has to give back the
  // terminal's modes and the cursor.
  const termios after = s.ModesNow();
  EXPECT_TRUE(pty::SameModes(after, s.ModesBefore()))
      << "before: " << pty::DescribeModes(s.ModesBefore()) << "\nafter:  " << pty::DescribeModes(after);
  EXPECT_TRUE(s.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryEnding,
                         testing::Values(EndingCase{"Esc", kEsc, 0}, EndingCase{"Four", "4", 0},
                                         EndingCase{"Sigterm", "", SIGTERM}, EndingCase{"Sighup", "", SIGHUP},
                                         EndingCase{"Sigint", "", SIGINT}),
                         CaseName<EndingCase>);

// ---------------------------------------------------------------------------
// Line ends: each reaches the terminal as one CR LF, whether the program runs
// the terminal raw (keys from it) or leaves its modes alone (keys from a
// file), where the terminal's driver adds a CR to each LF.

struct LineEndCase {
  const char* name;
  bool keys_from_file;
};
std::string Name(const LineEndCase& c) { return c.name; }
void PrintTo(const LineEndCase& c, std::ostream* out) { *out << Name(c); }

class BinaryLineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(BinaryLineEnds, ReachTheTerminalOnce) {
  SpawnOptions options;
  // The "4" in the file chooses the menu's exit, so the program ends by itself and this branch
  // sends no keys.
  if (GetParam().keys_from_file) options.stdin_bytes = "4";
  Session s(options);
  if (GetParam().keys_from_file) {
    ASSERT_TRUE(s.Start()) << s.error();
    ASSERT_TRUE(s.WaitExit().has_value()) << "still running\n" << s.ScreenDump();
  } else {
    ASSERT_NO_FATAL_FAILURE(StartToMenu(s));
    // Going through the cost screen and back to the menu puts more kinds of screen into the byte
    // stream than the menu alone would.
    ASSERT_NO_FATAL_FAILURE(Calculate(s, "2000", "3"));
    s.Send("2");
    ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
    s.Send(kEsc);
    ExpectCleanExit(s);
  }
  EXPECT_TRUE(MenuShown(s)) << s.ScreenDump();
  const std::string& bytes = s.TerminalBytes();
  // Guards the next check, which would also pass on a stream without any line ends.
  EXPECT_GT(CountOf(bytes, "\r\n"), 0u) << "the frames move to the next row's start";
  // CR CR LF is what appears when the program writes CR LF itself while the terminal's driver
  // still adds its own CR to the LF.
  EXPECT_EQ(CountOf(bytes, "\r\r\n"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryLineEnds,
                         testing::Values(LineEndCase{"KeysFromTheTerminal", false}, LineEndCase{"KeysFromAFile", true}),
                         CaseName<LineEndCase>);

// ---------------------------------------------------------------------------
// Cost calculation

struct CostCase {
  const char* name;
  // Typed as the answers to the two questions, so they are texts and may hold a sign or a decimal
  // point.
  std::string_view watts, hours;
  // From column 43: sign position, digits, one blank. The cost's sign
  // position is covered by "£." (columns 42-43).
  std::string_view watt_shown, hours_shown, kwh_shown, cost_digits;
};
std::string Name(const CostCase& c) { return c.name; }
void PrintTo(const CostCase& c, std::ostream* out) { *out << Name(c); }

class BinaryCostScreen : public testing::TestWithParam<CostCase> {};

TEST_P(BinaryCostScreen, ShowsResultsFromColumn43) {
  const CostCase& c = GetParam();
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Calculate(s, c.watts, c.hours));

  const auto shown = [&](int row, std::string_view text) {
    // One column more than the text, so that the blank after the number is compared too and a
    // digit left over behind it is noticed. Using the byte count as a column count works for ASCII
    // alone.
    return s.Text(row, 43, static_cast<int>(text.size()) + 1);  // every text here is ASCII
  };
  EXPECT_EQ(s.Text(15, 25, 6), "Watt: ");
  EXPECT_EQ(s.Text(16, 25, 7), "Tempo: ");
  EXPECT_EQ(s.Text(17, 25, 13), "Kilowattora: ");
  EXPECT_EQ(shown(15, c.watt_shown), std::string(c.watt_shown) + " ") << s.ScreenDump();
  EXPECT_EQ(shown(16, c.hours_shown), std::string(c.hours_shown) + " ") << s.ScreenDump();
  EXPECT_EQ(shown(17, c.kwh_shown), std::string(c.kwh_shown) + " ") << s.ScreenDump();
  // Three extra columns: two for "£." and one for the closing blank. The pound sign is two bytes
  // in UTF-8 but one column, so the width is not taken from the byte size of the whole text. For
  // "1506" it is 7 columns, 42 to 48.
  EXPECT_EQ(s.Text(18, 42, static_cast<int>(c.cost_digits.size()) + 3), "£." + std::string(c.cost_digits) + " ")
      << s.ScreenDump();
  // The blanks between label and number belong to the comma's zone.
  EXPECT_EQ(s.Text(15, 31, 12), Blanks(12));
  EXPECT_EQ(s.Text(18, 55, 20), "iva del 10% compresa");
  // Column 43 is the sign position, so column 44 holds the first character of the number itself.
  EXPECT_EQ(s.Cell(15, 44).foreground, 14);
  EXPECT_EQ(s.Cell(15, 44).background, 0);
  EXPECT_EQ(s.Cell(18, 44).foreground, 14);
  s.Send(kEsc);
  ExpectCleanExit(s);
}

// The expected costs follow from 251 per kilowatt-hour: 2000 W for 3 hours are 6 kWh, and 6 × 251
// = 1506; 60 W for 2.5 hours are .15 kWh, which cost 37.65. Values below one are shown without a
// leading zero. The negative case expects a cost without its minus, since "£." covers the sign
// position.
INSTANTIATE_TEST_SUITE_P(Binary, BinaryCostScreen,
                         testing::Values(CostCase{"Kettle", "2000", "3", " 2000", " 3", " 6", "1506"},
                                         CostCase{"Bulb", "100", "5", " 100", " 5", " .5", "125.5"},
                                         CostCase{"Fraction", "60", "2.5", " 60", " 2.5", " .15", "37.65"},
                                         CostCase{"OneKilowattHour", "1000", "1", " 1000", " 1", " 1", "251"},
                                         CostCase{"Zero", "0", "0", " 0", " 0", " 0", "0"},
                                         CostCase{"Negative", "-100", "5", "-100", " 5", "-.5", "125.5"}),
                         CaseName<CostCase>);

// ---------------------------------------------------------------------------
// Interruption

struct InterruptCase {
  const char* name;
  std::string_view typed;
  // "*Interruzione*" follows the typed text; when it fills the row to
  // column 80 the cursor wraps before the line break, so the prompt stands
  // one row lower.
  int prompt_row;
};
std::string Name(const InterruptCase& c) { return c.name; }
void PrintTo(const InterruptCase& c, std::ostream* out) { *out << Name(c); }

class BinaryInterruption : public testing::TestWithParam<InterruptCase> {};

TEST_P(BinaryInterruption, CtrlCInFirstInputLineEndsWithKeyPrompt) {
  const InterruptCase& c = GetParam();
  Session s;
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  s.Send("1");
  ASSERT_TRUE(s.WaitForTextAt(8, 5, "Inserisci la potenza")) << s.ScreenDump();
  s.Send(c.typed);
  // Waits until the typed digits are echoed, so that the Ctrl+C finds them on the row and the
  // ending can be compared as one text.
  ASSERT_TRUE(s.WaitForTextAt(8, 65, c.typed)) << s.ScreenDump();
  s.Send(kCtrlC);
  const std::string ending = std::string(c.typed) + "*Interruzione*";
  ASSERT_TRUE(s.WaitForTextAt(8, 65, ending)) << s.ScreenDump();
  ASSERT_TRUE(s.WaitForTextAt(c.prompt_row, 1, "Premere un tasto per tornare al sistema")) << s.ScreenDump();
  EXPECT_TRUE(s.running());
  // The prompt empties the type-ahead before it waits, so the key is typed
  // until the program takes one.
  std::optional<pty::ExitStatus> status;
  // Each round types one key and gives the program 300 ms to end, so it gets about 15 seconds in
  // all before the test gives up. A key that is thrown away with the type-ahead is made good by
  // the next round.
  for (int attempt = 0; attempt < 50 && !status; ++attempt) {
    s.Send("x");
    status = s.WaitExit(300ms);
  }
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  // 130 is the shell's convention for an interrupt, 128 plus signal number 2. Here it has to be a
  // normal exit with that code, not a death by signal.
  EXPECT_TRUE(status->exited && status->code == 130) << pty::Describe(*status);
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore()));
  EXPECT_TRUE(s.CursorVisible());
  // The key is not echoed: the rows keep what they showed.
  EXPECT_EQ(s.Text(8, 65, static_cast<int>(c.typed.size()) + 14), ending);
  // The prompt is 39 characters long, so an echoed key would stand in column 40; the background
  // block must still be there.
  EXPECT_EQ(s.Text(c.prompt_row, 40, 1), "█") << s.ScreenDump();
}

// Input starts in column 65 and "*Interruzione*" has 14 characters. With one digit the text ends
// in column 79 and the prompt follows on row 9; with two it ends in column 80, the cursor wraps,
// and the prompt moves to row 10.
INSTANTIATE_TEST_SUITE_P(Binary, BinaryInterruption,
                         testing::Values(InterruptCase{"NothingTyped", "", 9}, InterruptCase{"OneDigit", "1", 9},
                                         InterruptCase{"TwoDigitsFillTheRow", "12", 10}),
                         CaseName<InterruptCase>);

// ---------------------------------------------------------------------------
// Start-up: the NO87 entry

struct No87Case {
  const char* name;
  std::string_view value;
  bool shown;
};
std::string Name(const No87Case& c) { return c.name; }
void PrintTo(const No87Case& c, std::ostream* out) { *out << Name(c); }

class BinaryNo87 : public testing::TestWithParam<No87Case> {};

TEST_P(BinaryNo87, ValueIsWrittenFirstWithCrLf) {
  const No87Case& c = GetParam();
  SpawnOptions options;
  options.environment = {{"NO87", std::string(c.value)}};
  // A pipe keeps the bytes as the program wrote them, CR and LF included, which a screen would
  // have turned into positions.
  options.stdout_to_pipe = true;
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  // The home screen's first text is its first row of blanks.
  const std::string first_row = Blanks(80) + "\r\n";
  // When nothing is to be shown, the blank row must come first, without even an empty line before
  // it.
  const std::string expected = c.shown ? "ciao\r\n" + first_row : first_row;
  // More output may have arrived by now, so the wait is for at least the needed length, and the
  // comparison then takes just the beginning.
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().size() >= expected.size(); })) << s.StdoutBytes();
  EXPECT_EQ(s.StdoutBytes().substr(0, expected.size()), expected);
  s.Send(kEsc);
  ExpectCleanExit(s);
}

// Leading blanks are dropped, so "   ciao" gives "ciao"; a value of blanks alone leaves nothing
// and counts as empty.
INSTANTIATE_TEST_SUITE_P(Binary, BinaryNo87,
                         testing::Values(No87Case{"Value", "ciao", true}, No87Case{"LeadingBlanks", "   ciao", true},
                                         No87Case{"Empty", "", false}, No87Case{"OnlyBlanks", "   ", false}),
                         CaseName<No87Case>);

// ---------------------------------------------------------------------------
// Redirection

TEST(BinaryRedirection, StdoutGetsTheTextsInOrderWithCrLf) {
  const Clock before = Now();
  SpawnOptions options;
  options.stdout_to_pipe = true;
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  // The last line of the menu together with its line end, so that the whole menu is in the pipe
  // before Esc is sent.
  const std::string menu_bottom = "└──────────────────────────┘\r\n";
  ASSERT_TRUE(s.WaitFor([&] { return s.StdoutBytes().find(menu_bottom) != std::string::npos; })) << s.StdoutBytes();
  const Clock after = Now();
  s.Send(kEsc);
  ExpectCleanExit(s);

  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(s.StdoutBytes(), lines)) << "a lone CR or LF in the output";
  ASSERT_FALSE(s.StdoutBytes().empty());
  // SplitCrLf accepts a last line without a line end, so the closing CR LF is checked here. The
  // emptiness check above has to come first, because the subtraction would wrap round on an empty
  // stream.
  EXPECT_EQ(s.StdoutBytes().substr(s.StdoutBytes().size() - 2), "\r\n") << "the end writes nothing more";

  // The lines stand in the order in which the program writes them, not in screen order: texts that
  // share a screen row, such as the title and the version, arrive as separate lines.
  std::vector<std::string> expected = {Blanks(80), Blanks(38) + "TAVO" + Blanks(38), Blanks(80), Repeat(80, "─"),
                                       Repeat(80, "─")};
  for (int row = 4; row <= 22; ++row) expected.push_back(Blanks(80));
  expected.push_back(Blanks(20) + "Quarvenzio Sandorio" + Blanks(2) + "e-mail: " + std::string(author::author_email) +
                     Blanks(11));
  expected.push_back("Sito Internet: " + std::string(author::author_web_url));
  expected.push_back("v3.0");
  // The index is taken before the placeholder is pushed, so it points at that placeholder. Its
  // text is never compared; it keeps the line count and the later positions right.
  const std::size_t time_line = expected.size();
  expected.push_back("Ora: HH:MM:SS");
  // Starts a run of three changing lines: the date twice, then the year alone. The loop below
  // reaches them as date_line, date_line + 1 and date_line + 2, so nothing may be put between
  // them.
  const std::size_t date_line = expected.size();
  expected.push_back("MM-DD-YYYY");
  expected.push_back("MM-DD-YYYY");
  expected.push_back("YYYY");
  expected.push_back("Data: ");
  expected.push_back("████");
  expected.push_back("███");
  for (const char* row :
       {"┌────────────────────────────┐", "│  Questo programma è stato  │", "│  ideato e realizzato da:   │",
        "│    QUARVENZIO SANDORIO     │", "│     Borvento - LUSERA      │", "└────────────────────────────┘"}) {
    expected.push_back(row);
  }
  // 82 blocks: the 81st finds the row full and starts a new line first.
  expected.push_back(Repeat(80, "█"));
  expected.push_back(Repeat(2, "█"));
  expected.push_back(Repeat(80, "█"));
  for (int row = 6; row <= 20; ++row) expected.push_back(Repeat(77, "█"));
  for (const char* row :
       {"┌──────────────────────────┐", "│     MENU' PRINCIPALE     │", "├──────────────────────────┤",
        "│  1. AVVIO                │", "│                          │", "│  2. MODIFICA COSTO WATT  │",
        "│                          │", "│  3. INFORMAZIONI         │", "│                          │",
        "│  4. USCITA               │", "└──────────────────────────┘"}) {
    expected.push_back(row);
  }

  // Fatal on purpose: the loop below uses one index for both vectors.
  ASSERT_EQ(lines.size(), expected.size()) << s.StdoutBytes();
  // The group catches HH:MM for ShownMinuteFits; the seconds are checked for their form alone. The
  // hour pattern lets 24 through, which the program shows just before midnight.
  const std::regex time_pattern("Ora: ([0-2][0-9]:[0-5][0-9]):[0-5][0-9]");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    std::smatch match;
    if (i == time_line) {
      ASSERT_TRUE(std::regex_match(lines[i], match, time_pattern)) << lines[i];
      EXPECT_TRUE(ShownMinuteFits(match[1], before, after)) << lines[i];
    } else if (i == date_line || i == date_line + 1) {
      EXPECT_TRUE(lines[i] == before.month_day_year || lines[i] == after.month_day_year) << lines[i];
    } else if (i == date_line + 2) {
      // In MM-DD-YYYY the year starts at index 6.
      EXPECT_TRUE(lines[i] == before.month_day_year.substr(6) || lines[i] == after.month_day_year.substr(6))
          << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
}

struct StdinCase {
  const char* name;
  std::string_view input;
  // True when the input leads into the question for the watts before it runs out; this decides
  // which exit code and which output are expected.
  bool reaches_line_input;
};
std::string Name(const StdinCase& c) { return c.name; }
void PrintTo(const StdinCase& c, std::ostream* out) { *out << Name(c); }

class BinaryRedirectedInput : public testing::TestWithParam<StdinCase> {};

TEST_P(BinaryRedirectedInput, EndOfInput) {
  const StdinCase& c = GetParam();
  SpawnOptions options;
  options.stdin_bytes = std::string(c.input);
  options.stdout_to_pipe = true;
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  // No key is sent in this test: the end of the input alone has to bring the program to its end.
  const auto status = s.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.StdoutBytes();
  // Input that runs out in a key loop is a normal end; in the line input it is error 62.
  EXPECT_TRUE(status->exited && status->code == (c.reaches_line_input ? 62 : 0)) << pty::Describe(*status);

  const std::string& out = s.StdoutBytes();
  EXPECT_NE(out.find("│     MENU' PRINCIPALE     │\r\n"), std::string::npos);
  // With either side redirected there is no key prompt.
  EXPECT_EQ(out.find("Premere un tasto"), std::string::npos) << out;
  const std::size_t prompt = out.find("Inserisci la potenza di un apparecchio elettrico (in Watt): ");
  const std::regex report(
      "\r\nInput oltre la fine del file nel riga 80 del modulo TAVO     all'indirizzo [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  std::smatch match;
  const bool reported = std::regex_search(out, match, report);
  if (c.reaches_line_input) {
    ASSERT_NE(prompt, std::string::npos) << out;
    ASSERT_TRUE(reported) << out;
    // The report must follow the question, which shows that the input ran out while an answer was
    // awaited.
    EXPECT_GT(static_cast<std::size_t>(match.position(0)), prompt);
    EXPECT_EQ(static_cast<std::size_t>(match.position(0) + match.length(0)), out.size()) << "the report comes last";
  } else {
    EXPECT_EQ(prompt, std::string::npos) << out;
    EXPECT_FALSE(reported) << out;
    // Wider than the pattern above, so a report in a slightly different form is noticed as well.
    EXPECT_EQ(out.find("Input oltre"), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryRedirectedInput,
                         testing::Values(StdinCase{"OneThenEnd", "1", true}, StdinCase{"Nothing", "", false},
                                         StdinCase{"Four", "4", false}),
                         CaseName<StdinCase>);

// ---------------------------------------------------------------------------
// Printing

// The report lines as code page 437 bytes.
std::string Cp437(std::string_view utf8) {
  struct Pair {
    std::string_view utf8;
    char code;
  };
  // Characters that are neither here nor ASCII would pass through as their separate UTF-8 bytes
  // and make the line too long, so a new character in the report needs an entry here.
  static constexpr Pair kPairs[] = {{"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"─", '\xC4'},
                                    {"│", '\xB3'}, {"├", '\xC3'}, {"┤", '\xB4'}, {"£", '\x9C'}, {"è", '\x8A'}};
  std::string out;
  while (!utf8.empty()) {
    bool mapped = false;
    for (const Pair& pair : kPairs) {
      // The order of the entries does not matter, since no complete UTF-8 character is the
      // beginning of another. On a match the whole sequence is removed, and one byte takes its
      // place.
      if (utf8.substr(0, pair.utf8.size()) == pair.utf8) {
        out += pair.code;
        utf8.remove_prefix(pair.utf8.size());
        mapped = true;
        break;
      }
    }
    if (!mapped) {
      // ASCII has the same codes in both encodings, so the byte is copied. Removing one byte each
      // time also makes sure that the loop ends.
      out += utf8.front();
      utf8.remove_prefix(1);
    }
  }
  return out;
}

// The program, printing to a pseudo-terminal that stands for the printer.
SpawnOptions PrintingTo(const pty::PtyDevice& printer) {
  SpawnOptions options;
  options.environment = {{"TAVO_LPT1", printer.path()}};
  return options;
}

// Starts the program and brings it to the printing prompt of 1500 W for 2 hours.
void StartToPrintPrompt(Session& s) {
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Calculate(s, "1500", "2"));
  s.Send("3");
  ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
}

// The printing wait sleeps through the ticks between its notices, yet its
// 15 seconds are the clock's: the menu comes back neither early nor late,
// counted from the band drawn as the wait begins.
TEST(BinaryPrinter, PrintingWaitLastsFifteenSeconds) {
  pty::PtyDevice printer;
  ASSERT_TRUE(printer.ok());
  Session s(PrintingTo(printer));
  ASSERT_NO_FATAL_FAILURE(StartToPrintPrompt(s));
  s.Send("x");
  // Row 21 is blue to its end once the report is printed and the wait begins.
  ASSERT_TRUE(s.WaitFor(
      [&] {
        printer.Drain();
        return s.Text(21, 79, 2) == "██";
      },
      kAfterPrinting))
      << s.ScreenDump();
  const auto band = tavo::MonotonicClock::now();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); }, kAfterPrinting)) << s.ScreenDump();
  const double waited_s = std::chrono::duration<double>(tavo::MonotonicClock::now() - band).count();
  EXPECT_GT(waited_s, 14.5);
  EXPECT_LT(waited_s, 17.0);
  s.Send(kEsc);
  ExpectCleanExit(s);
}

TEST(BinaryPrinter, ReportReachesPseudoTerminalPrinter) {
  pty::PtyDevice printer;
  ASSERT_TRUE(printer.ok());
  Session s(PrintingTo(printer));
  ASSERT_NO_FATAL_FAILURE(StartToPrintPrompt(s));
  printer.Drain();
  EXPECT_EQ(printer.Received(), "") << "nothing before the key";
  s.Send("x");
  ASSERT_TRUE(s.WaitFor(
      [&] {
        printer.Drain();
        return CountOf(printer.Received(), "\r\n") >= 14;
      },
      kAfterPrinting))
      << printer.Received();
  ASSERT_TRUE(s.WaitForTextAt(20, 30, "Stampa in corso...", kAfterPrinting)) << s.ScreenDump();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); }, kAfterPrinting)) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
  printer.Drain();

  std::vector<std::string> expected;
  for (const std::string& line : ReportLines(" 1500 ", " 2 ", " 3 ", " 753 ")) expected.push_back(Cp437(line));
  const std::vector<std::size_t> lengths = {46, 46, 46, 46, 46, 46, 43, 39, 37, 46, 46, 46, 46, 46};

  const std::string& got = printer.Received();
  EXPECT_EQ(got.find('\f'), std::string::npos) << "no form feed";
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(got, lines)) << "every line ends with CR LF";
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("report line " + std::to_string(i + 1));
    EXPECT_EQ(lines[i].size(), lengths[i]);
    EXPECT_EQ(lines[i], expected[i]);
  }
  EXPECT_EQ(lines[0], "\xDA" + std::string(44, '\xC4') + "\xBF");
  std::string all;
  for (const std::string& line : expected) all += line + "\r\n";
  EXPECT_EQ(got, all);
}

struct MissingPrinterCase {
  const char* name;
  enum Kind { NoDirectory, NoFile, RegularFile, DeviceFull } kind;
};
std::string Name(const MissingPrinterCase& c) { return c.name; }
void PrintTo(const MissingPrinterCase& c, std::ostream* out) { *out << Name(c); }

class BinaryPrinterMissing : public testing::TestWithParam<MissingPrinterCase> {
 protected:
  // After a fatal failure in SetUp GoogleTest does not run the test body, so no path is built from
  // an empty directory name.
  void SetUp() override { ASSERT_FALSE(directory_.empty()); }
  // Must stay declared before directory_, which is bound to its path: members are initialised in
  // the order of their declaration.
  TempDir temp_{"tavo-printer"};
  const std::string& directory_ = temp_.path();
};

TEST_P(BinaryPrinterMissing, OpensDialogAndCreatesNothing) {
  const MissingPrinterCase& c = GetParam();
  // NoFile and RegularFile share the last path; they differ in whether the test creates a file
  // there first. /dev/full can be opened, but each write to it fails for lack of space, so it
  // tests a failure after the opening.
  const std::string path = c.kind == MissingPrinterCase::NoDirectory  ? "/nonexistent/lp"
                           : c.kind == MissingPrinterCase::DeviceFull ? "/dev/full"
                                                                      : directory_ + "/lp";
  const std::string kept = "not a printer\n";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the program starts.
  if (c.kind == MissingPrinterCase::RegularFile) std::ofstream(path) << kept;

  SpawnOptions options;
  options.environment = {{"TAVO_LPT1", path}};
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Calculate(s, "1500", "2"));
  s.Send("3");
  ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
  s.Send("x");
  // The title blinks: wait for its shown phase.
  ASSERT_TRUE(s.WaitForTextAt(11, 29, "Stampante non risponde!!!")) << s.ScreenDump();
  EXPECT_EQ(s.Text(13, 28, 29), "Controllare se la stampante è");
  EXPECT_EQ(s.Text(14, 28, 29), "in linea e se è collegata.   ");
  EXPECT_EQ(s.Text(16, 28, 29), "Premi un tasto per continuare");
  EXPECT_EQ(s.Cell(11, 29).foreground, 1);
  EXPECT_EQ(s.Cell(11, 29).background, 3);
  EXPECT_EQ(s.Text(10, 23, 1), "▐");
  EXPECT_EQ(s.Text(10, 60, 1), "▌");

  struct stat info {};
  if (c.kind == MissingPrinterCase::RegularFile) {
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), kept) << "the file is left as it was";
  } else if (c.kind != MissingPrinterCase::DeviceFull) {
    // /dev/full is left out because it exists on the system anyway; for the other two paths a file
    // found now could have come from the program.
    EXPECT_NE(::stat(path.c_str(), &info), 0) << path << " was created";
  }

  // A key goes back to the home screen, and on to the menu.
  s.Send("x");
  // The home screen may already have given way to the menu when the test looks, so either counts
  // as having left the dialog.
  ASSERT_TRUE(s.WaitFor([&] { return HomeScreenShown(s) || MenuShown(s); })) << s.ScreenDump();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryPrinterMissing,
                         testing::Values(MissingPrinterCase{"NoDirectory", MissingPrinterCase::NoDirectory},
                                         MissingPrinterCase{"NoFile", MissingPrinterCase::NoFile},
                                         MissingPrinterCase{"RegularFile", MissingPrinterCase::RegularFile},
                                         MissingPrinterCase{"DeviceFull", MissingPrinterCase::DeviceFull}),
                         CaseName<MissingPrinterCase>);

// A printer that stops taking bytes, and one whose other side has gone: the
// band shows at once, then the dialog opens (after the 20-second deadline
// for the stalled one).
struct BrokenPrinterCase {
  const char* name;
  bool stalled;  // else the master side is closed
};
std::string Name(const BrokenPrinterCase& c) { return c.name; }
void PrintTo(const BrokenPrinterCase& c, std::ostream* out) { *out << Name(c); }

class BinaryPrinterBroken : public testing::TestWithParam<BrokenPrinterCase> {
 protected:
  void SetUp() override {
    char name[128] = {};
    // Both sides are opened here, and the name of the slave is what the program gets as its
    // printer.
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // Raw modes switch off the driver's changes to the output, such as a CR added to each LF, as
    // well as its echo.
    termios modes{};
    ::tcgetattr(slave_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(slave_, TCSANOW, &modes);
    if (GetParam().stalled) {
      // Nobody reads the master: fill the line until a write would block.
      // The kernel frees room a little later as it moves the bytes on, so
      // keep filling until a pause brings no more room.
      ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
      const std::string chunk(512, 'z');
      // Each round writes until the line refuses more, then sleeps 100 ms in the loop's step. A
      // round that could not write a single chunk leaves wrote false and ends the loop, so the
      // line stayed full for one whole pause.
      for (bool wrote = true; wrote; ::usleep(100'000)) {
        wrote = false;
        while (::write(slave_, chunk.data(), chunk.size()) > 0) wrote = true;
      }
    } else {
      ::close(master_);
      // Marks the side as closed, so that TearDown does not close the same number again, which
      // might belong to another file by then.
      master_ = -1;
    }
  }
  // GoogleTest calls this after a fatal failure in SetUp too, so each side is closed only if it
  // was opened.
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_P(BinaryPrinterBroken, ShowsTheBandThenTheDialog) {
  SpawnOptions options;
  options.environment = {{"TAVO_LPT1", path_}};
  Session s(options);
  ASSERT_NO_FATAL_FAILURE(StartToHomeScreen(s));
  ASSERT_NO_FATAL_FAILURE(Calculate(s, "1500", "2"));
  s.Send("3");
  ASSERT_TRUE(s.WaitForTextAt(20, 1, "Sei pronto per iniziare la stampa?")) << s.ScreenDump();
  s.Send("x");
  // The band appears on row 20, where the question stood, so three blocks in its first columns
  // show that the question was replaced.
  ASSERT_TRUE(s.WaitFor([&] { return s.Text(20, 1, 3) == "███"; })) << s.ScreenDump();
  EXPECT_EQ(s.Cell(20, 1).foreground, 1);
  // The longer limit has to outlast the 20-second deadline of the stalled printer; the usual wait
  // is not relied on here.
  ASSERT_TRUE(s.WaitForTextAt(11, 29, "Stampante non risponde!!!", kAfterPrinting)) << s.ScreenDump();
  s.Send("x");
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  s.Send(kEsc);
  ExpectCleanExit(s);
}

INSTANTIATE_TEST_SUITE_P(Binary, BinaryPrinterBroken,
                         testing::Values(BrokenPrinterCase{"Stalled", true}, BrokenPrinterCase{"MasterClosed", false}),
                         CaseName<BrokenPrinterCase>);

// ---------------------------------------------------------------------------
// Window size

struct WindowCase {
  const char* name;
  int rows, columns;          // at start: too small
  int new_rows, new_columns;  // after the resize: big enough
};
std::string Name(const WindowCase& c) { return c.name; }
void PrintTo(const WindowCase& c, std::ostream* out) { *out << Name(c); }

class BinaryWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(BinaryWindow, TooSmallShowsNoticeUntilResized) {
  const WindowCase& c = GetParam();
  SpawnOptions options;
  options.rows = c.rows;
  options.columns = c.columns;
  Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  // Joins the rows of the current window size, with a blank between them so that the end of one
  // row and the start of the next do not form a false match.
  const auto screen_text = [&] {
    std::string text;
    for (int row = 1; row <= s.rows(); ++row) text += s.RowText(row) + " ";
    return text;
  };
  // Looks for the two numbers of the needed size and not for the wording, so the notice may be
  // worded or broken into rows differently.
  const auto notice_shown = [&] {
    const std::string text = screen_text();
    return text.find("80") != std::string::npos && text.find("24") != std::string::npos;
  };
  ASSERT_TRUE(s.WaitFor(notice_shown)) << s.ScreenDump();
  // Time for the menu to be drawn beneath: the notice still stands alone.
  s.PumpFor(500ms);
  EXPECT_TRUE(notice_shown()) << s.ScreenDump();
  // Neither the title nor a background block may show through while the window is too small.
  EXPECT_EQ(screen_text().find("TAVO"), std::string::npos) << s.ScreenDump();
  EXPECT_EQ(screen_text().find("█"), std::string::npos) << s.ScreenDump();

  s.Resize(c.new_rows, c.new_columns);
  ASSERT_TRUE(s.WaitFor([&] { return HomeScreenShown(s) || MenuShown(s); })) << s.ScreenDump();
  ASSERT_TRUE(s.WaitFor([&] { return MenuShown(s); })) << s.ScreenDump();
  // These rows were first drawn while the notice covered the window, so finding them now shows
  // that the whole screen came back and not just the parts written after the resize.
  EXPECT_EQ(s.Text(1, 1, 80), Repeat(80, "─"));
  EXPECT_EQ(s.Text(2, 39, 4), "TAVO");
  EXPECT_EQ(s.Text(23, 1, 6), "Data: ");
  s.Send(kEsc);
  ExpectCleanExit(s);
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore()));
}

// The cases mark the limits: 79 columns are too few and 80 enough, 23 rows are too few and 24
// enough. The last case grows to exactly 24 rows, one fewer than the others.
INSTANTIATE_TEST_SUITE_P(Binary, BinaryWindow,
                         testing::Values(WindowCase{"Small", 20, 60, 25, 80},
                                         WindowCase{"OneColumnShort", 25, 79, 25, 80},
                                         WindowCase{"TwoRowsShort", 23, 80, 24, 80}),
                         CaseName<WindowCase>);

}  // namespace
}  // namespace tavo
