// tavo_native_report [--lines=N] [--kitty] KEYS...: the printer's bytes of
// the built program for the same keys as a browser test types. It runs the
// program in a pseudo-terminal with a second pseudo-terminal as its
// printer, types each argument in turn once the screen has settled, and
// writes to standard output every byte the printer received, once it has N
// lines (ended by CR LF; 1 unless given) and nothing more has come for a
// while. With --kitty the terminal speaks the kitty keyboard protocol, each
// character is sent as that terminal sends it, and the argument "CtrlPrtSc"
// is that key. Exit status 1 when the program did not start or printed
// nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/monotonic_clock.h"
#include "support/pty_harness.h"
#include "support/pty_settle.h"

namespace {

using namespace std::chrono_literals;

// A screen has settled once no byte has come for this long, or after the
// longest wait, where blinking cells keep it drawing (a key typed then
// waits in the buffer).
constexpr auto kQuiet = 300ms;
constexpr auto kMostSettling = 2s;
// The printer is done once it has taken nothing for this long: longer than
// the gap between two lines of a report.
constexpr auto kPrinterQuiet = 3s;
// The whole wait for the lines, on a loaded machine: two reports take 20 seconds.
constexpr auto kMostWaiting = 60s;

// The keys of an argument as a terminal with the kitty keyboard protocol
// sends them: each character's code, then u; Ctrl+PrtSc by its own code.
std::string KittyKeys(std::string_view keys) {
  if (keys == "CtrlPrtSc") return "\x1b[57361;5u";
  std::string bytes;
  for (const char c : keys) bytes += "\x1b[" + std::to_string(static_cast<unsigned char>(c)) + "u";
  return bytes;
}

std::size_t LinesIn(const std::string& bytes) {
  std::size_t lines = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  return lines;
}

// Pumps the program until the printer has been quiet for kPrinterQuiet
// after the last of the lines awaited.
std::string Printed(tavo::pty::Session& session, tavo::pty::PtyDevice& printer, std::size_t lines) {
  const auto deadline = tavo::MonotonicClock::now() + kMostWaiting;
  auto last_change = tavo::MonotonicClock::now();
  std::size_t seen = 0;
  while (tavo::MonotonicClock::now() < deadline) {
    session.Pump(100ms);
    printer.Drain();
    const auto now = tavo::MonotonicClock::now();
    if (printer.Received().size() != seen) {
      seen = printer.Received().size();
      last_change = now;
    } else if (LinesIn(printer.Received()) >= lines && now - last_change >= kPrinterQuiet) {
      break;
    }
  }
  return printer.Received();
}

}  // namespace

int main(int argc, char** argv) {
  tavo::pty::PtyDevice printer;
  tavo::pty::SpawnOptions options;
  if (std::find(argv + 1, argv + argc, std::string_view("--kitty")) != argv + argc) {
    options.answers = tavo::pty::SpawnOptions::Answers::KittyKeyboard;
  }
  options.environment = {{"TAVO_LPT1", printer.path()}, {"COLORTERM", "truecolor"}};
  tavo::pty::Session session(options);
  if (!printer.ok() || !session.Start()) {
    std::fprintf(stderr, "cannot start the program: %s\n", session.error().c_str());
    return 1;
  }
  std::size_t lines = 1;
  bool kitty = false;
  int first_key = 1;
  constexpr std::string_view kLinesOption = "--lines=";
  for (; first_key < argc; ++first_key) {
    const std::string_view argument = argv[first_key];
    if (argument.starts_with(kLinesOption)) {
      lines = std::stoul(std::string(argument.substr(kLinesOption.size())));
    } else if (argument == "--kitty") {
      kitty = true;
    } else {
      break;
    }
  }
  for (int i = first_key; i < argc; ++i) {
    tavo::pty::Settle(session, kQuiet, kMostSettling);
    session.Send(kitty ? KittyKeys(argv[i]) : std::string(argv[i]));
  }
  const std::string bytes = Printed(session, printer, lines);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return bytes.empty() ? 1 : 0;
}
