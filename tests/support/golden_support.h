// Golden screens: a dump of the simulated screen compared cell for cell
// (character and attribute) with tests/app/golden/<name>.txt. With the
// environment variable TAVO_UPDATE_GOLDEN=1 the file is written instead.
//
// A dump holds 25 rows of characters between bars (as UTF-8), 25 rows of
// attributes (two hexadecimal digits a cell) and a last line with the cursor.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"
#include "pc/cp437.h"

namespace tavo::golden {

// One entry a row: the characters without the bars, and 160 hexadecimal digits.
struct Cells {
  std::vector<std::u32string> characters;
  std::vector<std::string> attributes;
  std::string cursor;
  bool complete = false;
};

inline std::u32string DecodeRow(std::string_view utf8) {
  std::u32string row;
  while (!utf8.empty()) {
    const cp437::Utf8Step step = cp437::DecodeUtf8(utf8);
    if (step.length == 0) break;
    row.push_back(step.ch);
    utf8.remove_prefix(step.length);
  }
  if (row.size() >= 2 && row.front() == U'|' && row.back() == U'|') row = row.substr(1, row.size() - 2);
  return row;
}

inline Cells Parse(const std::string& dump) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Cells cells;
  if (lines.size() < 2 * kScreenRows + 1) return cells;
  for (int row = 0; row < kScreenRows; ++row) {
    cells.characters.push_back(DecodeRow(lines[static_cast<std::size_t>(row)]));
    cells.attributes.push_back(lines[static_cast<std::size_t>(kScreenRows + row)]);
  }
  cells.cursor = lines[2 * kScreenRows];
  cells.complete = true;
  return cells;
}

inline std::string Utf8Of(char32_t ch) {
  std::string text;
  cp437::AppendUtf8(text, ch);
  return text;
}

// Success when the dump matches the golden file; otherwise the first
// differing cells, each with what was expected.
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& dump) {
  const std::string path = std::string(TAVO_GOLDEN_DIR) + "/" + name + ".txt";
  if (const char* update = std::getenv("TAVO_UPDATE_GOLDEN"); update != nullptr && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << dump;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return ::testing::AssertionFailure() << "no golden screen " << path << " (TAVO_UPDATE_GOLDEN=1 writes it)";
  std::stringstream content;
  content << file.rdbuf();
  const Cells expected = Parse(content.str());
  const Cells actual = Parse(dump);
  if (!expected.complete) return ::testing::AssertionFailure() << path << " is not a screen dump";
  if (!actual.complete) return ::testing::AssertionFailure() << "not a screen dump:\n" << dump;

  std::ostringstream differences;
  int count = 0;
  for (int row = 0; row < kScreenRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    for (int column = 0; column < kScreenColumns; ++column) {
      const auto c = static_cast<std::size_t>(column);
      const char32_t want = c < expected.characters[r].size() ? expected.characters[r][c] : U'?';
      const char32_t got = c < actual.characters[r].size() ? actual.characters[r][c] : U'?';
      const std::string want_attribute = expected.attributes[r].substr(2 * c, 2);
      const std::string got_attribute = actual.attributes[r].substr(2 * c, 2);
      if (want == got && want_attribute == got_attribute) continue;
      if (++count <= 20) {
        differences << "  row " << row + 1 << " column " << column + 1 << ": '" << Utf8Of(got) << "' " << got_attribute
                    << ", expected '" << Utf8Of(want) << "' " << want_attribute << "\n";
      }
    }
  }
  if (expected.cursor != actual.cursor) {
    ++count;
    differences << "  " << actual.cursor << ", expected " << expected.cursor << "\n";
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << ": " << count << " difference(s)\n"
                                       << differences.str() << "screen:\n"
                                       << dump;
}

}  // namespace tavo::golden
