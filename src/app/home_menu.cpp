// The home screen, the main menu and the way out.
#include "app/author.h"
#include "app/flow.h"

namespace tavo {

using enum ItemSeparator;
using namespace author;

// Paints in layers: full-width bands first, then texts and patches over them, so the order of the
// prints decides what stays visible. It polls no key and moves on to the menu after a fixed pause.
Label Flow::HomeScreen() {
  con.ClearScreen();
  con.SetColor(pc::LightCyan, pc::LightBlue);
  con.Print({{Repeat(80, ' '), EndOfLine}});
  con.SetColor(pc::LightCyan, pc::LightBlue);
  con.Print({{Repeat(38, ' ') + "TAVO" + Repeat(38, ' '), EndOfLine}});
  con.Print({{Repeat(80, ' '), EndOfLine}});
  con.MoveCursor(1, 1);
  con.SetColor(pc::Black, pc::LightBlue);
  con.Print({{Repeat(80, kRule), EndOfLine}});
  con.MoveCursor(3, 1);
  con.SetColor(pc::Black, pc::LightBlue);
  con.Print({{Repeat(80, kRule), EndOfLine}});
  for (int row = 4; row <= 22; ++row) con.Print({{Repeat(80, ' '), EndOfLine}});
  con.SetColor(pc::LightGreen, pc::Red);
  con.Print({{Join({Repeat(20, ' '), "Quarvenzio Sandorio", Repeat(2, ' '), "e-mail: ", author_email, Repeat(11, ' ')}),
              EndOfLine}});
  con.MoveCursor(22, 22);
  con.SetColor(pc::Black, pc::LightBlue);
  con.Print({{Join({"Sito Internet: ", author_web_url}), EndOfLine}});
  con.MoveCursor(2, 77);
  con.SetColor(pc::Black, pc::LightBlue);
  con.Print({{"v3.0", EndOfLine}});
  con.MoveCursor(23, 68);
  con.SetColor(pc::Black, pc::Green);
  // The label takes columns 68 to 72, so the time starts in column 73.
  con.Print({{"Ora: ", Semicolon}, {con.TimeText(), EndOfLine}});
  con.MoveCursor(23, 4);
  con.SetColor(pc::Black, pc::Green);
  con.Print({{con.DateText(), EndOfLine}});
  con.MoveCursor(23, 10);
  con.SetColor(pc::Black, pc::Green);
  // The two overlapping copies swap the first two parts of the date. If DateText gives 12-31-1999,
  // the copy from column 4 leaves "31-" in columns 7 to 9, this one puts "12-" in columns 10 to
  // 12, and the year follows at 13.
  con.Print({{con.DateText(), EndOfLine}});
  // The year shown is the real one: the date reads day-month-year.
  con.MoveCursor(23, 13);
  con.SetColor(pc::Black);
  con.Print({{con.DateText().substr(6), EndOfLine}});
  con.MoveCursor(23, kKeep);
  con.SetColor(pc::Black, pc::Green);
  con.Print({{"Data: ", EndOfLine}});
  con.MoveCursor(23, 17);
  con.SetColor(pc::Red);
  // Covers columns 17 to 20, where the end of the second date copy would still show behind the
  // year.
  con.Print({{Repeat(4, kFullBlock), EndOfLine}});
  con.MoveCursor(23, 78);
  // Covers columns 78 to 80, leaving only the first five characters of the time.
  con.SetColor(pc::Red);
  con.Print({{Repeat(3, kFullBlock), EndOfLine}});
  BoxLines(9, 26, pc::LightGreen, pc::Black,
           {"┌────────────────────────────┐"_cp437, "│  Questo programma è stato  │"_cp437,
            "│  ideato e realizzato da:   │"_cp437, "│    QUARVENZIO SANDORIO     │"_cp437,
            "│     Borvento - LUSERA      │"_cp437, "└────────────────────────────┘"_cp437});
  con.Sleep(2);
  return Label::MenuScreen;
}

// Repaints rows 4 to 20, which also wipes a notice left on row 18; the title rows and the status
// line on row 23 are not redrawn here.
Label Flow::MenuScreen() {
  con.MoveCursor(4, kKeep);
  con.SetColor(pc::Blue, pc::LightBlue);
  con.Print({{Repeat(82, kFullBlock), EndOfLine}});
  con.MoveCursor(5, kKeep);
  con.SetColor(pc::Blue, pc::LightBlue);
  con.Print({{Repeat(80, kFullBlock), EndOfLine}});
  for (int row = 6; row <= 20; ++row) {
    con.MoveCursor(row, kKeep);
    con.SetColor(pc::Blue, pc::LightBlue);
    con.Print({{Repeat(77, kFullBlock), EndOfLine}});
  }
  BoxLines(6, 26, pc::Blue, pc::Cyan,
           {"┌──────────────────────────┐"_cp437, "│     MENU' PRINCIPALE     │"_cp437,
            "├──────────────────────────┤"_cp437, "│  1. AVVIO                │"_cp437,
            "│                          │"_cp437, "│  2. MODIFICA COSTO WATT  │"_cp437,
            "│                          │"_cp437, "│  3. INFORMAZIONI         │"_cp437,
            "│                          │"_cp437, "│  4. USCITA               │"_cp437,
            "└──────────────────────────┘"_cp437});
  return Label::MenuKeyLoop;
}

// Polls once per run and returns its own label to wait, so the loop goes through the runner
// instead of blocking here.
Label Flow::MenuKeyLoop() {
  KeyText = con.PollKey();
  if (KeyText.size() != 1) return Label::MenuKeyLoop;  // nothing yet, or an extended key
  // The cast keeps character codes from 128 up positive where char is signed.
  menu_choice = static_cast<uint8_t>(KeyText[0]);
  switch (menu_choice) {
    case 27: return Label::ExitProgram;
    case '1': return Label::CostScreen;
    case '2': Notice(18, 30, "Opzione non attiva"); return Label::MenuScreen;
    case '3': return Label::InfoScreen;
    case '4': return Label::ExitProgram;
    default: Notice(18, 33, "Scelta errata"); return Label::MenuScreen;
  }
}

// Nothing is padded or clipped, so the lines need equal widths. Eleven lines from row 6 end on row
// 16.
void Flow::BoxLines(int row, int column, int foreground, int background,
                    std::initializer_list<std::string_view> lines) {
  for (const std::string_view line : lines) {
    con.MoveCursor(row++, column);
    con.SetColor(foreground, background);
    con.Print({{line, EndOfLine}});
  }
}

// Sets no colours, so the text takes the last ones set, and does not erase itself: the caller
// should go on to a label that repaints the row.
void Flow::Notice(int row, int column, std::string_view text) {
  con.Beep();
  con.MoveCursor(row, column);
  con.Print({{text, EndOfLine}});
  con.Sleep(1);
}

// There is no return statement, so this depends on EndProgram never coming back.
Label Flow::ExitProgram() {
  con.MoveCursor(24, kKeep);
  con.SetColor(pc::LightGreen, pc::Black);
  con.EndProgram();
}

}  // namespace tavo
