// Runs a shell command for a test and gives back what it wrote.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace tavo::test {

struct CommandResult {
  std::string output;  // standard output, and standard error when asked for
  bool succeeded = false;
};

// Runs the command with /bin/sh; with_errors adds its standard error.
inline CommandResult RunCommand(const std::string& command, bool with_errors = false) {
  CommandResult result;
  FILE* pipe = ::popen((command + (with_errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (pipe == nullptr) return result;
  char bytes[4096];
  for (std::size_t count; (count = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;) result.output.append(bytes, count);
  const int status = ::pclose(pipe);
  result.succeeded = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace tavo::test
