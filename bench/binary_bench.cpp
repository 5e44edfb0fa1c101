// The built program in a pseudo-terminal: what it costs while it waits for a
// key, and what its first frame costs the terminal.
//
//   Idle/<where>      CPU time and wake-ups of the process while it waits
//                     10 s, against the wake-ups its visible changes need.
//   HomePause         the wake-ups of the home screen's 2-second pause,
//                     against the one at its end.
//   PeakRss           the peak resident set over a calculation and a
//                     printing, against the program's --version.
//   KeyToFrame        key to frame at the line input, against a raw-mode
//                     cat echoing in the same kind of pseudo-terminal.
//   StartUp           start to the home screen's last byte (also of the packaged
//                     build when --packaged names it), against sh
//                     writing a marker and the program's --version.
//   FirstFrameWrites  the home screen's frame under strace: the write()
//                     calls that carry it. Aim: one.
//   EndlessSequence   20 s of ESC [ and parameter bytes at the menu: CPU
//                     against wall time, RSS growth, a key afterwards.
//
// Each figure goes beside its floor (performance_doc.h); none fails a run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "console/platform.h"
#include "pc/monotonic_clock.h"
#include "performance_doc.h"
#include "platform/terminal/terminal_platform.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using Clock = tavo::MonotonicClock;
using bench::Figure;
using bench::Goal;
using bench::ReadFile;
using bench::StracePath;
using namespace std::chrono_literals;

constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr std::string_view kMenuTitle = "MENU' PRINCIPALE";
constexpr std::string_view kCreditBoxLast = "Borvento - LUSERA";  // the home screen's last text
constexpr std::string_view kFirstPrompt = "Inserisci la potenza";
constexpr auto kIdleTime = 10s;
constexpr auto kTimeout = 20s;
constexpr int kStarts = 500;      // starts of each kind, interleaved
constexpr int kKeyPresses = 520;  // key presses of each side, interleaved

// The goals, as ratios to the floor measured beside each figure. Start-up
// and key-to-frame times are shown beside their floors too, but judged by
// their instructions (instructions_bench.cpp).
constexpr double kWakeupGoalRatio = 1.05;  // of the wake-ups the visible changes need
constexpr int kHomePauseRuns = 5;          // starts, for the median of the pause's wake-ups
constexpr double kPeakRssGoalKb = 3.5 * 1024;

// A session of the program being measured.
pty::SpawnOptions ProgramOptions() {
  pty::SpawnOptions options;
  options.binary = bench::ProgramPath();
  return options;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

// Reads until the text has arrived after position from; where it ends, or
// nullopt after the time-out.
std::optional<std::size_t> ReadUntil(pty::Session& session, std::string_view text, std::size_t from = 0) {
  std::size_t found = std::string::npos;
  session.WaitFor(
      [&] {
        found = session.TerminalBytes().find(text, std::min(from, session.TerminalBytes().size()));
        return found != std::string::npos;
      },
      kTimeout);
  if (found == std::string::npos) return std::nullopt;
  return found + text.size();
}

// Pumps until nothing has come for a while.
void Settle(pty::Session& session) {
  for (std::size_t size = std::string::npos; size != session.TerminalBytes().size();) {
    size = session.TerminalBytes().size();
    session.Pump(300ms);
  }
}

// What the kernel has counted for a process, summed over its threads.
struct ProcessCounters {
  uint64_t cpu_ns = 0;       // schedstat: time on a CPU
  uint64_t timeslices = 0;   // schedstat: times it was put on a CPU
  uint64_t clock_ticks = 0;  // stat: utime + stime
  uint64_t voluntary = 0;    // status: context switches, the process having blocked
  uint64_t involuntary = 0;  // status: context switches, the scheduler having preempted it
};

uint64_t StatusField(const std::string& status, std::string_view name) {
  const std::size_t at = status.find(name);
  if (at == std::string::npos) return 0;
  return std::strtoull(status.c_str() + at + name.size(), nullptr, 10);
}

ProcessCounters Sample(pid_t pid) {
  ProcessCounters counters;
  const std::string base = "/proc/" + std::to_string(pid);
  // utime and stime are fields 14 and 15, counted after the command name.
  const std::string stat = ReadFile(base + "/stat");
  const std::size_t paren = stat.rfind(')');
  if (paren != std::string::npos) {
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index >= 14) counters.clock_ticks += std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  // The threads: the program has one, but a helper thread would count too.
  std::vector<std::string> tasks;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(base + "/task", error)) {
    tasks.push_back(task.path().filename().string());
  }
  if (tasks.empty()) tasks.push_back(std::to_string(pid));
  for (const std::string& task : tasks) {
    const std::string task_base = base + "/task/" + task;
    std::istringstream schedstat(ReadFile(task_base + "/schedstat"));
    uint64_t run_ns = 0, wait_ns = 0, slices = 0;
    if (schedstat >> run_ns >> wait_ns >> slices) {
      counters.cpu_ns += run_ns;
      counters.timeslices += slices;
    }
    const std::string status = ReadFile(task_base + "/status");
    counters.voluntary += StatusField(status, "voluntary_ctxt_switches:");
    counters.involuntary += StatusField(status, "nonvoluntary_ctxt_switches:");
  }
  return counters;
}

