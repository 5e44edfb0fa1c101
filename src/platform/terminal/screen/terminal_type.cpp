#include "platform/terminal/screen/terminal_type.h"

#include <array>

namespace tavo::terminal {
namespace {

// The types as their terminfo entries describe them (tests check the table
// against the installed entries).
constexpr auto kTypes = std::to_array<TypeRow>({
    {"xterm", true, false},
    {"xterm-color", false, false},  // an old xterm
    {"xterm-16color", true, true},
    {"xterm-88color", true, true},
    {"xterm-256color", true, true},
    {"xterm-kitty", false, true},
    {"alacritty", true, true},
    {"linux", true, false, false},          // the console: 8 backgrounds only, however asked
    {"linux-16color", true, false, false},  // bright backgrounds there need the blink bit
    {"screen", false, false},
    {"screen-16color", false, true},
    {"screen-256color", false, true},
    {"tmux", false, false},
    {"tmux-256color", false, true},
    {"rxvt", true, false},
    {"rxvt-unicode", true, false},  // setab is 48;5 for every colour
    {"rxvt-unicode-256color", true, false},
    {"st", true, false},
    {"st-256color", true, true},
    {"konsole", true, false},
    {"konsole-256color", true, true},
    {"gnome", true, false},
    {"gnome-256color", true, true},
    {"vte", true, false},
    {"vte-256color", true, true},
    {"putty", true, false},
    {"putty-256color", true, true},
    {"mlterm", true, false},
    {"Eterm", true, false},
    {"iterm2", true, true},
    {"ms-terminal", true, true},
    {"mintty", true, true},
    {"vt100", false, false},
    {"vt220", false, false},
    {"ansi", false, false},
});

const TypeRow* Row(std::string_view name) {
  for (const TypeRow& row : kTypes) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

std::span<const TypeRow> KnownTypes() { return kTypes; }

TerminalTraits TraitsOfType(std::string_view term) {
  if (const TypeRow* row = Row(term)) return TerminalTraits{row->bce, row->bright_background, row->bright_rgb};
  const TypeRow* family = Row(term.substr(0, term.find_first_of("-.")));
  return TerminalTraits{family != nullptr && family->bce, false, family == nullptr || family->bright_rgb};
}

}  // namespace tavo::terminal
