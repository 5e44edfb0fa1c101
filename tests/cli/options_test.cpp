// The command line: the decision as a table, the texts, and the built
// program answering --help, --version, -h, -V and a wrong argument in a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "support/case_name.h"
#include "support/pty_harness.h"

namespace tavo {

// Beside OptionAction, so that failure messages name the action.
static void PrintTo(OptionAction action, std::ostream* out) {
  constexpr const char* kNames[] = {"Run", "Help", "Version", "Refuse"};
  *out << kNames[static_cast<int>(action)];
}

namespace {

// One command line and what must be decided about it. The arguments come without the program's
// name, so a plain start is the empty list. The views point at string literals, which outlive the
// test.
struct DecisionCase {
  const char* name;
  std::vector<std::string_view> arguments;
  OptionAction action;
  // Empty when nothing is refused, but also when the refused argument is itself empty, so only the
  // action tells NoArgument from Empty.
  std::string_view refused;
};
std::string Name(const DecisionCase& c) { return c.name; }
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DecisionCase& c, std::ostream* out) { *out << Name(c); }

class OptionDecisionTable : public testing::TestWithParam<DecisionCase> {};

TEST_P(OptionDecisionTable, DecidesTheAction) {
  const DecisionCase& c = GetParam();
  const OptionDecision decision = DecideOptions(c.arguments);
  EXPECT_EQ(decision.action, c.action);
  EXPECT_EQ(decision.refused, c.refused);
}

// The rows fix an order of precedence that does not depend on position. An unknown argument beats
// everything, so -h followed by z is refused and names z; then help beats version, and version
// beats the printer check. Of several unknown arguments the first is named: a and b give a.
// Options match only as whole, case-sensitive words, so --he, -hV and --help=yes are all refused.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionDecisionTable,
    testing::Values(
        DecisionCase{"NoArgument", {}, OptionAction::Run, ""}, DecisionCase{"Help", {"--help"}, OptionAction::Help, ""},
        DecisionCase{"Version", {"--version"}, OptionAction::Version, ""},
        DecisionCase{"HelpTwice", {"--help", "--help"}, OptionAction::Help, ""},
        DecisionCase{"HelpBeforeVersion", {"--help", "--version"}, OptionAction::Help, ""},
        DecisionCase{"HelpAfterVersion", {"--version", "--help"}, OptionAction::Help, ""},
        DecisionCase{"CheckPrinter", {"--check-printer"}, OptionAction::CheckPrinter, ""},
        DecisionCase{"HelpOverCheckPrinter", {"--check-printer", "--help"}, OptionAction::Help, ""},
        DecisionCase{"VersionOverCheckPrinter", {"--check-printer", "--version"}, OptionAction::Version, ""},
        DecisionCase{"CheckPrinterWithValue", {"--check-printer=cups:"}, OptionAction::Refuse, "--check-printer=cups:"},
        DecisionCase{"Unknown", {"--bogus"}, OptionAction::Refuse, "--bogus"},
        DecisionCase{"ShortHelp", {"-h"}, OptionAction::Help, ""},
        DecisionCase{"ShortVersion", {"-V"}, OptionAction::Version, ""},
        DecisionCase{"ShortHelpAfterShortVersion", {"-V", "-h"}, OptionAction::Help, ""},
        DecisionCase{"ShortVersionAfterLongHelp", {"--help", "-V"}, OptionAction::Help, ""},
        DecisionCase{"ShortOptionsTogether", {"-hV"}, OptionAction::Refuse, "-hV"},
        DecisionCase{"LowerCaseV", {"-v"}, OptionAction::Refuse, "-v"},
        DecisionCase{"UpperCaseH", {"-H"}, OptionAction::Refuse, "-H"},
        DecisionCase{"LongNameWithOneDash", {"-help"}, OptionAction::Refuse, "-help"},
        DecisionCase{"UnknownAfterShortHelp", {"-h", "z"}, OptionAction::Refuse, "z"},
        DecisionCase{"Abbreviation", {"--he"}, OptionAction::Refuse, "--he"},
        DecisionCase{"WithValue", {"--help=yes"}, OptionAction::Refuse, "--help=yes"},
        DecisionCase{"UpperCase", {"--HELP"}, OptionAction::Refuse, "--HELP"},
        DecisionCase{"Word", {"help"}, OptionAction::Refuse, "help"},
        DecisionCase{"Empty", {""}, OptionAction::Refuse, ""},
        DecisionCase{"DoubleDash", {"--"}, OptionAction::Refuse, "--"},
        DecisionCase{"UnknownAfterHelp", {"--help", "x"}, OptionAction::Refuse, "x"},
        DecisionCase{"UnknownBeforeVersion", {"y", "--version"}, OptionAction::Refuse, "y"},
        DecisionCase{"FirstUnknownNamed", {"a", "b"}, OptionAction::Refuse, "a"}),
    CaseName<DecisionCase>);

