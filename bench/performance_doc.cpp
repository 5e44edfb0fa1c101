/*
 * Collects benchmark results in two process-wide lists, one of figures and one of declared tables,
 * and renders them as Markdown. Benchmarks fill the lists as they run: a table has to be declared
 * before rows or notes can reach it, while figures need no declaration. The text for the end of
 * the run and the written document share the same figures table, so both give the same verdict for
 * each goal. Nothing here locks the lists or empties them.
 */
#include "performance_doc.h"

#include <sys/utsname.h>
#include <cstdio>
#include <fstream>

#include <utility>

namespace tavo::bench {
namespace {

// Rows are stored as already formatted text, in the order they were added; each should have as
// many cells as headers, which nothing here checks.
struct Table {
  std::string id, title, method;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes;
};

// The list is built on the first call, so it is ready whichever source file adds to it first.
std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

std::vector<Table>& Tables() {
  static std::vector<Table> tables;
  return tables;
}

// The pointer goes into the vector, so it holds only until the next table is declared, which may
// move the elements; callers use it at once.
Table* Find(std::string_view id) {
  for (Table& table : Tables()) {
    if (table.id == id) return &table;
  }
  return nullptr;
}

// Cells "a" and "b" give "| a | b |" and a newline.
std::string Row(const std::vector<std::string>& cells) {
  std::string line = "|";
  for (const std::string& cell : cells) line += " " + cell + " |";
  return line + "\n";
}

std::string Machine() {
  // The structure starts zeroed, so if this call fails its strings are empty rather than
  // undefined.
  utsname name{};
  ::uname(&name);
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string model;
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) {
      // Skips the colon and the space after it. The first match is enough, as the file repeats the
      // line for each processor; without one, the machine's architecture is shown instead.
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  return std::string(name.sysname) + " " + name.release + ", " + (model.empty() ? name.machine : model);
}

std::string WithUnit(double value, int decimals, const std::string& unit) {
  return Fixed(value, decimals) + (unit.empty() ? "" : " " + unit);
}

std::string GoalText(const Figure& figure) {
  switch (figure.goal.kind) {
    case Goal::Kind::RatioAtMost: return "ratio at most " + Fixed(figure.goal.limit, 2);
    case Goal::Kind::Below: return "under " + WithUnit(figure.goal.limit, 0, figure.unit);
    case Goal::Kind::None: break;
  }
  return "-";
}

// A value of 3000 beside a floor of 1500 shows the ratio 2.00. A floor of zero shows a dash
// instead, which avoids dividing by it, yet the goal is still judged.
std::vector<std::string> FigureRow(const Figure& figure) {
  const bool has_floor = !figure.floor_name.empty();
  const bool past = PastGoal(figure.goal, figure.value, figure.floor);
  return {figure.what,
          WithUnit(figure.value, figure.decimals, figure.unit),
          has_floor ? figure.floor_name + ": " + WithUnit(figure.floor, figure.decimals, figure.unit) : "-",
          has_floor && figure.floor > 0 ? Fixed(figure.value / figure.floor, 2) : "-",
          GoalText(figure),
          figure.goal.kind == Goal::Kind::None ? ""
          : past                               ? "**PAST GOAL**"
                                               : "met"};
}

constexpr const char* kFiguresTitle = "Every figure beside its floor";
constexpr const char* kFiguresMethod =
    "Each floor is measured in the same run as the figure beside it, on the same machine and in the same "
    "kind of pseudo-terminal: the cost that no program of this kind can go under. A figure past its goal is marked "
    "PAST GOAL; the tables after this one give each measurement in detail.";

constexpr const char* kPackagedTitle = "The packaged build";
// Fixed prose, written even when the run measured no packaged build.
constexpr const char* kPackagedText =
    "The Debian package links the shared C++ runtime (libstdc++6, libgcc-s1) and, with Debian's hardening "
    "flags, binds every symbol at start (BIND_NOW): the rows marked \"the packaged build\" show what that "
    "costs each start beside build/tavo, which links the runtime in. The package keeps it shared all the "
    "same: a fix to libstdc++6 (a security update) then reaches the program with the library, as it "
    "reaches every other package, where a copy linked in would wait for the program to be rebuilt; Debian's "
    "policy asks packages not to carry copies of system libraries, and binding at start is what makes the "
    "relocations read-only (full RELRO) for the life of the process. The fraction of a millisecond it adds "
    "to a start is paid once, before the first frame; nothing after the start depends on it.";

std::string FiguresTable() {
  const std::vector<std::string> headers = {"figure", "measured", "floor", "ratio", "goal", ""};
  std::string table = Row(headers) + Row(std::vector<std::string>(headers.size(), "---"));
  for (const Figure& figure : Figures()) table += Row(FigureRow(figure));
  return table;
}

}  // namespace

bool PastGoal(const Goal& goal, double value, double floor) {
  switch (goal.kind) {
    // Multiplying instead of dividing keeps a zero floor usable. With a limit of 1.0 and a floor
    // of 200, 200 meets the goal and 201 is past it.
    case Goal::Kind::RatioAtMost: return value > goal.limit * floor;
    // Reaching the limit already counts as past: 5000 fails a limit of 5000.
    case Goal::Kind::Below: return value >= goal.limit;
    case Goal::Kind::None: break;
  }
  return false;
}

void AddFigure(Figure figure) { Figures().push_back(std::move(figure)); }

std::string FiguresText() { return std::string(kFiguresTitle) + "\n\n" + FiguresTable(); }

void DeclareTable(std::string_view id, std::string_view title, std::string_view method,
                  std::vector<std::string> headers) {
  // The first declaration wins, so a benchmark may declare its table again before every row
  // without losing those already there.
  if (Find(id) != nullptr) return;
  Tables().push_back(Table{std::string(id), std::string(title), std::string(method), std::move(headers), {}, {}});
}

void AddRow(std::string_view id, std::vector<std::string> cells) {
  // A row for an undeclared id is dropped silently.
  if (Table* table = Find(id)) table->rows.push_back(std::move(cells));
}

void AddNote(std::string_view id, std::string note) {
  if (Table* table = Find(id)) table->notes.push_back(std::move(note));
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

bool WritePerformanceDoc(const std::string& path) {
  std::ofstream out(path);
  if (!out) return false;
  out << "# Performance\n\n"
      << "Written by `make bench` (bench/), which runs the built program in a pseudo-terminal and reads the\n"
      << "kernel's counters for it; the figures below come from its last run, on " << Machine() << ".\n"
      << "No test checks a timing: these are measurements, and they vary with the machine and its load.\n";
  out << "\n## " << kFiguresTitle << "\n\n" << kFiguresMethod << "\n\n" << FiguresTable();
  out << "\n## " << kPackagedTitle << "\n\n" << kPackagedText << "\n";
  for (const Table& table : Tables()) {
    out << "\n## " << table.title << "\n\n" << table.method << "\n\n" << Row(table.headers);
    // Markdown needs this line of dashes, one per column, to read the rows as a table.
    out << Row(std::vector<std::string>(table.headers.size(), "---"));
    for (const auto& row : table.rows) out << Row(row);
    // The blank line before each note ends the table, so the note becomes a paragraph of its own.
    for (const std::string& note : table.notes) out << "\n" << note << "\n";
  }
  return static_cast<bool>(out);
}

}  // namespace tavo::bench