enum class IdlePlace { Menu, FirstInputLine, PrintingWait, Dialog };

const char* PlaceName(IdlePlace place) {
  switch (place) {
    case IdlePlace::Menu: return "menu";
    case IdlePlace::FirstInputLine: return "line input (first prompt)";
    case IdlePlace::PrintingWait: return "printing wait (notice blinking)";
    case IdlePlace::Dialog: return "printer failure dialog (title blinking)";
  }
  return "";
}

// Starts the program and brings it to the place; false when a screen did not
// appear. The printing goes to a pseudo-terminal standing for the printer;
// the dialog comes from a printer path that does not exist.
bool Reach(pty::Session& child, IdlePlace place) {
  if (!child.Start() || !child.WaitForText(7, kMenuTitle, kTimeout)) return false;
  if (place == IdlePlace::Menu) return true;
  child.Send("1");
  if (!child.WaitForText(8, kFirstPrompt, kTimeout)) return false;
  if (place == IdlePlace::FirstInputLine) return true;
  child.Send("2000\r");
  if (!child.WaitForText(9, "Inserisci il tempo", kTimeout)) return false;
  child.Send("3\r");
  if (!child.WaitForText(18, "1506", kTimeout)) return false;
  child.Send("3");
  if (!child.WaitForText(20, "Sei pronto per iniziare la stampa?", kTimeout)) return false;
  child.Send("x");
  if (place == IdlePlace::PrintingWait) return child.WaitForText(20, "Stampa in corso...", kTimeout);
  return child.WaitForText(11, "Stampante non risponde!!!", kTimeout);
}

pty::SpawnOptions SpawnFor(IdlePlace place, const std::string& printer_path) {
  pty::SpawnOptions options = ProgramOptions();
  if (place == IdlePlace::PrintingWait) options.environment = {{"TAVO_LPT1", printer_path}};
  if (place == IdlePlace::Dialog) options.environment = {{"TAVO_LPT1", "/nonexistent/lp"}};
  return options;
}

// kB of the process's peak resident set (VmHWM).
uint64_t PeakRssKb(pid_t pid) { return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM:"); }

struct IdleFigures {
  uint64_t wakeups = 0;
  double cpu_ms = 0;
  std::size_t bytes_out = 0;
};

// Watches the process for kIdleTime while the session reads what it writes.
IdleFigures Watch(pty::Session& child, pid_t pid) {
  const ProcessCounters before = Sample(pid);
  const std::size_t bytes_before = child.TerminalBytes().size();
  const auto idle_end = Clock::now() + kIdleTime;
  for (auto now = Clock::now(); now < idle_end; now = Clock::now()) {
    child.Pump(std::chrono::duration_cast<std::chrono::milliseconds>(idle_end - now));
  }
  const ProcessCounters after = Sample(pid);
  // Each time the process blocks is one wake-up to come; being preempted on
  // a loaded machine is none of its doing.
  return IdleFigures{after.voluntary - before.voluntary, static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6,
                     child.TerminalBytes().size() - bytes_before};
}

// The wake-ups that no wait can go under in kIdleTime: one for each visible
// change. The printing wait's notice blinks in step with the ticks, a phase
// every 4.5 ticks (its redraws, once a second, fall on phase changes); the
// dialog's title blinks by the clock, a phase every 250 ms; nothing changes
// elsewhere.
struct WakeupFloor {
  const char* name;
  double wakeups;
};

WakeupFloor FloorOf(IdlePlace place) {
  const double seconds = std::chrono::duration<double>(kIdleTime).count();
  switch (place) {
    case IdlePlace::PrintingWait:
      return {"blink phases, 4.05 a second", kTicksPerSecond / kBlinkHalfPeriodTicks * seconds};
    case IdlePlace::Dialog: return {"blink phases, 4 a second", 1000.0 / kBlinkHalfPeriodMs * seconds};
    case IdlePlace::Menu:
    case IdlePlace::FirstInputLine: break;
  }
  return {"nothing to wait for", 0};
}

constexpr std::string_view kIdleTable = "idle";
void DeclareIdleTable() {
  bench::DeclareTable(kIdleTable, "Waiting: wake-ups and CPU",
                      "The built program in a pseudo-terminal, brought to the place and then left alone for 10 s "
                      "while the bench reads everything it writes. Wake-ups are the times the process blocked "
                      "(its voluntary context switches, /proc/PID/status; being preempted is the machine's load, "
                      "not a wake-up), CPU its run time (/proc/PID/task/*/schedstat). "
                      "The floor is what the place shows: a wake-up per visible change, that is per blink phase "
                      "(every 4.5 ticks in the printing wait, where the notice's redraws fall on phase changes; "
                      "every 250 ms in the dialog), none elsewhere. "
                      "The last row is the same 10-second wait done as a naive port would: a loop polling the "
                      "keyboard without blocking (poll with a zero time-out on a terminal that gets no key).",
                      {"where", "wake-ups in 10 s", "floor in 10 s", "wake-ups / s", "CPU ms", "CPU %",
                       "bytes written"});
}

void AddIdleRow(std::string_view where, const IdleFigures& figures, std::optional<double> floor) {
  const double seconds = std::chrono::duration<double>(kIdleTime).count();
  bench::AddRow(kIdleTable,
                {std::string(where), std::to_string(figures.wakeups), floor ? bench::Fixed(*floor, 1) : "-",
                 bench::Fixed(static_cast<double>(figures.wakeups) / seconds, 1), bench::Fixed(figures.cpu_ms, 3),
                 bench::Fixed(figures.cpu_ms / 10.0 / seconds, 4), std::to_string(figures.bytes_out)});
  std::printf("%s: %llu wake-ups, %.3f ms CPU = %.4f %% over %.0f s, %zu bytes written\n", std::string(where).c_str(),
              static_cast<unsigned long long>(figures.wakeups), figures.cpu_ms, figures.cpu_ms / 10.0 / seconds,
              seconds, figures.bytes_out);
}

// The menu's CPU time over the wait, for the busy loop's ratio; < 0 until measured.
double g_menu_cpu_ms = -1;

void Idle(benchmark::State& state, IdlePlace place) {
  DeclareIdleTable();
  for (auto _ : state) {
    pty::PtyDevice printer;
    pty::Session child(SpawnFor(place, printer.path()));
    if (!Reach(child, place)) {
      state.SkipWithError("the screen did not appear");
      return;
    }
    // Let the last frame out (the blinking places never fall silent), then watch.
    if (place == IdlePlace::Menu || place == IdlePlace::FirstInputLine) Settle(child);
    const IdleFigures figures = Watch(child, child.pid());
    printer.Drain();
    state.counters["wakeups"] = static_cast<double>(figures.wakeups);
    state.counters["cpu_ms"] = figures.cpu_ms;
    state.counters["bytes_out"] = static_cast<double>(figures.bytes_out);
    const WakeupFloor floor = FloorOf(place);
    AddIdleRow(PlaceName(place), figures, floor.wakeups);
    bench::AddFigure(Figure{std::string("wake-ups in 10 s: ") + PlaceName(place), static_cast<double>(figures.wakeups),
                            0, "", floor.name, floor.wakeups, Goal{Goal::Kind::RatioAtMost, kWakeupGoalRatio}});
    if (place == IdlePlace::Menu) g_menu_cpu_ms = figures.cpu_ms;
  }
}
BENCHMARK_CAPTURE(Idle, Menu, IdlePlace::Menu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, FirstInputLine, IdlePlace::FirstInputLine)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, PrintingWait, IdlePlace::PrintingWait)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, Dialog, IdlePlace::Dialog)->Iterations(1)->Unit(benchmark::kSecond);

// The naive port's wait for a key: poll the keyboard without blocking, over
// and over. Runs in a child process on a pseudo-terminal that gets no key.
void BusyPollingWait(benchmark::State& state) {
  DeclareIdleTable();
  for (auto _ : state) {
    pty::SpawnOptions options;
    options.binary = TAVO_BUSY_POLL;
    pty::Session child(options);
    if (!child.Start()) {
      state.SkipWithError("the polling loop did not start");
      return;
    }
    child.Pump(500ms);
    const IdleFigures figures = Watch(child, child.pid());
    state.counters["cpu_ms"] = figures.cpu_ms;
    AddIdleRow("busy polling loop (naive port, at the menu)", figures, std::nullopt);
    // schedstat counts nanoseconds: a menu at 0 used less than one.
    const std::string ratio =
        g_menu_cpu_ms < 0   ? "the menu was not measured in this run"
        : g_menu_cpu_ms > 0 ? bench::Fixed(figures.cpu_ms / g_menu_cpu_ms, 0) + " times the CPU of the program's menu"
                            : "against no measurable CPU at the program's menu (under 1 ns in 10 s)";
    bench::AddNote(kIdleTable, "The busy polling loop used " + bench::Fixed(figures.cpu_ms, 0) +
                                   " ms of CPU in 10 s, " + ratio + ".");
  }
}
BENCHMARK(BusyPollingWait)->Iterations(1)->Unit(benchmark::kSecond);

