#include <array>
#include <variant>

#include "app/flow.h"

namespace tavo {
namespace {

// What a jump to a label runs: its body, which returns the next label.
using LabelBody = Label (Flow::*)();
// Marks the labels of subroutines: they are entered through Flow::Subroutine
// with their arguments, never jumped to.
struct Subroutine {};

struct LabelRow {
  Label label;
  int line;  // the nearest numbered place at or before the label
  std::variant<LabelBody, Subroutine> body;
};

}  // namespace

// A friend of Flow, so that its rows can name the private bodies.
struct LabelTable {
  static constexpr auto kRows = std::to_array<LabelRow>({
      {Label::HomeScreen, 10, &Flow::HomeScreen},
      {Label::MenuScreen, 55, &Flow::MenuScreen},
      {Label::MenuKeyLoop, 55, &Flow::MenuKeyLoop},
      {Label::CostScreen, 80, &Flow::CostScreen},  // from the row-20 choices on: 19
      {Label::ResultKeyLoop, 19, &Flow::ResultKeyLoop},
      {Label::PrintPrompt, 66, &Flow::PrintPrompt},
      {Label::PrintKeyLoop, 66, &Flow::PrintKeyLoop},
      {Label::PrintReport, 101, &Flow::PrintReport},
      {Label::PrintingNotice, 101, Subroutine{}},  // the timer handler
      {Label::PrinterFailure, 101, &Flow::PrinterFailure},
      {Label::InfoScreen, 100, &Flow::InfoScreen},
      {Label::InfoKeyLoop, 100, &Flow::InfoKeyLoop},
      {Label::ExitProgram, 99, &Flow::ExitProgram},
      {Label::DrawPanel, 99, Subroutine{}},
      {Label::PutText, 99, Subroutine{}},
  });
};

namespace {

constexpr const auto& kLabels = LabelTable::kRows;

// The rows stand in the order of the labels, so a label indexes its row, and
// the last row is the last label of the program text.
constexpr bool RowsInLabelOrder() {
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    if (static_cast<std::size_t>(kLabels[i].label) != i) return false;
  }
  return kLabels.back().label == Label::PutText;
}
static_assert(RowsInLabelOrder());

const LabelRow& RowOf(Label label) { return kLabels[static_cast<std::size_t>(label)]; }

}  // namespace

int LineOf(Label label) { return RowOf(label).line; }

std::string Repeat(int n, char code) { return std::string(static_cast<std::size_t>(n), code); }

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

Label Flow::Run(Label label) {
  // A jump to a subroutine's label is a fault of the flow: std::get throws.
  const LabelBody body = std::get<LabelBody>(RowOf(label).body);
  con.EnterLabel(LineOf(label), IdOf(label));
  return (this->*body)();
}

void RunProgram(Platform& platform) {
  Console con(platform);
  Flow flow(con);
  con.StartUp();
  Label label = Label::HomeScreen;
  for (;;) {
    try {
      label = flow.Run(label);
    } catch (const RuntimeError& error) {
      label = LabelOf(con.Trap(error));
    }
  }
}

}  // namespace tavo
