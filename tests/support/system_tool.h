// System tools that tests run (cupsd, lpadmin, ...), found by their full path
// in Debian's own directories, whatever PATH the test runs with. The list of
// directories and the package of each tool are kept in tests/support/system_tool,
// the script that the shell tests use too.
#pragma once

#include <string>

namespace tavo::test {

// Where a tool is.
struct SystemToolPath {
  std::string path;   // the full path; empty when the tool is missing
  std::string error;  // then: the tool and the Debian package to install
};

// Looks a tool up by its name.
SystemToolPath FindSystemTool(const std::string& name);

}  // namespace tavo::test
