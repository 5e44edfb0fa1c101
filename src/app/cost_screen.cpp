// The cost calculation screen and its choices.
#include "app/flow.h"
#include "console/messages.h"
#include "console/single.h"

namespace tavo {
namespace {

using enum ItemSeparator;

constexpr float kWattsPerKilowatt = 1000;
// The tariff in lire, VAT of 10% included.
constexpr float kLirePerKilowattHour = 251;

// Both prompts are 60 characters wide, so both numbers start in column 65.
constexpr std::string_view kWattsPrompt = "Inserisci la potenza di un apparecchio elettrico (in Watt): ";
constexpr std::string_view kHoursPrompt =
    "Inserisci il tempo di utilizzo (in ore)"
    "                   : ";
static_assert(kWattsPrompt.size() == 60 && kHoursPrompt.size() == 60);

// No "? " after the prompt, and the cursor stays after the typed number.
constexpr InputOptions kPromptAlone{.no_question_mark = true, .stay_on_line = true};

}  // namespace

Label Flow::CostScreen() {
  for (int row = 4; row <= 22; ++row) {
    con.MoveCursor(row, kKeep);
    con.SetColor(pc::Blue, pc::LightBlue);
    con.Print({{Repeat(78, kFullBlock), EndOfLine}});
  }
  con.MoveCursor(5, 1);
  con.SetColor(pc::Blue, pc::LightCyan);
  con.Print({{Repeat(15, ' ') + "Calcolo del costo del consumo di energia elettrica" + Repeat(15, ' '), EndOfLine}});
  con.MoveCursor(8, 65);
  con.SetColor(pc::Black, pc::Black);
  con.Print({{"", Semicolon}, {Repeat(5, kFullBlock), EndOfLine}});
  con.MoveCursor(8, 5);
  con.SetColor(pc::LightCyan, pc::Black);
  power_watts = con.InputNumber(kWattsPrompt, kPromptAlone);
  con.MoveCursor(9, 65);
  con.SetColor(pc::Black, pc::Black);
  con.Print({{"", Semicolon}, {Repeat(5, kFullBlock), EndOfLine}});
  con.MoveCursor(9, 5);
  con.SetColor(pc::LightCyan, pc::Black);
  use_hours = con.InputNumber(kHoursPrompt, kPromptAlone);
  for (;;) {
    try {
      power_kw = SingleDivide(power_watts, kWattsPerKilowatt);
      energy_kwh = SingleMultiply(power_kw, use_hours);
      cost_lire = SingleMultiply(energy_kwh, kLirePerKilowattHour);
      break;
    } catch (const RuntimeError& error) {
      if (error.number != NumberOf(Error::kOverflow)) throw;
    }
    // Numbers that each fit can still multiply past the single range. That
    // must neither end the program nor, once a printing has been asked for,
    // open the printer dialog: the hours are asked for again, below the
    // typed ones, the way the line input answers a number that is too large.
    con.Print({{"", EndOfLine}});
    con.Print({{ErrorText(Error::kOverflow), EndOfLine}});
    con.Print({{MessageText(kRestartNotice), EndOfLine}});
    use_hours = con.InputNumber(kHoursPrompt, kPromptAlone);
  }
  for (int row = 15; row <= 18; ++row) {
    con.MoveCursor(row, 25);
    con.SetColor(pc::Black);
    con.Print({{Repeat(30, kFullBlock), EndOfLine}});
  }
  con.MoveCursor(14, 25);
  con.SetColor(pc::LightGrey, pc::Blue);
  con.Print({{"Risultati: ", EndOfLine}});
  con.MoveCursor(15, 25);
  con.SetColor(pc::Yellow, pc::DarkGrey);
  con.Print({{"Watt: ", Comma}, {power_watts, EndOfLine}});
  con.MoveCursor(16, 25);
  con.SetColor(pc::Yellow, pc::DarkGrey);
  con.Print({{"Tempo: ", Comma}, {use_hours, EndOfLine}});
  con.MoveCursor(17, 25);
  con.SetColor(pc::Yellow, pc::DarkGrey);
  con.Print({{"Kilowattora: ", Comma}, {energy_kwh, EndOfLine}});
  con.MoveCursor(18, 25);
  con.SetColor(pc::Yellow, pc::DarkGrey);
  con.Print({{"Costo: ", Comma}, {cost_lire, EndOfLine}});
  // Over the last zone blank and the cost's sign position: a negative cost
  // loses its minus sign here.
  con.MoveCursor(18, 42);
  con.SetColor(pc::Yellow, pc::DarkGrey);
  con.Print({{"£."_cp437, EndOfLine}});
  con.MoveCursor(18, 55);
  con.SetColor(pc::Black, pc::Blue);
  con.Print({{"iva del 10% compresa", EndOfLine}});
  con.SetLine(19);
  con.MoveCursor(20, kKeep);
  con.SetColor(pc::Black, pc::Green);
  con.Print({{Repeat(2, ' ') + "Vuoi fare un nuovo calcolo?" + Repeat(37, ' '), EndOfLine}});
  con.MoveCursor(20, 33);
  con.SetColor(pc::Red);
  con.Print({{"1=Si", EndOfLine}});
  con.MoveCursor(20, 42);
  con.SetColor(pc::Black);
  con.Print({{"2=No", EndOfLine}});
  // Runs 8 columns past the green line.
  con.MoveCursor(20, 52);
  con.SetColor(pc::Yellow);
  con.Print({{"3=Stampa il risultato :", EndOfLine}});
  return Label::ResultKeyLoop;
}

Label Flow::ResultKeyLoop() {
  KeyText = con.PollKey();
  // Nothing yet, or an extended key.
  if (KeyText.size() != 1) return Label::ResultKeyLoop;
  result_choice = static_cast<uint8_t>(KeyText[0]);
  switch (result_choice) {
    case 27: return Label::ExitProgram;
    case '1': return Label::CostScreen;
    case '2': return Label::MenuScreen;
    case '3': return Label::PrintPrompt;
    // In the colours the choices left, 14 on 2.
    default: Notice(19, 33, "Scelta errata"); return Label::MenuScreen;
  }
}

}  // namespace tavo
