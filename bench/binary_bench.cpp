// The built program in a pseudo-terminal: what it costs while it waits for a
// key, and what its first frame costs the terminal.
//
//   MenuIdle/<where>  CPU time and wake-ups of the process while the menu (or
//                     the first input line) waits 10 s for a key. Aim: no
//                     wake-up at all, well under 0.1 % CPU.
//   FirstFrame        bytes of the home screen's frame and the time from
//                     start to its last byte on the master.
//   FirstFrameWrites  the same frame under strace: the write() calls that
//                     carry it. Aim: one.
//
// The figures are printed as counters; none of them fails a run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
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
#include "performance_doc.h"
#include "support/pty_harness.h"

namespace tavo {
namespace {

using Clock = std::chrono::steady_clock;
using bench::ReadFile;
using bench::StracePath;
using namespace std::chrono_literals;

constexpr std::string_view kFrameEnd = "\x1b[?2026l";
constexpr std::string_view kMenuTitle = "MENU' PRINCIPALE";
constexpr std::string_view kCreditBoxLast = "Borvento - LUSERA";  // the home screen's last text
constexpr std::string_view kFirstPrompt = "Inserisci la potenza";
constexpr auto kIdleTime = 10s;
constexpr auto kTimeout = 20s;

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
  uint64_t voluntary = 0;    // status: context switches
  uint64_t involuntary = 0;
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
  pty::SpawnOptions options;
  if (place == IdlePlace::PrintingWait) options.environment = {{"TAVO_LPT1", printer_path}};
  if (place == IdlePlace::Dialog) options.environment = {{"TAVO_LPT1", "/nonexistent/lp"}};
  return options;
}

// kB of the process's peak resident set (VmHWM).
uint64_t PeakRssKb(pid_t pid) {
  return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM:");
}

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
  return IdleFigures{(after.voluntary - before.voluntary) + (after.involuntary - before.involuntary),
                     static_cast<double>(after.cpu_ns - before.cpu_ns) / 1e6,
                     child.TerminalBytes().size() - bytes_before};
}

constexpr std::string_view kIdleTable = "idle";
void DeclareIdleTable() {
  bench::DeclareTable(kIdleTable, "Waiting: wake-ups and CPU",
                      "The built program in a pseudo-terminal, brought to the place and then left alone for 10 s "
                      "while the bench reads everything it writes. Wake-ups are the process's context switches "
                      "(voluntary + involuntary, /proc/PID/status), CPU its run time (/proc/PID/task/*/schedstat). "
                      "Peak RSS is VmHWM at the end of the wait. The last row is the same 10-second wait done as "
                      "a naive port would: a loop polling the keyboard without blocking (poll with a zero "
                      "time-out on a terminal that gets no key).",
                      {"where", "wake-ups in 10 s", "wake-ups / s", "CPU ms", "CPU %", "bytes written",
                       "peak RSS kB"});
}

void AddIdleRow(std::string_view where, const IdleFigures& figures, uint64_t peak_rss_kb) {
  const double seconds = std::chrono::duration<double>(kIdleTime).count();
  bench::AddRow(kIdleTable, {std::string(where), std::to_string(figures.wakeups),
                             bench::Fixed(static_cast<double>(figures.wakeups) / seconds, 1),
                             bench::Fixed(figures.cpu_ms, 3), bench::Fixed(figures.cpu_ms / 10.0 / seconds, 4),
                             std::to_string(figures.bytes_out), peak_rss_kb ? std::to_string(peak_rss_kb) : "-"});
  std::printf("%s: %llu wake-ups, %.3f ms CPU = %.4f %% over %.0f s, %zu bytes written, peak RSS %llu kB\n",
              std::string(where).c_str(), static_cast<unsigned long long>(figures.wakeups), figures.cpu_ms,
              figures.cpu_ms / 10.0 / seconds, seconds, figures.bytes_out,
              static_cast<unsigned long long>(peak_rss_kb));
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
    AddIdleRow(PlaceName(place), figures, PeakRssKb(child.pid()));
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
    AddIdleRow("busy polling loop (naive port, at the menu)", figures, 0);
    // schedstat counts nanoseconds: a menu at 0 used less than one.
    const std::string ratio =
        g_menu_cpu_ms < 0  ? "the menu was not measured in this run"
        : g_menu_cpu_ms > 0 ? bench::Fixed(figures.cpu_ms / g_menu_cpu_ms, 0) + " times the CPU of the program's menu"
                            : "against no measurable CPU at the program's menu (under 1 ns in 10 s)";
    bench::AddNote(kIdleTable, "The busy polling loop used " + bench::Fixed(figures.cpu_ms, 0) + " ms of CPU in 10 s, " +
                                   ratio + ".");
  }
}
BENCHMARK(BusyPollingWait)->Iterations(1)->Unit(benchmark::kSecond);