struct RefusalCase {
  const char* name;
  std::string_view argument;
  // The argument as the message must spell it, with the bytes that are not plain ASCII written out
  // in hexadecimal.
  std::string_view shown;
};
std::string Name(const RefusalCase& c) { return c.name; }
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << Name(c); }

class OptionRefusalText : public testing::TestWithParam<RefusalCase> {};

TEST_P(OptionRefusalText, OneLineNamingTheArgumentAndTheHelp) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(RefusalText(c.argument), "tavo: unknown argument '" + std::string(c.shown) + "'; try 'tavo --help'\n");
}

// Escaping goes byte by byte, as a backslash, x and two upper-case digits, so that no control
// sequence in an argument reaches the terminal. In the Escape row only the first byte changes and
// [2J stays readable. The two bytes C3 A8 of one UTF-8 letter become two escapes, and C2 9B, a
// control character in UTF-8, is treated the same way.
INSTANTIATE_TEST_SUITE_P(Options, OptionRefusalText,
                         testing::Values(RefusalCase{"Plain", "--bogus", "--bogus"}, RefusalCase{"Empty", "", ""},
                                         RefusalCase{"Escape", "\x1b[2J", "\\x1B[2J"},
                                         RefusalCase{"LineBreak", "a\nb\r", "a\\x0Ab\\x0D"},
                                         RefusalCase{"Delete", "\x7f", "\\x7F"},
                                         RefusalCase{"Utf8", "\xc3\xa8", "\\xC3\\xA8"},
                                         RefusalCase{"C1Control", "\xc2\x9b", "\\xC2\\x9B"}),
                         CaseName<RefusalCase>);

// The built program's version cases further down expect these same bytes, so a new version number
// has to be changed there too.
TEST(OptionTexts, VersionIsTheProjectVersionOnOneLine) { EXPECT_EQ(VersionText(), "TAVO 3.1 (3.1.0)\n"); }

TEST(OptionTexts, UsageFitsEightyColumnsAndNamesWhatItMust) {
  const std::string usage(UsageText());
  // Stops the test here on an empty text, because back() on an empty string is undefined.
  ASSERT_FALSE(usage.empty());
  EXPECT_EQ(usage.back(), '\n');
  std::istringstream lines(usage);
  // getline drops the line break, so neither the length nor the character check below sees it.
  for (std::string line; std::getline(lines, line);) {
    // The size counts bytes, which equal columns only because the next check allows nothing but
    // printable ASCII. A limit of 79 leaves the last of eighty columns free.
    EXPECT_LE(line.size(), 79u) << line;
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative, and so
    // below 0x20, or above 0x7e. A tab fails as well, since its width would upset the column
    // count.
    for (const char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "not plain ASCII: " << line;
  }
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: 0 when the text begins so, npos otherwise.
  EXPECT_EQ(usage.rfind("Usage: tavo [-h | --help | -V | --version | --check-printer]\n", 0), 0u);
  for (const char* word : {"-h, --help",
                           "-V, --version",
                           "--check-printer",
                           "Esc",
                           "Ctrl+PrtSc",
                           "Pause",
                           "TAVO_LPT1",
                           "cups:NAME",
                           "cups:",
                           "/dev/lp0",
                           "\"Periferica non disponibile\"",
                           "COLORTERM",
                           "truecolor",
                           "24bit",
                           "CUPS_SERVER",
                           "ESCDELAY",
                           "62",
                           "130",
                           "255",
                           "R6000",
                           "R6002"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

// ---------------------------------------------------------------------------
// The built program

// What the terminal shows of text written with the terminal's line ends.
std::string OnTerminal(std::string_view text) {
  // A terminal in its usual output mode sends a carriage return before each line feed, so "a\n"
  // arrives as "a\r\n". Expected texts are therefore kept with plain line feeds and converted only
  // for the comparison.
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// One run of the program. Its two output streams are expected separately, so an answer sent to the
// wrong one fails even when its text is right.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string stdout_bytes;    // what arrives on standard output, a pipe
  std::string terminal_bytes;  // what the terminal gets: standard error
};
std::string Name(const CommandLineCase& c) { return c.name; }
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << Name(c); }

class BinaryCommandLine : public testing::TestWithParam<CommandLineCase> {};

// Runs the program with the case's command line, in the given environment,
// and expects its answer and nothing else.
void ExpectOnlyTheAnswer(const CommandLineCase& c,
                         std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  pty::SpawnOptions options;
  options.arguments = c.arguments;
  options.environment = std::move(environment);
  // With standard output on a pipe, only what goes to standard error is left to show up on the
  // terminal.
  options.stdout_to_pipe = true;
  pty::Session s(options);
  ASSERT_TRUE(s.Start()) << s.error();
  const auto status = s.WaitExit();
  // The status is read through the optional below, so a program that is still running has to stop
  // the check here.
  ASSERT_TRUE(status.has_value()) << "still running\n" << s.ScreenDump();
  EXPECT_TRUE(status->exited && status->code == c.status) << pty::Describe(*status);
  EXPECT_EQ(s.StdoutBytes(), c.stdout_bytes);
  // No mode change, no screen drawn, no cursor hidden: only the message.
  EXPECT_EQ(s.TerminalBytes(), OnTerminal(c.terminal_bytes));
  // Not implied by the comparison above: if RefusalText let an escape byte through, the expected
  // and the actual text would both hold it and still be equal.
  EXPECT_EQ(s.TerminalBytes().find('\x1b'), std::string::npos) << "an escape sequence was written";
  EXPECT_TRUE(pty::SameModes(s.ModesNow(), s.ModesBefore()))
      << "before: " << pty::DescribeModes(s.ModesBefore()) << "\nafter:  " << pty::DescribeModes(s.ModesNow());
}

TEST_P(BinaryCommandLine, AnswersAndLeavesTheTerminalAlone) { ExpectOnlyTheAnswer(GetParam()); }

// The refusals are expected as RefusalText gives them, whose wording the table above pins down.
// These rows check that the program sends that text to standard error, with the usage status and
// nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    Binary, BinaryCommandLine,
    testing::Values(CommandLineCase{"Help", {"--help"}, 0, std::string(UsageText()), ""},
                    CommandLineCase{"Version", {"--version"}, 0, "TAVO 3.1 (3.1.0)\n", ""},
                    CommandLineCase{"ShortHelp", {"-h"}, 0, std::string(UsageText()), ""},
                    CommandLineCase{"ShortVersion", {"-V"}, 0, "TAVO 3.1 (3.1.0)\n", ""},
                    CommandLineCase{"Unknown", {"--bogus"}, kExitUsage, "", RefusalText("--bogus")},
                    CommandLineCase{"Operand", {"1000"}, kExitUsage, "", RefusalText("1000")},
                    CommandLineCase{"EscapeInArgument", {"\x1b[31m"}, kExitUsage, "", RefusalText("\x1b[31m")}),
    CaseName<CommandLineCase>);

// ---------------------------------------------------------------------------
// The terminal type

struct TerminalTypeCase {
  std::optional<std::string> term;  // nullopt: unset
  // Supplies the name of the case as well as the command line and the expected result.
  CommandLineCase answer;
};
std::string Name(const TerminalTypeCase& c) { return c.answer.name; }
void PrintTo(const TerminalTypeCase& c, std::ostream* out) { *out << Name(c); }

class BinaryTerminalType : public testing::TestWithParam<TerminalTypeCase> {};

// A terminal type that takes no escape sequence gets one line and not one
// escape sequence; --help and --version answer whatever TERM says.
TEST_P(BinaryTerminalType, IsRefusedWithOneLineOrAnswered) {
  // An unset TERM and an empty one are different cases: nullopt stands for the first and an empty
  // string for the second.
  ExpectOnlyTheAnswer(GetParam().answer, {{"TERM", GetParam().term}});
}

// The command line is judged before the terminal. With TERM unset, -x still gets the message about
// the argument and the usage status, not the refusal of the terminal.
INSTANTIATE_TEST_SUITE_P(
    Binary, BinaryTerminalType,
    testing::Values(TerminalTypeCase{std::nullopt, {"Unset", {}, kExitNoTerminal, "", TerminalRefusalText(nullptr)}},
                    TerminalTypeCase{"", {"Empty", {}, kExitNoTerminal, "", TerminalRefusalText("")}},
                    TerminalTypeCase{"dumb", {"Dumb", {}, kExitNoTerminal, "", TerminalRefusalText("dumb")}},
                    TerminalTypeCase{std::nullopt, {"HelpUnset", {"--help"}, 0, std::string(UsageText()), ""}},
                    TerminalTypeCase{"dumb", {"VersionDumb", {"--version"}, 0, "TAVO 3.1 (3.1.0)\n", ""}},
                    TerminalTypeCase{std::nullopt, {"WrongArgumentUnset", {"-x"}, kExitUsage, "", RefusalText("-x")}}),
    CaseName<TerminalTypeCase>);

TEST(TerminalRefusal, OneLineNamingTermAndWhatIsNeeded) {
  // The cast gives the list one element type; a bare nullptr beside string literals would not let
  // it be deduced.
  for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
    const std::string line = TerminalRefusalText(term);
    // This has to stop the loop: for an empty line, size() - 1 wraps round to npos, which is also
    // what find returns, and the next check would pass.
    ASSERT_FALSE(line.empty()) << (term == nullptr ? "unset" : term);
    // The first line break is the last character, so the text is exactly one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.rfind("tavo: TERM ", 0), 0u) << line;
    EXPECT_NE(line.find("ANSI escape sequences"), std::string::npos) << line;
  }
  // An empty text means that the type is accepted. The name dumber shows that dumb is matched as a
  // whole word and not as a prefix.
  for (const char* term : {"xterm-256color", "linux", "vt100", "dumber"}) {
    EXPECT_EQ(TerminalRefusalText(term), "") << term;
  }
}

TEST(BinaryCommandLineOutput, AnswerThatCannotBeWrittenEndsWithOne) {
  for (const char* option : {"--help", "--version", "-h", "-V"}) {
    // Every write to /dev/full fails for lack of space, even though opening it succeeds. The
    // quotes keep a path with blanks in one piece for the shell.
    const std::string command = std::string("'") + TAVO_BINARY + "' " + option + " >/dev/full";
    // system() returns a wait status and not the exit code, hence the two macros below. The shell
    // passes on the exit code of the program it ran.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), kExitWriteFailed) << command;
  }
}

}  // namespace
}  // namespace tavo
