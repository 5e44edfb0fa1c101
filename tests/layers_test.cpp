// The layers of src/: every #include "..." of a source file must point at its
// own folder or at a layer below it. A file that reaches up, or into a sibling
// it must not use, fails here with its name and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_name.h"

namespace {

struct Layer {
  std::string_view folder;                      // a file's folder below src/ ("" for src/ itself)
  std::array<std::string_view, 6> may_include;  // path prefixes; empty ones unused
};

// The machine interface that every platform provides.
constexpr std::string_view kPlatformInterface = "console/platform.h";

// From the top down; a folder not listed may include nothing of ours.
constexpr auto kLayers = std::to_array<Layer>({
    {"", {"cli/", "app/", "platform/terminal/", "platform/web/"}},  // the entry points
    {"cli", {"cli/", "tavo_version.h"}},                            // the command line
    {"app", {"app/", "console/", "pc/"}},                           // the flow
    {"console", {"console/", "pc/"}},                               // the services
    {"platform/terminal",                                           // the Linux side's top
     {"platform/terminal/", kPlatformInterface, "pc/"}},
    {"platform/terminal/screen", {"platform/terminal/screen/", kPlatformInterface, "pc/"}},
    {"platform/terminal/keys", {"platform/terminal/keys/", kPlatformInterface, "pc/"}},
    {"platform/terminal/printer", {"platform/terminal/printer/", kPlatformInterface, "pc/"}},
    {"platform/sim", {"platform/sim/", kPlatformInterface, "pc/"}},  // the test machine
    {"platform/web", {"platform/web/", kPlatformInterface, "pc/"}},  // the browser
    {"pc", {"pc/"}},                                                 // the PC's facts
});

// Whether a file in `folder` (below src/) may include `path`.
bool IncludeAllowed(std::string_view folder, std::string_view path) {
  for (const Layer& layer : kLayers) {
    if (layer.folder != folder) continue;
    for (std::string_view prefix : layer.may_include) {
      if (!prefix.empty() && path.starts_with(prefix)) return true;
    }
    return false;
  }
  return false;
}

struct IncludeCase {
  std::string_view folder;
  std::string_view path;
  bool allowed;
};

// "platform/terminal" reads "platform_terminal" in a test's name.
std::string PathPart(std::string_view path) {
  std::string dotted(path);
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  return tavo::NamePart(dotted);
}

std::string Name(const IncludeCase& c) {
  return (c.folder.empty() ? "src" : PathPart(c.folder)) + "_Includes_" + PathPart(c.path) +
         (c.allowed ? "_Allowed" : "_Refused");
}
void PrintTo(const IncludeCase& c, std::ostream* out) { *out << Name(c); }

constexpr auto kIncludeCases = std::to_array<IncludeCase>({
    {"", "app/flow.h", true},
    {"", "platform/terminal/terminal_platform.h", true},
    {"", "platform/sim/sim_platform.h", false},
    {"", "platform/web/web_platform.h", true},
    {"cli", "app/flow.h", false},
    {"app", "console/console.h", true},
    {"app", "pc/cp437.h", true},
    {"app", "platform/terminal/terminal_platform.h", false},
    {"app", "cli/options.h", false},
    {"console", "pc/key.h", true},
    {"console", "app/flow.h", false},
    {"console", "platform/sim/sim_platform.h", false},
    {"pc", "pc/key.h", true},
    {"pc", "console/platform.h", false},
    {"platform/terminal", "platform/terminal/keys/key_input.h", true},
    {"platform/terminal", "console/platform.h", true},
    {"platform/terminal", "console/console.h", false},
    {"platform/terminal", "app/flow.h", false},
    {"platform/terminal/screen", "platform/terminal/keys/key_decoder.h", false},
    {"platform/terminal/keys", "platform/terminal/terminal_mode.h", false},
    {"platform/terminal/printer", "platform/terminal/screen/renderer.h", false},
    {"platform/sim", "platform/terminal/screen/renderer.h", false},
    {"platform/sim", "app/flow.h", false},
    {"platform/web", "platform/web/web_keys.h", true},
    {"platform/web", "console/platform.h", true},
    {"platform/web", "pc/pc_keys.h", true},
    {"platform/web", "console/console.h", false},
    {"platform/web", "app/flow.h", false},
    {"platform/web", "platform/terminal/keys/key_decoder.h", false},
    {"platform/terminal", "platform/web/web_keys.h", false},
    {"tests", "app/flow.h", false},
});

class IncludeAllowedTest : public testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeAllowedTest, FollowsTheLayers) {
  const IncludeCase& c = GetParam();
  EXPECT_EQ(IncludeAllowed(c.folder, c.path), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Layers, IncludeAllowedTest, testing::ValuesIn(kIncludeCases), tavo::CaseName<IncludeCase>);

// Every quoted include of every file under src/ that breaks the layers.
std::vector<std::string> Violations(const std::filesystem::path& src) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = entry.path().parent_path().lexically_relative(src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      if (IncludeAllowed(folder == "." ? "" : folder, match[1].str())) continue;
      found.push_back(entry.path().lexically_relative(src).generic_string() + ":" + std::to_string(number) +
                      " includes " + match[1].str());
    }
  }
  return found;
}

TEST(LayersOfTheSource, EveryIncludePointsAtItsOwnLayerOrBelow) {
  const std::filesystem::path src = std::filesystem::path(TAVO_SOURCE_DIR) / "src";
  ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
  const std::vector<std::string> violations = Violations(src);
  EXPECT_TRUE(violations.empty()) << testing::PrintToString(violations);
}

}  // namespace
