// What the program's work costs in instructions, counted by callgrind: the
// figure that time cannot give on a loaded machine for work this small.
//
//   Instructions/StartMenuExit  start, the home screen's pause, the menu and
//                               Esc: every instruction of the process, the
//                               loader's included; beside sh writing a marker.
//   Instructions/DigitKey       a digit or a Backspace at the line input: the
//                               difference between two sessions that type
//                               different numbers of them, per key; beside a
//                               raw-mode cat echoing them.
//
// The packaged build (make bench builds it as debian/rules does) is
// measured beside the program when --packaged names it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "performance_doc.h"
#include "support/pty_harness.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using bench::Figure;
using bench::Goal;
using namespace std::chrono_literals;

constexpr std::string_view kMenuTitle = "MENU' PRINCIPALE";
constexpr std::string_view kFirstPrompt = "Inserisci la potenza";
constexpr std::string_view kClosingPrompt = "Premere un tasto";
// Everything is some 50 times slower under callgrind.
constexpr auto kTimeout = 120s;
// The two sessions' key pairs (a digit and a Backspace); the difference is measured.
constexpr int kFewPairs = 10;
constexpr int kManyPairs = 60;

constexpr double kDigitKeyGoal = 5000;
constexpr double kStartMenuExitGoal = 1.5e6;

