// The figures the benchmarks measure, gathered into tables and written out
// as Markdown (make bench: build/PERFORMANCE.md) with the method of each.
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

// What a figure is held to: its ratio to the floor at most the limit (a floor
// of 0 then allows only 0), or the figure itself under the limit.
struct Goal {
  enum class Kind { None, RatioAtMost, Below } kind = Kind::None;
  double limit = 0;
};

// Whether a figure is past its goal; never without a goal.
bool PastGoal(const Goal& goal, double value, double floor);

// One figure beside its floor, measured in the same run: a row of the table
// that comes first, marked when the figure is past its goal. floor_name is
// empty for a figure without a floor; unit follows both numbers.
struct Figure {
  std::string what;
  double value = 0;
  int decimals = 0;
  std::string unit;
  std::string floor_name;
  double floor = 0;
  Goal goal;
};
void AddFigure(Figure figure);
// The figures' table as text, for the end of the run.
std::string FiguresText();

// Writes every table as Markdown to path; false when it cannot be written.
bool WritePerformanceDoc(const std::string& path);

}  // namespace tavo::bench
