// The figures the benchmarks measure, gathered into tables and written out
// as docs/PERFORMANCE.md with the method of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo::bench {

// Declares a table: its title, how it was measured and its column heads.
// Tables are written in the order of their first declaration.
void DeclareTable(std::string_view id, std::string_view title, std::string_view method,
                  std::vector<std::string> headers);
// Adds a row to a declared table.
void AddRow(std::string_view id, std::vector<std::string> cells);
// Adds a sentence below a declared table's rows.
void AddNote(std::string_view id, std::string note);
// A number with the given decimals, as text.
std::string Fixed(double value, int decimals);

// Writes every table as Markdown to path; false when it cannot be written.
bool WritePerformanceDoc(const std::string& path);

}  // namespace tavo::bench
