// The application: its labels, its global variables, and the runner that
// dispatches one label after another.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/console.h"
#include "pc/cp437.h"
#include "pc/pc_color.h"

namespace tavo {

// The labels of the flow, in the order they stand in the program text.
enum class Label : uint16_t {
  HomeScreen,
  MenuScreen,
  MenuKeyLoop,
  CostScreen,
  ResultKeyLoop,
  PrintPrompt,
  PrintKeyLoop,
  PrintReport,
  PrintingNotice,
  PrinterFailure,
  InfoScreen,
  InfoKeyLoop,
  ExitProgram,
  DrawPanel,
  PutText,
};

// A label as the services keep it, and back.
constexpr LabelId IdOf(Label label) { return LabelId{static_cast<uint16_t>(label)}; }
constexpr Label LabelOf(LabelId id) { return static_cast<Label>(id); }

// The line number that an error report names for a label's statements.
int LineOf(Label label);

// A run of n copies of one code page 437 character.
std::string Repeat(int n, char code);
// The texts one after another.
std::string Join(std::initializer_list<std::string_view> parts);
// The block and rule characters that the screens and the report share.
inline constexpr char kFullBlock = '\xDB';
inline constexpr char kRule = '\xC4';                 // a horizontal line
inline constexpr std::string_view kSide = "│"_cp437;  // a box's vertical side

class Flow {
 public:
  explicit Flow(Console& con) : con(con) {}

  // Runs one label and returns the next.
  Label Run(Label label);

 private:
  // The runner's table of labels names the bodies.
  friend struct LabelTable;

  // The global variables: they start as 0 or the empty text and are never reset.
  std::string KeyText;
  int16_t menu_choice = 0;
  float power_watts = 0;
  float use_hours = 0;
  float power_kw = 0;
  float energy_kwh = 0;
  float cost_lire = 0;
  int16_t result_choice = 0;
  int16_t print_choice = 0;
  float print_start = 0;
  float print_elapsed = 0;
  int16_t info_choice = 0;
  // The argument cells of DrawPanel and PutText.
  int16_t panel_top = 0, panel_left = 0, panel_bottom = 0, panel_right = 0;
  std::string put_text;
  int16_t put_high = 0, put_low = 0;

  Label HomeScreen();
  Label MenuScreen();
  Label MenuKeyLoop();
  Label CostScreen();
  Label ResultKeyLoop();
  Label PrintPrompt();
  Label PrintKeyLoop();
  Label PrintReport();
  Label PrinterFailure();
  Label InfoScreen();
  Label InfoKeyLoop();
  Label ExitProgram();
  // The timer handler, entered from EventCheck as a subroutine.
  void PrintingNotice();
  // The drawing subroutines of the failure dialog; they never change their arguments.
  void DrawPanel(const int16_t& top, const int16_t& left, const int16_t& bottom, const int16_t& right);
  void PutText(const std::string& text, const int16_t& high, const int16_t& low);
  // Runs a subroutine body with its own place for error reports.
  template <typename Body>
  void Subroutine(Label label, Body body);
  // A notice of the key loops: beep, the text at (row, column), one second.
  void Notice(int row, int column, std::string_view text);
  // Lines of a box, one print statement each, from (row, column) down, each
  // after its own cursor move and colours.
  void BoxLines(int row, int column, int foreground, int background, std::initializer_list<std::string_view> lines);

  Console& con;
};

template <typename Body>
void Flow::Subroutine(Label label, Body body) {
  const Place caller = con.place();
  con.EnterLabel(LineOf(label), IdOf(label));
  body();
  con.RestorePlace(caller);
}

// Runs the whole program on a platform; ends through the platform's exit.
[[noreturn]] void RunProgram(Platform& platform);

}  // namespace tavo
