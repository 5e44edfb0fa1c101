#include <array>

#include "app/flow.h"

namespace tavo {
namespace {

using LabelBody = Label (Flow::*)();

struct LabelRow {
  Label label;
  int line;
};

// Each label with the line number of the nearest numbered place at or before it.
constexpr std::array<LabelRow, kLabelCount> kLines = {{
    {Label::HomeScreen, 10},
    {Label::MenuScreen, 55},
    {Label::MenuKeyLoop, 55},
    {Label::CostScreen, 80},     // from the row-20 choices on: 19
    {Label::ResultKeyLoop, 19},
    {Label::PrintPrompt, 66},
    {Label::PrintKeyLoop, 66},
    {Label::PrintReport, 101},
    {Label::PrintingNotice, 101},
    {Label::PrinterFailure, 101},
    {Label::InfoScreen, 100},
    {Label::InfoKeyLoop, 100},
    {Label::ExitProgram, 99},
    {Label::DrawPanel, 99},
    {Label::PutText, 99},
}};

// The rows stand in the order of the labels, so a label indexes its row.
constexpr bool RowsInLabelOrder() {
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    if (static_cast<std::size_t>(kLines[i].label) != i) return false;
  }
  return true;
}
static_assert(RowsInLabelOrder());

}  // namespace

int LineOf(Label label) { return kLines[static_cast<std::size_t>(label)].line; }

std::string Repeat(int n, char code) { return std::string(static_cast<std::size_t>(n), code); }

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

Label Flow::Run(Label label) {
  static constexpr std::array<LabelBody, kLabelCount> kBodies = {
      &Flow::HomeScreen,    &Flow::MenuScreen,    &Flow::MenuKeyLoop,  &Flow::CostScreen,
      &Flow::ResultKeyLoop, &Flow::PrintPrompt,   &Flow::PrintKeyLoop, &Flow::PrintReport,
      nullptr /* PrintingNotice: a subroutine */, &Flow::PrinterFailure, &Flow::InfoScreen,
      &Flow::InfoKeyLoop,   &Flow::ExitProgram,   nullptr /* DrawPanel */, nullptr /* PutText */};
  const auto index = static_cast<std::size_t>(label);
  con.EnterLabel(LineOf(label), static_cast<uint16_t>(index));
  return (this->*kBodies[index])();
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
      label = static_cast<Label>(con.Trap(error));
    }
  }
}

}  // namespace tavo
