// The printing prompt, the printed report and the notice shown while the
// printer works.
#include "app/author.h"
#include "app/flow.h"
#include "console/single.h"

namespace tavo {
namespace {

using enum ItemSeparator;
using namespace author;

constexpr float kPrintingWait = 15;
constexpr float kSecondsPerDay = 86400;

}  // namespace

Label Flow::PrintPrompt() {
  con.MoveCursor(20, 1);
  con.SetColor(pc::LightCyan, pc::Red);
  con.Print(
      {{"Sei pronto per iniziare la stampa?" + Repeat(3, ' ') + "Inserisci la carta e premi INVIO" + Repeat(8, ' '),
        EndOfLine}});
  con.ArmErrorHandler(IdOf(Label::PrinterFailure));
  return Label::PrintKeyLoop;
}

Label Flow::PrintKeyLoop() {
  KeyText = con.PollKey();
  // Nothing yet, or an extended key.
  if (KeyText.size() != 1) return Label::PrintKeyLoop;
  print_choice = static_cast<uint8_t>(KeyText[0]);
  // Enter is not needed, though the prompt asks for it: any key but Esc prints.
  if (print_choice == 27) return Label::ExitProgram;
  return Label::PrintReport;
}

Label Flow::PrintReport() {
  con.ArmErrorHandler(IdOf(Label::PrinterFailure));
  con.MoveCursor(20, 1);
  con.SetColor(pc::Blue, pc::Blue);
  con.Print({{Repeat(80, kFullBlock), EndOfLine}});
  con.ArmErrorHandler(IdOf(Label::PrinterFailure));
  // Each text of a line is one item, so a line goes out whole or, when a
  // failed printing left the printer column too far right, on a new line.
  con.PrintToPrinter({{Join({"┌"_cp437, Repeat(44, kRule), "┐"_cp437}), EndOfLine}});
  con.PrintToPrinter({{Join({kSide, Repeat(19, ' '), "TAVO", Repeat(21, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({"├"_cp437, Repeat(44, kRule), "┤"_cp437}), EndOfLine}});
  con.PrintToPrinter({{Join({"│Resoconto del consumo di energia elettrica:"_cp437, " ", kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({kSide, Repeat(44, ' '), kSide}), EndOfLine}});
  // The value lines close on the border only for numbers of one length.
  con.PrintToPrinter({{Join({"│Potenza - Watt:"_cp437, Repeat(4, ' ')}), Comma},
                      {power_watts, Semicolon},
                      {Join({Repeat(11, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({"│Tempo d'impiego:"_cp437, Repeat(3, ' ')}), Comma},
                      {use_hours, Semicolon},
                      {Join({Repeat(11, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({"│Kilowattora:"_cp437, Repeat(7, ' ')}), Comma},
                      {energy_kwh, Semicolon},
                      {Join({Repeat(7, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({"│Costo:"_cp437, Repeat(11, ' '), "£."_cp437}), Comma},
                      {cost_lire, Semicolon},
                      {Join({Repeat(3, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({kSide, Repeat(44, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{"│Questo programma è stato ideato e realizzato│"_cp437, EndOfLine}});
  con.PrintToPrinter({{Join({"│da: Quarvenzio Sandorio - Borvento (QX) -"_cp437, Repeat(3, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({"│Per info Cell."_cp437, author_phone, Repeat(18, ' '), kSide}), EndOfLine}});
  con.PrintToPrinter({{Join({"└"_cp437, Repeat(44, kRule), "┘"_cp437}), EndOfLine}});
  // 81 blocks: the last one lands in column 1 of the next row.
  con.MoveCursor(20, 1);
  con.SetColor(pc::Blue, pc::Blue);
  con.Print({{Repeat(81, kFullBlock), EndOfLine}});
  con.MoveCursor(21, 1);
  con.SetColor(pc::Blue, pc::Blue);
  con.Print({{Repeat(81, kFullBlock), EndOfLine}});
  con.MoveCursor(22, 1);
  con.SetColor(pc::Blue, pc::Blue);
  con.Print({{Repeat(80, kFullBlock), EndOfLine}});
  con.SetTimerEvent(1, [this] { PrintingNotice(); });
  con.EnableTimerEvent();
  print_start = con.ClockSeconds();
  // ClockSeconds waits when read twice within one tick; told what the loop
  // looks for, it sleeps until the wait's end, waking only for the notice.
  con.WatchClock(print_start, kPrintingWait);
  print_elapsed = 0;
  while (print_elapsed < kPrintingWait) {
    print_elapsed = SingleSubtract(con.ClockSeconds(), print_start);
    // The clock starts again from 0 at midnight: a wait begun just before
    // it still ends 15 seconds later, not at the same time the next day.
    if (print_elapsed < 0) print_elapsed = SingleAdd(print_elapsed, kSecondsPerDay);
  }
  con.MoveCursor(20, kKeep);
  con.SetColor(pc::kBlink + pc::Black, pc::LightBlue);
  con.Print({{Repeat(81, ' '), EndOfLine}});
  con.DisableTimerEvent();
  con.SetColor(pc::Black, pc::Black);
  return Label::MenuScreen;
}

void Flow::PrintingNotice() {
  Subroutine(Label::PrintingNotice, [this] {
    con.MoveCursor(20, 30);
    con.SetColor(pc::kBlink + pc::Black, pc::LightBlue);
    con.Print({{"Stampa in corso...", EndOfLine}});
    con.ReturnFromHandler();
  });
}

}  // namespace tavo