// Whether the process is blocked (state S: asleep in a system call).
bool Blocked(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

// Reads what the program writes until it has been blocked for a few
// samples in a row: the wait it has gone into, not a moment between two.
bool SettleBlocked(pty::Session& child, pid_t pid) {
  const auto give_up = Clock::now() + kTimeout;
  for (int in_a_row = 0; in_a_row < 5; in_a_row = Blocked(pid) ? in_a_row + 1 : 0) {
    if (Clock::now() > give_up) return false;
    child.Pump(1ms);
  }
  return true;
}

// The times the program blocked from its wait in the home screen's pause
// to its wait at the menu: the pause's wake-ups; nullopt when a screen did
// not come.
std::optional<uint64_t> HomePauseWakeups() {
  pty::Session child(ProgramOptions());
  if (!child.Start() || !child.WaitForText(13, kCreditBoxLast, kTimeout)) return std::nullopt;
  if (!SettleBlocked(child, child.pid())) return std::nullopt;
  const ProcessCounters before = Sample(child.pid());
  if (!child.WaitForText(7, kMenuTitle, kTimeout) || !SettleBlocked(child, child.pid())) return std::nullopt;
  return Sample(child.pid()).voluntary - before.voluntary;
}

void HomePause(benchmark::State& state) {
  DeclareIdleTable();
  for (auto _ : state) {
    std::vector<double> runs;
    for (int run = 0; run < kHomePauseRuns; ++run) {
      const auto wakeups = HomePauseWakeups();
      if (!wakeups) {
        state.SkipWithError("the home screen or the menu did not appear");
        return;
      }
      runs.push_back(static_cast<double>(*wakeups));
    }
    const double wakeups = Median(runs);
    state.counters["wakeups"] = wakeups;
    bench::AddNote(kIdleTable, "The home screen's 2-second pause woke the program " + bench::Fixed(wakeups, 0) +
                                   " times (the median of " + std::to_string(kHomePauseRuns) +
                                   " starts, counted from its wait in the pause to its wait at the menu), "
                                   "against the one wake-up at the pause's end.");
    bench::AddFigure(Figure{"wake-ups: home screen's 2-second pause", wakeups, 0, "", "its end", 1,
                            Goal{Goal::Kind::RatioAtMost, kWakeupGoalRatio}});
  }
}
BENCHMARK(HomePause)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------
// Memory

// kB of the peak resident set of a run of a program with no terminal, as the
// kernel counted it at the end; 0 when it did not run.
uint64_t PeakRssOfRun(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss);
}

void PeakRss(benchmark::State& state) {
  uint64_t program_kb = 0, version_kb = 0, sh_kb = 0;
  for (auto _ : state) {
    pty::PtyDevice printer;
    pty::Session child(SpawnFor(IdlePlace::PrintingWait, printer.path()));
    if (!Reach(child, IdlePlace::PrintingWait)) {
      state.SkipWithError("the printing wait did not appear");
      return;
    }
    program_kb = PeakRssKb(child.pid());
    version_kb = PeakRssOfRun({bench::ProgramPath(), "--version"});
    sh_kb = PeakRssOfRun({"/bin/sh", "-c", "printf M"});
  }
  state.counters["peak_rss_kb"] = static_cast<double>(program_kb);
  bench::DeclareTable("memory", "Memory",
                      "Peak resident set (VmHWM in /proc/PID/status) of the built program in a pseudo-terminal "
                      "after the start, a calculation and a report printed to a character device, as the printing "
                      "wait begins; of the program's --version, the cost of loading it alone; and of sh writing a "
                      "marker. The last two are counted by the kernel when they end (wait4).",
                      {"what", "peak RSS kB"});
  bench::AddRow("memory", {"the program, from its start to the printing wait", std::to_string(program_kb)});
  bench::AddRow("memory", {"the program's --version", std::to_string(version_kb)});
  bench::AddRow("memory", {"sh writing a marker", std::to_string(sh_kb)});
  std::printf("peak RSS: %llu kB; --version %llu kB; sh %llu kB\n", static_cast<unsigned long long>(program_kb),
              static_cast<unsigned long long>(version_kb), static_cast<unsigned long long>(sh_kb));
  bench::AddFigure(Figure{"peak RSS, from the start to the printing wait", static_cast<double>(program_kb), 0, "kB",
                          "the program's --version", static_cast<double>(version_kb),
                          Goal{Goal::Kind::Below, kPeakRssGoalKb}});
}
BENCHMARK(PeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Key to frame and start-up

void DeclareLatencyTable() {
  bench::DeclareTable("latency", "Start-up and key to frame",
                      "Start-up: from starting a program in a pseudo-terminal to the last byte it writes there: "
                      "for the program the end of the home screen's frame, for its --version the end of the "
                      "line, for sh -c 'printf MARKER' the marker, and for the packaged build (made as "
                      "debian/rules makes it) its home screen; they are started in turn, 500 times each, and "
                      "the medians are given. Key to frame: at the line input, a digit and then Backspace, "
                      "520 keys; the time from writing the key to the master until the emulated screen shows "
                      "the cursor moved, which includes the bench's own reading. Its floor is cat in raw mode "
                      "(stty raw -echo) echoing a digit and a backspace in the same kind of pseudo-terminal, "
                      "open beside it: the two take a key each in turn. On a loaded machine these times are "
                      "mostly the machine's; the instructions table gives what the work costs.",
                      {"what", "median ms", "max ms"});
}

void AddLatencyRow(const std::string& what, const std::vector<double>& ms) {
  DeclareLatencyTable();
  const double worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  bench::AddRow("latency", {what, bench::Fixed(Median(ms), 3), bench::Fixed(worst, 3)});
  std::printf("%s: median %.3f ms, max %.3f ms over %zu\n", what.c_str(), Median(ms), worst, ms.size());
}

// One side of the key-to-frame comparison: a session at the place where a
// key that moves the cursor forward and one that moves it back are typed.
struct KeySide {
  pty::Session& session;
  std::string_view forward, back;
  int column = 0;
  std::vector<double> ms;
};

// Sends one key of the side, forward on even presses, and times it until
// the emulated screen shows the cursor moved; false when it did not.
bool PressOnce(KeySide& side, int press) {
  const bool ahead = press % 2 == 0;
  const auto sent = Clock::now();
  side.session.Send(ahead ? side.forward : side.back);
  if (!side.session.WaitFor([&] { return side.session.CursorColumn() == side.column + (ahead ? 1 : 0); }, kTimeout)) {
    return false;
  }
  side.ms.push_back(Milliseconds(Clock::now() - sent));
  return true;
}

void KeyToFrame(benchmark::State& state) {
  std::vector<double> program_ms, cat_ms;
  for (auto _ : state) {
    pty::SpawnOptions cat_options;
    cat_options.binary = "/bin/sh";
    cat_options.arguments = {"-c", "/usr/bin/stty raw -echo && printf R && exec /usr/bin/cat"};
    pty::Session cat(cat_options);
    pty::Session program(ProgramOptions());
    if (!cat.Start() || !ReadUntil(cat, "R") || !Reach(program, IdlePlace::FirstInputLine)) {
      state.SkipWithError("a side did not start");
      return;
    }
    Settle(cat);
    Settle(program);
    KeySide cat_side{cat, "5", "\b", cat.CursorColumn(), {}};
    KeySide program_side{program, "5", "\x7f", program.CursorColumn(), {}};
    // The two sides key by key in turn, so that a spell of load falls on both.
    for (int press = 0; press < kKeyPresses; ++press) {
      if (!PressOnce(cat_side, press) || !PressOnce(program_side, press)) {
        state.SkipWithError("a key did not reach the screen");
        return;
      }
    }
    cat_ms = cat_side.ms;
    program_ms = program_side.ms;
  }
  state.counters["median_ms"] = Median(program_ms);
  state.counters["cat_median_ms"] = Median(cat_ms);
  AddLatencyRow("key to frame at the line input", program_ms);
  AddLatencyRow("floor: raw-mode cat echoing the key", cat_ms);
  // Time here is mostly the machine's: the instructions a key costs are the judged figure.
  bench::AddFigure(Figure{"key to frame at the line input (median)", Median(program_ms), 3, "ms", "raw-mode cat's echo",
                          Median(cat_ms), Goal{}});
}
BENCHMARK(KeyToFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The frame that carries the home screen in a byte stream: from the start of
// the frame before its last text to the end after it.
struct FrameSpan {
  std::size_t begin = 0, end = 0;
  int frames_before = 0;
};

std::optional<FrameSpan> HomeFrame(const std::string& bytes) {
  constexpr std::string_view kFrameBegin = "\x1b[?2026h";
  const std::size_t last_text = bytes.find(kCreditBoxLast);
  if (last_text == std::string::npos) return std::nullopt;
  const std::size_t end = bytes.find(kFrameEnd, last_text);
  const std::size_t begin = bytes.rfind(kFrameBegin, last_text);
  if (end == std::string::npos || begin == std::string::npos) return std::nullopt;
  FrameSpan span{begin, end + kFrameEnd.size(), 0};
  for (std::size_t at = bytes.find(kFrameBegin); at < begin; at = bytes.find(kFrameBegin, at + 1)) {
    ++span.frames_before;
  }
  return span;
}

// The time from starting a session to the text's arrival, in ms; nullopt
// when it did not come.
std::optional<double> StartToText(pty::SpawnOptions options, std::string_view text) {
  pty::Session child(std::move(options));
  const auto started = Clock::now();
  if (!child.Start() || !ReadUntil(child, text)) return std::nullopt;
  return Milliseconds(Clock::now() - started);
}

// The program's start to the last byte of the home screen's frame, and the
// frame's size.
struct ProgramStart {
  double ms = 0;
  std::size_t frame_bytes = 0;
};

std::optional<ProgramStart> StartToHomeFrame(pty::SpawnOptions options) {
  pty::Session child(std::move(options));
  const auto started = Clock::now();
  if (!child.Start() || !ReadUntil(child, kCreditBoxLast)) return std::nullopt;
  const auto last = ReadUntil(child, kFrameEnd, child.TerminalBytes().find(kCreditBoxLast));
  const double ms = Milliseconds(Clock::now() - started);
  const auto span = HomeFrame(child.TerminalBytes());
  if (!last || !span) return std::nullopt;
  return ProgramStart{ms, span->end - span->begin};
}

void StartUp(benchmark::State& state) {
  pty::SpawnOptions sh;
  sh.binary = "/bin/sh";
  sh.arguments = {"-c", "printf TAVO-MARKER"};
  pty::SpawnOptions version = ProgramOptions();
  version.arguments = {"--version"};
  pty::SpawnOptions packaged = ProgramOptions();
  packaged.binary = bench::PackagedPath();
  const bool with_packaged = !packaged.binary.empty();
  std::vector<double> program_ms, sh_ms, version_ms, packaged_ms;
  std::size_t frame_bytes = 0;
  for (auto _ : state) {
    for (int start = 0; start < kStarts; ++start) {
      const auto floor = StartToText(sh, "TAVO-MARKER");
      const auto loaded = StartToText(version, "\n");
      const auto program = StartToHomeFrame(ProgramOptions());
      const auto package = with_packaged ? StartToHomeFrame(packaged) : program;
      if (!floor || !loaded || !program || !package) {
        state.SkipWithError("a start did not write what it should");
        return;
      }
      sh_ms.push_back(*floor);
      version_ms.push_back(*loaded);
      program_ms.push_back(program->ms);
      if (with_packaged) packaged_ms.push_back(package->ms);
      frame_bytes = program->frame_bytes;
    }
  }
  state.counters["median_ms"] = Median(program_ms);
  state.counters["frame_bytes"] = static_cast<double>(frame_bytes);
  AddLatencyRow("start-up to the home screen's last byte (" + std::to_string(frame_bytes) + " bytes of frame)",
                program_ms);
  if (with_packaged) AddLatencyRow("the same, the packaged build (shared C++ runtime, bound at start)", packaged_ms);
  AddLatencyRow("floor: the program's --version", version_ms);
  AddLatencyRow("floor: sh writing a marker", sh_ms);
  bench::AddFigure(Figure{"start-up to the home screen's last byte (median)", Median(program_ms), 3, "ms",
                          "sh writing a marker", Median(sh_ms), Goal{}});
  if (with_packaged) {
    bench::AddFigure(Figure{"start-up to the home screen's last byte, the packaged build (median)", Median(packaged_ms),
                            3, "ms", "sh writing a marker", Median(sh_ms), Goal{}});
  }
  bench::AddFigure(Figure{"start-up to the home screen's last byte (median)", Median(program_ms), 3, "ms",
                          "the program's --version", Median(version_ms), Goal{}});
}
BENCHMARK(StartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// One write(1, ...) line of strace -xx: the bytes it carried.
std::optional<std::string> WrittenBytes(const std::string& line) {
  const std::size_t call = line.find("write(1, \"");
  if (call == std::string::npos) return std::nullopt;
  std::string bytes;
  for (std::size_t i = call + 10; i + 3 < line.size() && line[i] == '\\' && line[i + 1] == 'x'; i += 4) {
    bytes += static_cast<char>(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

std::optional<pid_t> ChildOf(pid_t parent) {
  const std::string children =
      ReadFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  if (children.empty()) return std::nullopt;
  return static_cast<pid_t>(std::strtol(children.c_str(), nullptr, 10));
}

void FirstFrameWrites(benchmark::State& state) {
  const std::string strace = StracePath();
  if (strace.empty()) {
    state.SkipWithError("strace is not installed: see FirstFrame for the bytes");
    return;
  }
  char trace_path[] = "/tmp/tavo-strace-XXXXXX";
  const int trace_fd = ::mkstemp(trace_path);
  if (trace_fd >= 0) ::close(trace_fd);
  int writes = 0, total_writes = 0;
  std::size_t frame_bytes = 0;
  for (auto _ : state) {
    {
      pty::SpawnOptions options;
      options.binary = strace;
      options.arguments = {"-f", "-e",      "trace=write", "-e",       "signal=none",       "-xx",
                           "-s", "1000000", "-o",          trace_path, bench::ProgramPath()};
      pty::Session child(options);
      if (!child.Start() || !ReadUntil(child, kCreditBoxLast) ||
          !ReadUntil(child, kFrameEnd, child.TerminalBytes().find(kCreditBoxLast))) {
        state.SkipWithError("the home screen did not appear under strace");
        break;
      }
      // Killed outright, the program writes nothing more; strace then ends.
      if (const auto program = ChildOf(child.pid())) ::kill(*program, SIGKILL);
      if (!child.WaitExit()) {
        state.SkipWithError("strace did not end");
        break;
      }
    }
    std::string stream;
    std::vector<std::size_t> write_ends;  // where each write call's bytes end in the stream
    std::istringstream trace(ReadFile(trace_path));
    for (std::string line; std::getline(trace, line);) {
      if (const auto bytes = WrittenBytes(line)) {
        stream += *bytes;
        write_ends.push_back(stream.size());
      }
    }
    const auto span = HomeFrame(stream);
    if (!span) {
      state.SkipWithError("no home-screen frame in the trace");
      break;
    }
    writes = 0;
    std::size_t write_begin = 0;
    for (const std::size_t write_end : write_ends) {
      if (write_end > span->begin && write_begin < span->end) ++writes;
      write_begin = write_end;
    }
    total_writes = static_cast<int>(write_ends.size());
    frame_bytes = span->end - span->begin;
  }
  ::unlink(trace_path);
  state.counters["frame_writes"] = writes;
  state.counters["frame_bytes"] = static_cast<double>(frame_bytes);
  state.counters["writes_to_stdout"] = total_writes;
  std::printf("first frame under strace: %d write call(s), %zu bytes; %d write call(s) to stdout in all\n", writes,
              frame_bytes, total_writes);
}
BENCHMARK(FirstFrameWrites)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// A control sequence that never ends

constexpr auto kStreamTime = 20s;
constexpr double kStreamCpuGoalPercent = 25;
constexpr double kStreamRssGoalKb = 512;
constexpr double kKeyAfterStreamGoalMs = 100;

// The stream's pace: a megabyte a second, seven times what an older build
// that rescanned what it held on every read took in at full CPU (0.14 MB/s,
// its RSS growing by 2.8 MB in 20 s). Then for a while as fast as the
// terminal takes it.
constexpr std::size_t kStreamBytesPerSecond = 1'000'000;
constexpr auto kFloodTime = 5s;

// Writes parameter bytes for the time, at bytes_per_second (0: as fast as
// the terminal takes them), in 16 kB pieces; how many went.
std::size_t StreamParameters(pty::Session& child, Clock::duration time, std::size_t bytes_per_second) {
  std::string chunk;
  while (chunk.size() < 16 * 1024) chunk += "1;";
  const auto start = Clock::now();
  std::size_t sent = 0;
  for (auto now = start; now - start < time; now = Clock::now()) {
    const auto due = start + std::chrono::microseconds(bytes_per_second == 0 ? 0 : sent * 1'000'000 / bytes_per_second);
    child.Pump(std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, Clock::duration::zero())));
    if (Clock::now() < due) continue;
    child.Send(chunk);
    sent += chunk.size();
  }
  return sent;
}

// kB of the process's resident set now (VmRSS).
uint64_t RssKb(pid_t pid) { return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmRSS:"); }

// At the menu, ESC [ and then parameter bytes as fast as the terminal takes
// them for 20 s, never a final byte: the program's CPU time against the wall
// time, its resident set before and after, and, once the stream has
// stopped and the Esc timeout given the sequence up, the time from the
// menu's choice 1 to the cost screen.
void EndlessSequence(benchmark::State& state) {
  for (auto _ : state) {
    pty::Session child(ProgramOptions());
    if (!Reach(child, IdlePlace::Menu)) {
      state.SkipWithError("the menu did not appear");
      return;
    }
    Settle(child);
    const pid_t pid = child.pid();
    const uint64_t rss_before_kb = RssKb(pid);
    const ProcessCounters before = Sample(pid);
    child.Send("\x1b[");
    const auto start = Clock::now();
    const std::size_t sent = StreamParameters(child, kStreamTime, kStreamBytesPerSecond);
    const double wall_ms = Milliseconds(Clock::now() - start);
    const ProcessCounters after = Sample(pid);
    const uint64_t rss_after_kb = RssKb(pid);
    const auto flood_start = Clock::now();
    const std::size_t flood = StreamParameters(child, kFloodTime, 0);
    const double flood_mb_per_s = static_cast<double>(flood) / 1e6 / (Milliseconds(Clock::now() - flood_start) / 1000);
    child.PumpFor(300ms);
    // A key that never came counts as the whole wait for it.
    const auto pressed = Clock::now();
    child.Send("1");
    child.WaitForText(8, kFirstPrompt, kTimeout);
    const double key_ms = Milliseconds(Clock::now() - pressed);
    const double cpu_percent = static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6 / wall_ms * 100;
    const double growth_kb = static_cast<double>(rss_after_kb) - static_cast<double>(rss_before_kb);
    const double mb_per_s = static_cast<double>(sent) / 1e6 / (wall_ms / 1000);
    state.counters["flood_mb_per_s"] = flood_mb_per_s;
    state.counters["cpu_percent"] = cpu_percent;
    state.counters["rss_growth_kb"] = growth_kb;
    bench::DeclareTable("endless", "An endless control sequence",
                        "The built program at the menu in a pseudo-terminal gets ESC [ and then the parameter bytes "
                        "\"1;\" for 20 s at 1 MB/s (a build that rescanned what it held on every read took in 0.14 "
                        "MB/s at full CPU), never a final byte. CPU is the process's run time (schedstat) over "
                        "the wall time of the stream; RSS is VmRSS before and after it. Then 5 s more as fast as "
                        "the terminal takes them, for the intake at full speed. Then, 300 ms after the stream "
                        "stopped, the menu's choice 1 is typed and the time to the cost screen's first prompt is "
                        "taken.",
                        {"what", "value"});
    bench::AddRow("endless", {"bytes taken in", std::to_string(sent)});
    bench::AddRow("endless", {"intake, MB/s", bench::Fixed(mb_per_s, 2)});
    bench::AddRow("endless", {"intake as fast as the terminal takes it, MB/s", bench::Fixed(flood_mb_per_s, 2)});
    bench::AddRow("endless", {"CPU, % of the wall time", bench::Fixed(cpu_percent, 2)});
    bench::AddRow("endless",
                  {"RSS before / after, kB", std::to_string(rss_before_kb) + " / " + std::to_string(rss_after_kb)});
    bench::AddRow("endless", {"choice 1 to the cost screen afterwards, ms", bench::Fixed(key_ms, 3)});
    std::printf(
        "endless sequence: %zu bytes in %.0f ms (%.2f MB/s), CPU %.2f %%, RSS %llu -> %llu kB, key %.3f ms, "
        "full speed %.2f MB/s\n",
        sent, wall_ms, mb_per_s, cpu_percent, static_cast<unsigned long long>(rss_before_kb),
        static_cast<unsigned long long>(rss_after_kb), key_ms, flood_mb_per_s);
    bench::AddFigure(Figure{"CPU during 20 s of an endless ESC [", cpu_percent, 2, "%", "", 0,
                            Goal{Goal::Kind::Below, kStreamCpuGoalPercent}});
    bench::AddFigure(Figure{"RSS growth during 20 s of an endless ESC [", growth_kb, 0, "kB", "", 0,
                            Goal{Goal::Kind::Below, kStreamRssGoalKb}});
    bench::AddFigure(Figure{"a key after the endless ESC [", key_ms, 3, "ms", "", 0,
                            Goal{Goal::Kind::Below, kKeyAfterStreamGoalMs}});
  }
}
BENCHMARK(EndlessSequence)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavo
