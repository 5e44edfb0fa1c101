// The table of terminal types against the terminfo entries installed here
// (ncurses-term has them all), and the traits of the types it lacks.
#include "platform/terminal/screen/terminal_type.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <ostream>
#include <string>

#include "support/case_name.h"
#include "support/system_tool.h"

namespace tavo::terminal {
namespace {

// What a command writes to standard output; nullopt when it fails.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char bytes[4096];
  for (std::size_t count; (count = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;) out.append(bytes, count);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

TEST(TerminalTypeTableTest, EachRowSaysWhatItsTerminfoEntrySays) {
  const test::SystemToolPath infocmp = test::FindSystemTool("infocmp");
  const test::SystemToolPath tput = test::FindSystemTool("tput");
  ASSERT_EQ(infocmp.error + tput.error, "");
  for (const TypeRow& row : KnownTypes()) {
    SCOPED_TRACE(std::string(row.name));
    const std::string name(row.name);
    const auto entry = Output(infocmp.path + " -1 " + name + " 2>/dev/null");
    ASSERT_TRUE(entry.has_value()) << "no terminfo entry (ncurses-term)";
    EXPECT_EQ(entry->find("\tbce,") != std::string::npos, row.bce);
    // Colour 9 as a background: SGR 101 where setab uses 100-107.
    const auto bright = Output(tput.path + " -T " + name + " setab 9 2>/dev/null");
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
