// A file read whole, for tests that look at logs and /proc.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tavo {

// The file's bytes; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tavo
