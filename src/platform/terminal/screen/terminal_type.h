// What a terminal's type (TERM) says the frames may rely on.
#pragma once

#include <span>
#include <string_view>

#include "platform/terminal/screen/renderer.h"

namespace tavo::terminal {

// One terminal type as its terminfo entry describes it.
struct TypeRow {
  std::string_view name;
  bool bce;                // erasing fills with the current background
  bool bright_background;  // its setab sends SGR 100-107 for colours 8-15
  bool bright_rgb = true;  // a 24-bit background shows colours 8-15
};

// The table of the types known, one row each.
std::span<const TypeRow> KnownTypes();

// The traits of a type: those of its own row in the table, else erasing as
// its family (the name before the first '-' or '.') does, with the dark
// backgrounds only; else nothing but writing and the dark backgrounds.
TerminalTraits TraitsOfType(std::string_view term);

}  // namespace tavo::terminal
