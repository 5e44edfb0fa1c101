// The bytes and write calls that each screen change costs the terminal: the
// program's renderer against ncurses' optimizing refresh, for the same
// sequence of screens.
//
// The screens come from one session on the simulated machine: the home
// screen, the menu, the cost screen, each typed digit, a Backspace and
// Enter, the result, the printing prompt, the printing band and its notice,
// the menu again, the information screen and the last frame with the
// terminal handed back. Each is video page 0 and the cursor
// as they stand whenever the program waits (when the terminal platform sends
// a frame). Ours: the renderer's frame for each screen after the one before,
// which the terminal platform sends with one write call. ncurses: the same
// cells and cursor drawn by bench/ncurses/ncurses_screens with one refresh()
// per screen, its write calls counted under strace.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/flow.h"
#include "bench_support.h"
#include "performance_doc.h"
#include "platform/sim/sim_platform.h"
#include "platform/terminal/screen/renderer.h"
#include "platform/terminal/screen/terminal_type.h"

namespace tavo {
namespace {

constexpr std::size_t kPageBytes = static_cast<std::size_t>(kScreenRows) * kScreenColumns * 2;

struct Screen {
  std::string name;
  std::array<uint8_t, kPageBytes> page{};
  int cursor_row = 0, cursor_column = 0;
  CursorShape shape = CursorShape::Hidden;
};

// A named key of the session, at a time in seconds.
struct ScriptKey {
  double at_s;
  Key key;
  const char* name;
};

// The session: a calculation of 2000 W for 3 hours, its printing, the
// information screen and Esc.
std::vector<ScriptKey> Session() {
  std::vector<ScriptKey> keys;
  double at = 3.0;
  const auto add = [&](double gap, Key key, const char* name) { keys.push_back({at += gap, key, name}); };
  add(0, {'1', 0x02}, "cost screen");
  add(0.5, {'2', 0x03}, "typed digit");
  add(0.3, {'0', 0x0B}, "typed digit");
  add(0.3, {'0', 0x0B}, "typed digit");
  add(0.3, {'0', 0x0B}, "typed digit");
  add(0.3, {8, 0x0E}, "Backspace");
  add(0.3, {'0', 0x0B}, "typed digit");
  add(0.3, {13, 0x1C}, "Enter, second prompt");
  add(0.5, {'3', 0x04}, "typed digit");
  add(0.3, {13, 0x1C}, "Enter, result");
  add(0.5, {'3', 0x04}, "printing prompt");
  add(0.5, {' ', 0x39}, "printing band");
  add(17, {'3', 0x04}, "information screen");  // after the 15 s wait, at the menu
  add(0.5, {' ', 0x39}, "menu");
  add(0.5, {27, 0x01}, "last frame and hand-back");
  return keys;
}

// The simulated machine, keeping each distinct screen it would show.
class Recorder : public sim::SimPlatform {
 public:
  explicit Recorder(const std::vector<ScriptKey>& keys) : keys_(keys) {
    for (const ScriptKey& key : keys) AddKey(sim::TicksIn(key.at_s), key.key);
  }
  std::vector<Screen> screens;

  void Wait() override {
    Keep();
    SimPlatform::Wait();
  }
  void ShortPause(int milliseconds) override {
    Keep();
    SimPlatform::ShortPause(milliseconds);
  }

 protected:
  void ExitProcess(int code) override {
    Keep();
    SimPlatform::ExitProcess(code);
  }

 private:
  // The name of what changed the screen: a new key, else the time passing
  // (the printing notice while ticks are counted, else the menu that follows
  // the home screen's pause and the printing wait).
  std::string Cause() {
    int last_key = -1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (sim::TicksIn(keys_[i].at_s) <= now_tick()) last_key = static_cast<int>(i);
    }
    const bool new_key = last_key != named_key_;
    named_key_ = last_key;
    if (screens.empty()) return "home screen";
    if (new_key) return keys_[static_cast<std::size_t>(last_key)].name;
    return tick_counting() ? "printing notice" : "menu";
  }
  void Keep() {
    Screen screen;
    const auto video = Video().bytes();
    std::copy(video.begin(), video.begin() + kPageBytes, screen.page.begin());
    screen.cursor_row = cursor_row();
    screen.cursor_column = cursor_column();
    screen.shape = cursor_shape();
    if (!screens.empty() && screens.back().page == screen.page && screens.back().cursor_row == screen.cursor_row &&
        screens.back().cursor_column == screen.cursor_column && screens.back().shape == screen.shape) {
      return;
    }
    screen.name = Cause();
    screens.push_back(screen);
  }

