#include "support/system_tool.h"

#include <sys/wait.h>

#include <cstdio>

namespace tavo::test {
namespace {

// Quoted for the shell: the name between single quotes, each quote spelt out.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

SystemToolPath FindSystemTool(const std::string& name) {
  // The script prints the path, or the reason on stderr: both are read.
  const std::string command = "/bin/sh " + Quoted(TAVO_SYSTEM_TOOL) + " " + Quoted(name) + " 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return {"", "cannot run " + std::string(TAVO_SYSTEM_TOOL)};
  std::string text;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, out) != nullptr) text += chunk;
  const int status = ::pclose(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {text, ""};
  return {"", text.empty() ? "cannot run " + std::string(TAVO_SYSTEM_TOOL) : text};
}

}  // namespace tavo::test
