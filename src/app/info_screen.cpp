// The information screen: what the program is for and who wrote it.
#include "app/author.h"
#include "app/flow.h"

namespace tavo {

using enum ItemSeparator;
using namespace author;

// Paints in layers: the later prints recolour words of the box text in place, so their coordinates
// depend on the lines given to BoxLines and they must come after it. It ends by naming the key
// loop as the next label, so waiting for a key does not redraw the screen.
Label Flow::InfoScreen() {
  for (int row = 6; row <= 16; ++row) {
    con.MoveCursor(row, 26);
    con.SetColor(pc::Blue, pc::LightBlue);
    con.Print({{Repeat(34, kFullBlock), EndOfLine}});
  }
  con.MoveCursor(17, 24);
  con.SetColor(pc::Blue, pc::LightBlue);
  con.Print({{Repeat(33, kFullBlock), EndOfLine}});
  const std::string address = Join({kSide, author_street_address, " Borvento (QX)", Repeat(2, ' '), kSide});
  // The padding is fixed, so the right border lines up only for an address of 14 characters: 18 +
  // 14 + 6 + 1 = 39, the width of the box.
  const std::string email = Join({"│Per info e-mail: "_cp437, author_email, Repeat(6, ' '), kSide});
  const std::string site = Join({"│Sito Internet: "_cp437, author_web_address, Repeat(5, ' '), kSide});
  BoxLines(6, 22, pc::LightCyan, pc::Black,
           {"┌─────────────────────────────────────┐"_cp437, "│Informazioni su... TAVO              │"_cp437,
            "├─────────────────────────────────────┤"_cp437, "│Tavo è un programma ideato e creato  │"_cp437,
            "│da: Quarvenzio Sandorio.             │"_cp437, address, email, site,
            "│Questo programma serve a calcolare   │"_cp437, "│il costo del consumo di energia      │"_cp437,
            "│elettrica di un'apparecchio elettrico│"_cp437, "└─────────────────────────────────────┘"_cp437});
  con.MoveCursor(9, 23);
  con.SetColor(pc::LightMagenta, pc::Black);
  con.Print({{"Tavo", EndOfLine}});
  // Row 12 is the seventh box line counted from row 6, and the 18 characters before the address,
  // from column 22 on, put its start at column 40.
  con.MoveCursor(12, 40);
  con.SetColor(pc::LightGreen, pc::Red);
  con.Print({{author_email, EndOfLine}});
  // Over the bottom border, and wider than the box on both sides.
  con.MoveCursor(17, 18);
  con.SetColor(pc::LightGreen, pc::Black);
  con.Print({{"Premere un tasto per ritornare al menu' principale", EndOfLine}});
  return Label::InfoKeyLoop;
}

// Polls once per call and returns its own label while there is no key, so each pass goes through
// Flow::Run again.
Label Flow::InfoKeyLoop() {
  KeyText = con.PollKey();
  // Nothing yet, or an extended key.
  if (KeyText.size() != 1) return Label::InfoKeyLoop;
  info_choice = static_cast<uint8_t>(KeyText[0]);
  if (info_choice == 27) return Label::ExitProgram;
  return Label::MenuScreen;
}

}  // namespace tavo