  const std::vector<ScriptKey>& keys_;
  int named_key_ = -1;
};

std::vector<Screen> RecordSession() {
  const std::vector<ScriptKey> keys = Session();
  Recorder recorder(keys);
  try {
    RunProgram(recorder);
  } catch (const sim::Exited&) {
  } catch (const sim::Idle&) {
  }
  return recorder.screens;
}

struct Cost {
  std::size_t bytes = 0;
  int writes = 0;
};

std::vector<Cost> OurCosts(const std::vector<Screen>& screens) {
  // The terminal type the ncurses side is given.
  Renderer renderer(false, terminal::TraitsOfType("xterm-256color"));
  std::vector<Cost> costs;
  for (const Screen& screen : screens) {
    const std::string frame =
        renderer.Frame(FrameInput{screen.page, screen.cursor_row, screen.cursor_column, screen.shape, true});
    costs.push_back(Cost{frame.size(), frame.empty() ? 0 : 1});
  }
  // The terminal handed back at the end, as the terminal platform writes it.
  if (!screens.empty()) {
    const std::string leave = renderer.Leave(screens.back().cursor_row, screens.back().cursor_column);
    costs.back().bytes += leave.size();
    costs.back().writes += leave.empty() ? 0 : 1;
  }
  return costs;
}

// Runs the ncurses program under strace; its costs per screen, or empty.
std::vector<Cost> NcursesCosts(const std::vector<Screen>& screens) {
  const std::string strace = bench::StracePath();
  if (strace.empty()) return {};
  char directory[] = "/tmp/tavo-ncurses-XXXXXX";
  if (::mkdtemp(directory) == nullptr) return {};
  const std::string base = directory;
  {
    std::ofstream out(base + "/screens", std::ios::binary);
    for (const Screen& screen : screens) {
      out.put(static_cast<char>(screen.name.size()))
          .write(screen.name.data(), static_cast<std::streamsize>(screen.name.size()));
      out.write(reinterpret_cast<const char*>(screen.page.data()), kPageBytes);
      out.put(static_cast<char>(screen.cursor_row)).put(static_cast<char>(screen.cursor_column));
      out.put(static_cast<char>(screen.shape != CursorShape::Hidden));
    }
  }
  const std::string command = "TERM=xterm-256color LINES=25 COLUMNS=80 " + strace +
                              " -qq -e trace=write -e signal=none -s 0 -o " + base + "/trace " + TAVO_NCURSES_SCREENS +
                              " " + base + "/screens > " + base + "/out 2>/dev/null";
  const int status = std::system(command.c_str());
  std::istringstream trace(bench::ReadFile(base + "/trace"));
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  if (status != 0) return {};
  std::vector<Cost> costs(1);
  for (std::string line; std::getline(trace, line);) {
    const std::size_t result = line.rfind("= ");
    if (result == std::string::npos) continue;
    if (line.rfind("write(2,", 0) == 0) {
      costs.emplace_back();
    } else if (line.rfind("write(1,", 0) == 0) {
      costs.back().bytes += std::strtoul(line.c_str() + result + 2, nullptr, 10);
      ++costs.back().writes;
    }
  }
  // After the last screen, endwin(): part of the last change.
  if (costs.size() >= 2) {
    costs[costs.size() - 2].bytes += costs.back().bytes;
    costs[costs.size() - 2].writes += costs.back().writes;
  }
  costs.pop_back();
  return costs;
}

std::string Ratio(std::size_t ours, std::size_t theirs) {
  return theirs == 0 ? "-" : bench::Fixed(static_cast<double>(ours) / static_cast<double>(theirs), 2);
}

// No screen change may cost more bytes than ncurses' refresh of it.
constexpr bench::Goal kAtMostNcurses{bench::Goal::Kind::RatioAtMost, 1.0};
// The whole session: well under what ncurses sends, blocks going as coloured blanks.
constexpr bench::Goal kSessionGoal{bench::Goal::Kind::RatioAtMost, 0.6};

std::string GoalMark(std::size_t ours, std::size_t theirs) {
  return bench::PastGoal(kAtMostNcurses, static_cast<double>(ours), static_cast<double>(theirs)) ? "**PAST GOAL**"
                                                                                                 : "met";
}

void FrameBytesAgainstNcurses(benchmark::State& state) {
  std::vector<Screen> screens;
  std::vector<Cost> ours, theirs;
  for (auto _ : state) {
    screens = RecordSession();
    ours = OurCosts(screens);
    theirs = NcursesCosts(screens);
  }
  if (theirs.size() != screens.size()) {
    state.SkipWithError("the ncurses program did not run under strace");
    return;
  }
  bench::DeclareTable("frames", "Bytes and writes per screen change, against ncurses",
                      "One session on the simulated machine (2000 W for 3 hours, printed, then the information "
                      "screen and Esc) gives the screens the program shows, in order. *Ours* is what the renderer "
                      "sends for each screen after the one before (ANSI colours, as for TERM=xterm-256color), "
                      "sent by the terminal platform in one write call. *ncurses* is "
                      "bench/ncurses/ncurses_screens (ncursesw " NCURSES_VERSION_TEXT
                      ", TERM=xterm-256color, default settings) drawing the same cells and cursor with one "
                      "refresh() per screen, its output going to a file; its write calls are counted under "
                      "strace. The first row includes each side's start-up output, the last each side's hand-back of "
                      "the terminal (the leave bytes; endwin()).",
                      {"screen change", "ours: bytes", "ours: writes", "ncurses: bytes", "ncurses: writes",
                       "ours / ncurses", "goal: at most 1.00"});
  Cost our_total, their_total;
  std::size_t worst = screens.size();
  std::printf("%-24s %12s %8s %14s %8s\n", "screen change", "ours bytes", "writes", "ncurses bytes", "writes");
  for (std::size_t i = 0; i < screens.size(); ++i) {
    std::printf("%-24s %12zu %8d %14zu %8d\n", screens[i].name.c_str(), ours[i].bytes, ours[i].writes, theirs[i].bytes,
                theirs[i].writes);
    bench::AddRow("frames", {screens[i].name, std::to_string(ours[i].bytes), std::to_string(ours[i].writes),
                             std::to_string(theirs[i].bytes), std::to_string(theirs[i].writes),
                             Ratio(ours[i].bytes, theirs[i].bytes), GoalMark(ours[i].bytes, theirs[i].bytes)});
    // The change that comes nearest ncurses, or goes furthest past it.
    if (worst == screens.size() || ours[i].bytes * theirs[worst].bytes > ours[worst].bytes * theirs[i].bytes) worst = i;
    our_total.bytes += ours[i].bytes;
    our_total.writes += ours[i].writes;
    their_total.bytes += theirs[i].bytes;
    their_total.writes += theirs[i].writes;
  }
  std::printf("%-24s %12zu %8d %14zu %8d\n", "whole session", our_total.bytes, our_total.writes, their_total.bytes,
              their_total.writes);
  const bool session_past =
      bench::PastGoal(kSessionGoal, static_cast<double>(our_total.bytes), static_cast<double>(their_total.bytes));
  bench::AddRow("frames", {"**whole session** (goal: at most 0.60)", std::to_string(our_total.bytes),
                           std::to_string(our_total.writes), std::to_string(their_total.bytes),
                           std::to_string(their_total.writes), Ratio(our_total.bytes, their_total.bytes),
                           session_past ? "**PAST GOAL**" : "met"});
  bench::AddFigure(bench::Figure{"bytes of the costliest screen change against ncurses (" + screens[worst].name + ")",
                                 static_cast<double>(ours[worst].bytes), 0, "bytes", "ncurses",
                                 static_cast<double>(theirs[worst].bytes), kAtMostNcurses});
  bench::AddFigure(bench::Figure{"bytes of the whole session", static_cast<double>(our_total.bytes), 0, "bytes",
                                 "ncurses", static_cast<double>(their_total.bytes), kSessionGoal});
  state.counters["ours_bytes"] = static_cast<double>(our_total.bytes);
  state.counters["ncurses_bytes"] = static_cast<double>(their_total.bytes);
}
BENCHMARK(FrameBytesAgainstNcurses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavo
