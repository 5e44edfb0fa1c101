// The command line: no argument runs the program; --help and --version
// (-h and -V) answer on standard output and end; anything else is refused before the
// terminal is touched. So is a terminal type that cannot show the screen.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavo {

// Exit statuses of the command line itself.
inline constexpr int kExitUsage = 2;        // an argument that is not an option
inline constexpr int kExitWriteFailed = 1;  // the answer could not be written
inline constexpr int kExitNoTerminal = 1;   // TERM names no terminal that shows the screen

enum class OptionAction {
  Run,           // no argument: the program starts
  Help,          // --help or -h
  Version,       // --version or -V
  CheckPrinter,  // --check-printer
  Refuse,        // anything else
};

// What the command line asks for, and the first argument refused.
struct OptionDecision {
  OptionAction action = OptionAction::Run;
  std::string_view refused;
};

// Decides from the arguments after the program name. An unknown argument
// anywhere refuses the whole line; otherwise --help wins over --version, and
// both over --check-printer.
OptionDecision DecideOptions(std::span<const std::string_view> arguments);

// The usage text that --help prints.
std::string_view UsageText();

// The one line that --version prints, with its line end.
std::string VersionText();

// The one line written to standard error for a refused argument, with its
// line end; bytes that a terminal would act on are shown as \xNN.
std::string RefusalText(std::string_view argument);

// Handles the command line: nullopt when the program is to run, otherwise
// the exit status after the answer has been written. check_printer runs the
// printer check and gives its exit status.
std::optional<int> HandleOptions(int argc, const char* const* argv, int (*check_printer)());

// The one line written to standard error, with its line end, when TERM
// (nullptr when unset) names no terminal that takes escape sequences: unset,
// empty or "dumb"; empty when the program can run.
std::string TerminalRefusalText(const char* term);

// Refuses a terminal type that cannot show the screen, before anything is
// written to the terminal: nullopt when the program can run, otherwise the
// exit status after the line has been written.
std::optional<int> HandleTerminalType(const char* term);

}  // namespace tavo
