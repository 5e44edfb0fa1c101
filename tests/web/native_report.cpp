// tavo_native_report KEYS...: the printer's bytes of the built program for
// the same keys as a browser test types. It runs the program in a
// pseudo-terminal with a second pseudo-terminal as its printer, types each
// argument in turn once the screen has settled, and writes to standard
// output every byte the printer received, once nothing more has come for a
// while. Exit status 1 when the program did not start or printed nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "pc/monotonic_clock.h"
#include "support/pty_harness.h"

namespace {

using namespace std::chrono_literals;

// A screen has settled once no byte has come for this long.
constexpr auto kQuiet = 300ms;
// The printer is done once it has taken nothing for this long: longer than
// the gap between two lines of a report.
constexpr auto kPrinterQuiet = 3s;
// The whole wait for the first printed byte, on a loaded machine.
constexpr auto kMostWaiting = 60s;

void Settle(tavo::pty::Session& session) {
  std::size_t seen = 0;
  do {
    seen = session.TerminalBytes().size();
    session.Pump(kQuiet);
  } while (session.TerminalBytes().size() != seen);
}

// Pumps the program until the printer has been quiet for kPrinterQuiet after its first byte.
std::string Printed(tavo::pty::Session& session, tavo::pty::PtyDevice& printer) {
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
    } else if (seen > 0 && now - last_change >= kPrinterQuiet) {
      break;
    }
  }
  return printer.Received();
}

}  // namespace

int main(int argc, char** argv) {
  tavo::pty::PtyDevice printer;
  tavo::pty::SpawnOptions options;
  options.environment = {{"TAVO_LPT1", printer.path()}, {"COLORTERM", "truecolor"}};
  tavo::pty::Session session(options);
  if (!printer.ok() || !session.Start()) {
    std::fprintf(stderr, "cannot start the program: %s\n", session.error().c_str());
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    Settle(session);
    session.Send(argv[i]);
  }
  const std::string bytes = Printed(session, printer);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return bytes.empty() ? 1 : 0;
}
