// Small helpers the benchmarks share.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tavo::bench {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The program the benchmarks run: this build's, or the one --program names
// (to hold another build against the same floors).
inline std::string& ProgramPath() {
  static std::string path = TAVO_BINARY;
  return path;
}

// The program built as the Debian package builds it (the shared C++
// runtime, every symbol bound at start), as --packaged names it; "" for none.
inline std::string& PackagedPath() {
  static std::string path;
  return path;
}

// Where strace is installed, or "".
inline std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

}  // namespace tavo::bench