void DeclareLatencyTable() {
  bench::DeclareTable("latency", "Start-up and key to frame",
                      "Start-up: from starting the program in a pseudo-terminal to the last byte of the home "
                      "screen's frame on the master, the median of 10 starts. Key to frame: at the line input, a "
                      "digit and then Backspace, 20 times each; the time from writing the key to the master until "
                      "the emulated screen shows the cursor moved, which includes the bench's own reading.",
                      {"what", "median ms", "max ms", "bytes"});
}

// Key to frame at the line input: a digit, then Backspace, twenty times; the
// time from sending the key to the cursor's move on the emulated screen.
void KeyToFrame(benchmark::State& state) {
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    pty::Session child;
    if (!Reach(child, IdlePlace::FirstInputLine)) {
      state.SkipWithError("the line input did not appear");
      return;
    }
    Settle(child);
    const int column = child.CursorColumn();
    for (int press = 0; press < 40; ++press) {
      const bool digit = press % 2 == 0;
      const auto sent = Clock::now();
      child.Send(digit ? "5" : "\x7f");
      if (!child.WaitFor([&] { return child.CursorColumn() == column + (digit ? 1 : 0); }, kTimeout)) {
        state.SkipWithError("the key did not reach the screen");
        return;
      }
      latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
  }
  std::sort(latencies_ms.begin(), latencies_ms.end());
  const double median = latencies_ms[latencies_ms.size() / 2], worst = latencies_ms.back();
  state.counters["median_ms"] = median;
  state.counters["max_ms"] = worst;
  std::printf("key to frame: median %.3f ms, max %.3f ms over %zu keys\n", median, worst, latencies_ms.size());
  DeclareLatencyTable();
  bench::AddRow("latency", {"key to frame (40 keys)", bench::Fixed(median, 3), bench::Fixed(worst, 3), "-"});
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

void FirstFrame(benchmark::State& state) {
  std::size_t frame_bytes = 0, bytes_before = 0;
  int frames_before = 0;
  std::vector<double> startups_ms;
  for (auto _ : state) {
    pty::Session child;
    const auto started = Clock::now();
    if (!child.Start() || !ReadUntil(child, kCreditBoxLast)) {
      state.SkipWithError("the home screen did not appear");
      return;
    }
    const auto last = ReadUntil(child, kFrameEnd, child.TerminalBytes().find(kCreditBoxLast));
    const auto elapsed = Clock::now() - started;
    const auto span = HomeFrame(child.TerminalBytes());
    if (!last || !span) {
      state.SkipWithError("the home screen's frame did not end");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    startups_ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    frame_bytes = span->end - span->begin;
    frames_before = span->frames_before;
    bytes_before = span->begin;
  }
  state.counters["frame_bytes"] = static_cast<double>(frame_bytes);
  state.counters["frames_before"] = frames_before;
  state.counters["bytes_before"] = static_cast<double>(bytes_before);
  std::printf("first frame: %zu bytes; before it %d frame(s), %zu byte(s)\n", frame_bytes, frames_before,
              bytes_before);
  std::sort(startups_ms.begin(), startups_ms.end());
  DeclareLatencyTable();
  bench::AddRow("latency", {"start-up to the home screen's frame (10 starts)",
                            bench::Fixed(startups_ms[startups_ms.size() / 2], 3), bench::Fixed(startups_ms.back(), 3),
                            std::to_string(frame_bytes)});
}
BENCHMARK(FirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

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
  const std::string children = ReadFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                                        "/children");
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
      options.arguments = {"-f", "-e", "trace=write", "-e", "signal=none", "-xx", "-s", "1000000", "-o", trace_path,
                           TAVO_BINARY};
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

}  // namespace
}  // namespace tavo