std::string ValgrindPath() {
  for (const char* path : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// A command run under callgrind, children too, each process counted into
// a file of its own in the directory.
pty::SpawnOptions UnderCallgrind(const std::string& directory, const std::string& binary,
                                 const std::vector<std::string>& arguments) {
  pty::SpawnOptions options;
  options.binary = ValgrindPath();
  options.arguments = {"-q", "--tool=callgrind", "--trace-children=yes", "--callgrind-out-file=" + directory + "/cg.%p",
                       binary};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

// The instructions of every process counted in the directory; nullopt when none was.
std::optional<uint64_t> CountedInstructions(const std::string& directory) {
  uint64_t total = 0;
  bool any = false;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(directory, error)) {
    std::istringstream lines(bench::ReadFile(file.path().string()));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("summary: ", 0) != 0) continue;
      total += std::strtoull(line.c_str() + 9, nullptr, 10);
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return total;
}

// Runs a session under callgrind; its instructions, or nullopt when a screen
// did not come or nothing was counted.
template <typename Drive>
std::optional<uint64_t> Count(const std::string& binary, const std::vector<std::string>& arguments, Drive drive) {
  TempDir directory("tavo-callgrind");
  {
    pty::Session session(UnderCallgrind(directory.path(), binary, arguments));
    if (!session.Start() || !drive(session) || !session.WaitExit(kTimeout)) {
      std::fprintf(stderr, "%s under callgrind did not finish; its screen:\n%s\n", binary.c_str(),
                   session.ScreenDump().c_str());
      session.Signal(SIGKILL);
      return std::nullopt;
    }
  }
  return CountedInstructions(directory.path());
}

std::optional<uint64_t> StartMenuExit(const std::string& program) {
  return Count(program, {}, [](pty::Session& s) {
    if (!s.WaitForText(7, kMenuTitle, kTimeout)) return false;
    s.Send("\x1b");
    return true;
  });
}

std::optional<uint64_t> ShMarker() {
  return Count("/bin/sh", {"-c", "printf TAVO-MARKER"}, [](pty::Session& s) {
    return s.WaitFor([&] { return s.TerminalBytes().find("TAVO-MARKER") != std::string::npos; }, kTimeout);
  });
}

// Types the pairs, each key once its frame has moved the cursor.
bool TypePairs(pty::Session& s, int pairs, std::string_view back) {
  // The frames before the first key are all out once the terminal falls silent.
  for (std::size_t size = std::string::npos; size != s.TerminalBytes().size();) {
    size = s.TerminalBytes().size();
    s.Pump(1s);
  }
  const int column = s.CursorColumn();
  for (int pair = 0; pair < pairs; ++pair) {
    s.Send("5");
    if (!s.WaitFor([&] { return s.CursorColumn() == column + 1; }, kTimeout)) return false;
    s.Send(back);
    if (!s.WaitFor([&] { return s.CursorColumn() == column; }, kTimeout)) return false;
  }
  return true;
}

std::optional<uint64_t> ProgramKeys(const std::string& program, int pairs) {
  return Count(program, {}, [pairs](pty::Session& s) {
    if (!s.WaitForText(7, kMenuTitle, kTimeout)) return false;
    s.Send("1");
    if (!s.WaitForText(8, kFirstPrompt, kTimeout) || !TypePairs(s, pairs, "\x7f")) return false;
    // Ctrl+C and a key: the one way out of the line input.
    s.Send("\x03");
    if (!s.WaitFor([&] { return s.ScreenDump().find(kClosingPrompt) != std::string::npos; }, kTimeout)) return false;
    // The prompt drops the keys typed during its short pause: a key until it ends.
    for (int tries = 0; tries < 20 && s.running(); ++tries) {
      s.Send("x");
      s.WaitExit(3s);
    }
    return true;
  });
}

std::optional<uint64_t> CatKeys(int pairs) {
  return Count("/bin/sh", {"-c", "/usr/bin/stty raw -echo && printf R && exec /usr/bin/cat"}, [pairs](pty::Session& s) {
    if (!s.WaitFor([&] { return s.TerminalBytes().find('R') != std::string::npos; }, kTimeout)) return false;
    if (!TypePairs(s, pairs, "\b")) return false;
    s.Signal(SIGTERM);
    return true;
  });
}

// Instructions a key: the difference the extra pairs make, over their keys.
std::optional<double> PerKey(const std::optional<uint64_t>& few, const std::optional<uint64_t>& many) {
  if (!few || !many) return std::nullopt;
  return (static_cast<double>(*many) - static_cast<double>(*few)) / (2.0 * (kManyPairs - kFewPairs));
}

constexpr std::string_view kTable = "instructions";
void DeclareInstructionsTable() {
  bench::DeclareTable(kTable, "Instructions (callgrind)",
                      "Each program run under valgrind --tool=callgrind --trace-children=yes in a pseudo-terminal; "
                      "the instructions of every process it ran, the dynamic loader's included. Start, menu, Esc: "
                      "the program started, its home screen's 2-second pause, the menu, then Esc. A key at the "
                      "line input: two sessions typing a digit and a Backspace " +
                          std::to_string(kFewPairs) + " and " + std::to_string(kManyPairs) +
                          " times, each key once the cursor moved; the difference over the extra keys. Its floor "
                          "is cat in raw mode echoing the same keys, counted the same way. Unlike time, these "
                          "counts hardly move with the machine's load.",
                      {"what", "instructions"});
}

void AddCount(const std::string& what, double instructions) {
  DeclareInstructionsTable();
  bench::AddRow(kTable, {what, bench::Fixed(instructions, 0)});
  std::printf("%s: %.0f instructions\n", what.c_str(), instructions);
}

void StartMenuExitInstructions(benchmark::State& state) {
  if (ValgrindPath().empty()) {
    state.SkipWithError("valgrind is not installed");
    return;
  }
  std::optional<uint64_t> program, packaged, sh;
  for (auto _ : state) {
    sh = ShMarker();
    program = StartMenuExit(bench::ProgramPath());
    if (!bench::PackagedPath().empty()) packaged = StartMenuExit(bench::PackagedPath());
  }
  if (!sh || !program || (!bench::PackagedPath().empty() && !packaged)) {
    state.SkipWithError("a session under callgrind did not finish");
    return;
  }
  AddCount("start, menu, Esc", static_cast<double>(*program));
  if (packaged) AddCount("start, menu, Esc: the packaged build", static_cast<double>(*packaged));
  AddCount("floor: sh writing a marker", static_cast<double>(*sh));
  bench::AddFigure(Figure{"instructions: start, menu, Esc", static_cast<double>(*program), 0, "", "sh writing a marker",
                          static_cast<double>(*sh), Goal{Goal::Kind::Below, kStartMenuExitGoal}});
  if (packaged) {
    bench::AddFigure(Figure{"instructions: start, menu, Esc, the packaged build", static_cast<double>(*packaged), 0, "",
                            "sh writing a marker", static_cast<double>(*sh), Goal{}});
  }
  state.counters["instructions"] = static_cast<double>(*program);
}
BENCHMARK(StartMenuExitInstructions)->Iterations(1)->Unit(benchmark::kSecond);

void DigitKeyInstructions(benchmark::State& state) {
  if (ValgrindPath().empty()) {
    state.SkipWithError("valgrind is not installed");
    return;
  }
  std::optional<double> program, cat;
  for (auto _ : state) {
    cat = PerKey(CatKeys(kFewPairs), CatKeys(kManyPairs));
    program = PerKey(ProgramKeys(bench::ProgramPath(), kFewPairs), ProgramKeys(bench::ProgramPath(), kManyPairs));
  }
  if (!program || !cat) {
    state.SkipWithError("a session under callgrind did not finish");
    return;
  }
  AddCount("a key at the line input", *program);
  AddCount("floor: raw-mode cat echoing a key", *cat);
  bench::AddFigure(Figure{"instructions: a key at the line input", *program, 0, "", "raw-mode cat's echo", *cat,
                          Goal{Goal::Kind::Below, kDigitKeyGoal}});
  state.counters["instructions"] = *program;
}
BENCHMARK(DigitKeyInstructions)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavo
