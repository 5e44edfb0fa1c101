// The table of terminal types against the terminfo entries installed here
// (ncurses-term has them all), and the traits of the types it lacks.
#include "platform/terminal/screen/terminal_type.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_name.h"
#include "support/command_output.h"
#include "support/system_tool.h"

namespace tavo::terminal {
namespace {

// What a command writes to standard output; nullopt when it fails.
std::optional<std::string> Output(const std::string& command) {
  test::CommandResult result = test::RunCommand(command);
  if (!result.succeeded) return std::nullopt;
  return result.output;
}

TEST(TerminalTypeTableTest, EachRowSaysWhatItsTerminfoEntrySays) {
  const test::SystemToolPath infocmp = test::FindSystemTool("infocmp");
  const test::SystemToolPath tput = test::FindSystemTool("tput");
  ASSERT_EQ(infocmp.error + tput.error, "");
  for (const TypeRow& row : KnownTypes()) {
    SCOPED_TRACE(std::string(row.name));
    const std::string name(row.name);
    const auto entry = Output(infocmp.path + " -1 " + name);
    ASSERT_TRUE(entry.has_value()) << "no terminfo entry (ncurses-term)";
    EXPECT_EQ(entry->find("\tbce,") != std::string::npos, row.bce);
    // Colour 9 as a background: SGR 101 where setab uses 100-107.
    const auto bright = Output(tput.path + " -T " + name + " setab 9");
    EXPECT_EQ(bright.value_or("") == "\x1b[101m", row.bright_background);
  }
}

struct TraitsCase {
  const char* name;
  const char* term;
  TerminalTraits traits;
};
std::string Name(const TraitsCase& c) { return c.name; }
void PrintTo(const TraitsCase& c, std::ostream* out) { *out << Name(c); }

const TraitsCase kTraits[] = {
    {"XtermWith256Colours", "xterm-256color", {true, true, true}},
    {"PlainXterm", "xterm", {true, false, true}},
    {"GnuScreen", "screen", {false, false, true}},
    {"GnuScreenWith256Colours", "screen-256color", {false, true, true}},
    {"LinuxConsole", "linux", {true, false, false}},
    {"KittyByItsType", "xterm-kitty", {false, true, true}},
    // Types not in the table: erasing as their family, dark backgrounds only.
    {"VariantOfAFamilyWithBce", "xterm-24bit", {true, false, true}},
    {"VariantOfScreen", "screen.xterm-256color", {false, false, true}},
    {"VariantOfTheConsole", "linux-m1", {true, false, false}},
    {"Unknown", "frobnitz", {false, false, true}},
    {"Unset", "", {false, false, true}},
};

class TerminalTraitsTest : public ::testing::TestWithParam<TraitsCase> {};
INSTANTIATE_TEST_SUITE_P(Types, TerminalTraitsTest, ::testing::ValuesIn(kTraits), CaseName<TraitsCase>);

TEST_P(TerminalTraitsTest, FollowTheTableOrTheFamily) {
  const TerminalTraits got = TraitsOfType(GetParam().term);
  const TerminalTraits& want = GetParam().traits;
  EXPECT_EQ(got.erase_keeps_colour, want.erase_keeps_colour);
  EXPECT_EQ(got.bright_backgrounds, want.bright_backgrounds);
  EXPECT_EQ(got.bright_rgb_backgrounds, want.bright_rgb_backgrounds);
}

}  // namespace
}  // namespace tavo::terminal
