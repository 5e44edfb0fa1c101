/*
 * Turns the command line and the TERM value into either a decision to go on or an exit status.
 * HandleOptions gathers the arguments, lets DecideOptions reduce them to one action, then writes
 * the matching text or runs the printer check. HandleTerminalType does the same for the terminal's
 * type, with TerminalRefusalText as its judge. Both handlers return an empty optional when the
 * program may start and a status when it must end. The functions share no mutable state; texts
 * that were asked for go to standard output, refusals to standard error.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tavo_version.h"

namespace tavo {
namespace {

// Each option in its long and its short form, as GNU tools spell them.
constexpr auto kHelpOptions = std::to_array<std::string_view>({"--help", "-h"});
constexpr auto kVersionOptions = std::to_array<std::string_view>({"--version", "-V"});
constexpr std::string_view kCheckPrinterOption = "--check-printer";

// Kept in step with the manual page, which says the same at more length.
constexpr std::string_view kUsage =
    "Usage: tavo [-h | --help | -V | --version | --check-printer]\n"
    "\n"
    "TAVO works out what the electricity used by one appliance costs. Type its\n"
    "power in watts and its hours of use: it shows the energy in kilowatt-hours\n"
    "and the cost in lire at 251 lire per kWh, 10% VAT included, and can print a\n"
    "14-line report. It runs full screen, in Italian, on an 80x25 colour text\n"
    "screen; the terminal must use UTF-8 and have at least 80x24 cells.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this text and end\n"
    "  -V, --version  print the version and end\n"
    "  --check-printer\n"
    "                 say what TAVO_LPT1 leads to and whether a report would\n"
    "                 print now, without printing; exit 0 if it would, 1 if not\n"
    "\n"
    "Keys:\n"
    "  main menu     1 cost, 2 tariff (not available), 3 information, 4 or Esc end\n"
    "  result        1 new calculation, 2 menu, 3 print, Esc end\n"
    "  print prompt  any key prints, Esc ends\n"
    "  information   any key returns to the menu, Esc ends\n"
    "  printer error any key returns to the home screen\n"
    "  typing a number: digits, Enter, Left, Right, Home, End, Ctrl+Left,\n"
    "      Ctrl+Right, Backspace, Delete, Ctrl+End, Esc (clear), Insert, Tab,\n"
    "      Ctrl+T (key labels), Ctrl+C or Ctrl+Break (end, after one more key)\n"
    "  anywhere      Ctrl+PrtSc echoes the screen to the printer, Pause pauses\n"
    "\n"
    "Environment:\n"
    "  TAVO_LPT1  where the report is printed (LPT1):\n"
    "               cups:NAME    the CUPS destination NAME (or NAME/INSTANCE)\n"
    "               cups:        the default CUPS destination\n"
    "               /PATH        a character device, such as /dev/usb/lp0\n"
    "               unset/empty  the default CUPS destination when CUPS has one,\n"
    "                            otherwise /dev/lp0\n"
    "             anything else gives \"Periferica non disponibile\"\n"
    "  CUPS_SERVER  the CUPS scheduler to ask: a host[:port] or a socket's path;\n"
    "             unset, CUPS's client configuration decides\n"
    "  TERM       the terminal's type; unset, empty or dumb is refused, since\n"
    "             the screen needs a terminal that takes ANSI escape sequences\n"
    "  COLORTERM  truecolor or 24bit: the exact VGA colours; otherwise the 16\n"
    "             ANSI colours of the terminal's palette\n"
    "  ESCDELAY   milliseconds between the bytes of a key's sequence before Esc\n"
    "             counts alone, 0 to 1000 (default 100)\n"
    "\n"
    "Exit status:\n"
    "  0    normal end, also when redirected input ends in a key loop\n"
    "  N    after an untrapped run-time error, its number (62: redirected\n"
    "       input ran out while typing a number; 6: overflow)\n"
    "  130  Ctrl+C or Ctrl+Break while typing a number\n"
    "  255  R6000 or R6002\n"
    "  2    a wrong command line\n"
    "  1    TERM unset, empty or dumb; or this text could not be written\n"
    "\n"
    "See tavo(1) for more.\n";

// Printable ASCII; everything else is escaped, so that no argument can
// move the cursor or change the terminal's modes on its way to the user.
bool Shown(unsigned char byte) { return byte >= 0x20 && byte < 0x7f; }

// Compares whole arguments, case included: "-V" matches but "-v" does not, and neither "-hV" nor
// "--help=x" is split up, so those end as unknown arguments.
bool IsOneOf(std::string_view argument, std::span<const std::string_view> options) {
  return std::find(options.begin(), options.end(), argument) != options.end();
}

// Writes the whole text to standard output; false when it did not all go.
bool WriteOut(std::string_view text) {
  // The flush is part of the test because stdout may be buffered: a full disk or closed pipe can
  // show up only when the buffer is written out, after fwrite has reported the full count.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

// Order on the command line does not matter among known options: Help outranks Version, which
// outranks CheckPrinter, so "-V --check-printer -h" gives Help. With no arguments the decision
// keeps its initial action.
OptionDecision DecideOptions(std::span<const std::string_view> arguments) {
  OptionDecision decision;
  for (const std::string_view argument : arguments) {
    if (IsOneOf(argument, kHelpOptions)) {
      decision.action = OptionAction::Help;
    } else if (IsOneOf(argument, kVersionOptions)) {
      if (decision.action != OptionAction::Help) decision.action = OptionAction::Version;
    } else if (argument == kCheckPrinterOption) {
      // Replaces only the plain Run, so a Help or Version found earlier stands.
      if (decision.action == OptionAction::Run) decision.action = OptionAction::CheckPrinter;
    } else {
      // Returns at once, overriding even an earlier Help: "--help foo" is refused, naming foo.
      // Only the first unknown argument is reported.
      return OptionDecision{OptionAction::Refuse, argument};
    }
  }
  return decision;
}

std::string_view UsageText() { return kUsage; }

std::string VersionText() {
  return "TAVO " + std::string(kVersionMajorMinor) + " (" + std::string(kVersionFull) + ")\n";
}

std::string RefusalText(std::string_view argument) {
  std::string shown;
  for (const char ch : argument) {
    // The cast keeps bytes from 0x80 up positive where char is signed; otherwise %02X would get a
    // sign-extended value and print eight digits instead of two.
    const auto byte = static_cast<unsigned char>(ch);
    if (Shown(byte)) {
      shown += ch;
    } else {
      // Room for the backslash, the x, two hex digits and the terminating null: an Esc byte
      // becomes \x1B.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return "tavo: unknown argument '" + shown + "'; try 'tavo --help'\n";
}

// An empty result means the type is accepted, which HandleTerminalType relies on. The null test
// must come first, since the later branches read the string. Only the exact name "dumb" is
// refused.
std::string TerminalRefusalText(const char* term) {
  const char* what = nullptr;
  if (term == nullptr) {
    what = "TERM is not set";
  } else if (*term == '\0') {
    what = "TERM is empty";
  } else if (std::strcmp(term, "dumb") == 0) {
    what = "TERM is dumb";
  } else {
    return "";
  }
  return "tavo: " + std::string(what) +
         "; the screen needs a terminal that takes ANSI escape sequences, named by TERM (e.g. xterm-256color)\n";
}

std::optional<int> HandleTerminalType(const char* term) {
  const std::string refusal = TerminalRefusalText(term);
  if (refusal.empty()) return std::nullopt;
  std::fputs(refusal.c_str(), stderr);
  return kExitNoTerminal;
}

std::optional<int> HandleOptions(int argc, const char* const* argv, int (*check_printer)()) {
  // Skips the program name. With argc 0 there is none to skip, and starting at argv + 1 would put
  // the start of the range behind its end.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const OptionDecision decision = DecideOptions(arguments);
  switch (decision.action) {
    case OptionAction::Run: return std::nullopt;
    case OptionAction::Help: return WriteOut(UsageText()) ? 0 : kExitWriteFailed;
    case OptionAction::Version: return WriteOut(VersionText()) ? 0 : kExitWriteFailed;
    // The callback runs for this action only, and its result becomes the exit status unchanged.
    case OptionAction::CheckPrinter: return check_printer();
    case OptionAction::Refuse: std::fputs(RefusalText(decision.refused).c_str(), stderr); return kExitUsage;
  }
  // Reached only if action holds a value outside the cases above, each of which returns.
  return kExitUsage;
}

}  // namespace tavo
