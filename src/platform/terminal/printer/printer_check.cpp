#include "platform/terminal/printer/printer_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/terminal/printer/cups_printer.h"
#include "platform/terminal/printer/printer_choice.h"
#include "platform/terminal/printer/printer_device.h"

namespace tavo {
namespace {

struct Row {
  std::string_view key;
  std::string_view text;
};

// The values that TAVO_LPT1 takes, for a value that is none of them.
constexpr auto kForms = std::to_array<Row>({
    {"cups:NAME", "the CUPS destination NAME (or NAME/INSTANCE)"},
    {"cups:", "the default CUPS destination"},
    {"/PATH", "a character device, such as /dev/usb/lp0"},
    {"unset or empty", "the default CUPS destination when CUPS has one, otherwise /dev/lp0"},
});

struct ErrorRow {
  Error error;
  std::string_view text;
};

// What each run-time error of the printer means, as the check tells it.
constexpr auto kErrorTexts = std::to_array<ErrorRow>({
    {Error::kDeviceTimeout, "device timeout: no answer, or not taking jobs"},
    {Error::kDeviceFault, "device fault"},
    {Error::kOutOfPaper, "out of paper"},
    {Error::kDeviceIoError, "device I/O error"},
    {Error::kDeviceUnavailable, "device unavailable: no such printer"},
    {Error::kPermissionDenied, "permission denied"},
});

// What each kind of file that is not a character device is, by its type bits.
struct KindRow {
  mode_t type;
  std::string_view text;
};
constexpr auto kFileKinds = std::to_array<KindRow>({
    {S_IFREG, "a regular file"},
    {S_IFIFO, "a FIFO"},
    {S_IFDIR, "a directory"},
    {S_IFSOCK, "a socket"},
    {S_IFBLK, "a block device"},
});

// The IPP printer-state values.
constexpr auto kPrinterStates = std::to_array<Row>({
    {"3", "idle"},        // ready, no job
    {"4", "processing"},  // printing a job
    {"5", "stopped"},     // cupsdisable, or a fault
});

std::string_view TextOf(std::span<const Row> rows, std::string_view key, std::string_view otherwise) {
  for (const Row& row : rows) {
    if (row.key == key) return row.text;
  }
  return otherwise;
}

std::string ErrorText(Error error) {
  std::string_view text = "unknown";
  for (const ErrorRow& row : kErrorTexts) {
    if (row.error == error) text = row.text;
  }
  return "error " + std::to_string(NumberOf(error)) + ", " + std::string(text);
}

// Printable ASCII as it is; anything else as \xNN, so that no value can act
// on the terminal the report is read on.
std::string Shown(std::string_view value) {
  std::string shown;
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += ch;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

// What one candidate came to: opened (the printing would use it, and try no
// other), and would take a report now.
struct Verdict {
  bool opened = false;
  bool ready = false;
};

std::string_view KindOf(mode_t mode) {
  for (const KindRow& row : kFileKinds) {
    if ((mode & S_IFMT) == row.type) return row.text;
  }
  return "not a file of any known kind";
}

// Writes the report as it goes, a line at a time, each as soon as it is
// known: a check that waits for a scheduler shows what it waits for.
struct Report {
  std::FILE* out;
  void Line(std::string_view line, int indent = 0) {
    std::string text(static_cast<std::size_t>(indent), ' ');
    text.append(line).append("\n");
    std::fputs(text.c_str(), out);
    std::fflush(out);
  }
};

void ListDestinations(CupsPrinter& cups, Report& report) {
  const std::vector<std::string> names = cups.DestinationNames();
  if (names.empty()) {
    report.Line("the scheduler lists no destinations", 2);
    return;
  }
  std::string line = "the scheduler's destinations:";
  for (const std::string& name : names) line += " " + Shown(name);
  report.Line(line, 2);
}

std::string LookupFailure(const PrinterChoice& candidate, const CupsPrinter& cups, Error error, int deadline_ms) {
  // lpstat's words for the same.
  if (cups.SchedulerNotRunning()) return "Scheduler is not running: nothing takes connections at its address";
  if (error == Error::kDeviceTimeout) {
    return "the scheduler does not answer: no answer within " + std::to_string(deadline_ms / 1000) + " s";
  }
  if (error != Error::kDeviceUnavailable) return "refused";
  return candidate.name.empty() ? "the scheduler has no default destination" : "the scheduler has no such destination";
}

// Why a destination that does not take jobs stands still, in its own words
// (cupsdisable -r, a backend's report), and what makes it take them again.
void TellHowToResume(CupsPrinter& cups, const char* state, const char* accepting, Report& report) {
  const std::string message = cups.StateMessage();
  report.Line("state message: " + (message.empty() ? std::string("none") : Shown(message)), 2);
  const std::string name = Shown(cups.DestinationName().substr(0, cups.DestinationName().find('/')));
  if (state != nullptr && TextOf(kPrinterStates, state, "") == "stopped") {
    report.Line("it prints again after: cupsenable " + name, 2);
  }
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) {
    report.Line("it takes jobs again after: cupsaccept " + name, 2);
  }
}

// A CUPS destination: the scheduler asked, and the destination's state as
// the scheduler gives it; the destinations it has when it has no such one.
Verdict CheckCups(const PrinterChoice& candidate, CupsPrinter& cups, Report& report, int deadline_ms) {
  const std::string name =
      candidate.name.empty()
          ? std::string("the default destination")
          : "\"" + Shown(candidate.name) + (candidate.instance.empty() ? "" : "/" + Shown(candidate.instance)) + "\"";
  report.Line("CUPS destination: " + name);
  const std::string server = cups.Server();
  report.Line(server.empty() ? "scheduler: none, libcups cannot be loaded" : "scheduler: " + Shown(server), 2);
  if (server.empty()) return {};
  report.Line("asking it, waiting up to " + std::to_string(deadline_ms / 1000) + " s for its answer...", 2);
  if (const Error error = cups.Open(); error != Error::kNone) {
    report.Line(LookupFailure(candidate, cups, error, deadline_ms) + " (" + ErrorText(error) + ")", 2);
    if (error == Error::kDeviceUnavailable && !server.empty()) ListDestinations(cups, report);
    return {};
  }
  const char* state = cups.DestinationAttribute("printer-state");
  const char* reasons = cups.DestinationAttribute("printer-state-reasons");
  const char* accepting = cups.DestinationAttribute("printer-is-accepting-jobs");
  report.Line("found: " + Shown(cups.DestinationName()), 2);
  report.Line("state: " + std::string(state != nullptr ? TextOf(kPrinterStates, state, state) : "not given"), 2);
  report.Line("accepting jobs: " + (accepting != nullptr ? YesNo(std::strcmp(accepting, "false") != 0) : "not given"),
              2);
  report.Line("state reasons: " + Shown(reasons != nullptr ? reasons : "not given"), 2);
  const bool takes = cups.TakesJobs();
  if (!takes) TellHowToResume(cups, state, accepting, report);
  return {true, takes};
}

// A character device: what the path is, whether it opens for writing (as
// the printing opens it), and the status a parallel port reports.
Verdict CheckDevice(const PrinterChoice& candidate, PrinterDevice& device, Report& report) {
  report.Line("device: " + Shown(candidate.name));
  struct stat info {};
  const bool exists = ::stat(candidate.name.c_str(), &info) == 0;
  report.Line("exists: " + YesNo(exists), 2);
  if (exists && !S_ISCHR(info.st_mode)) {
    // Not opened, as the printing does not open it: opening a FIFO or a
    // file for writing is noticed by whoever reads or watches it.
    report.Line("character device: no, " + std::string(KindOf(info.st_mode)), 2);
    report.Line("opens for writing: not tried, the printing takes only a character device (error " +
                    std::to_string(NumberOf(Error::kDeviceUnavailable)) + ")",
                2);
    return {};
  }
  if (exists) report.Line("character device: yes", 2);
  const Error error = device.Open();
  report.Line("opens for writing: " + (error == Error::kNone ? std::string("yes") : "no (" + ErrorText(error) + ")"),
              2);
  if (error != Error::kNone) return {};
  const std::optional<uint8_t> status = device.PortStatus();
  if (!status) {
    report.Line("printer status: not reported (no parallel port)", 2);
    return {true, true};
  }
  char line[96];
  const bool ready = StatusShowsNoFault(*status);
  std::snprintf(line, sizeof line, "printer status: 0x%02X, %s", *status,
                ready ? "ready" : ErrorText(PrinterErrorForStatus(*status)).c_str());
  report.Line(line, 2);
  return {true, ready};
}

}  // namespace

bool CheckPrinter(const char* lpt1, int deadline_ms, std::FILE* out) {
  Report report{out};
  report.Line(lpt1 == nullptr ? std::string("TAVO_LPT1: unset") : "TAVO_LPT1: \"" + Shown(lpt1) + "\"");
  const PrinterChoice choice = ChoosePrinter(lpt1);
  const std::vector<PrinterChoice> candidates = Candidates(choice);
  if (candidates.empty()) {
    report.Line("This names no printer. TAVO_LPT1 takes:");
    for (const Row& form : kForms) {
      std::string line(form.key);
      line.resize(std::max<std::size_t>(line.size() + 2, 17), ' ');
      report.Line(line + std::string(form.text), 2);
    }
  }
  Verdict verdict;
  for (std::size_t i = 0; i < candidates.size() && !verdict.opened; ++i) {
    if (i > 0) report.Line("so the printing tries next:");
    const std::unique_ptr<LptDevice> device = MakeDevice(candidates[i], deadline_ms);
    if (auto* cups = dynamic_cast<CupsPrinter*>(device.get())) {
      verdict = CheckCups(candidates[i], *cups, report, deadline_ms);
    }
    if (auto* port = dynamic_cast<PrinterDevice*>(device.get())) verdict = CheckDevice(candidates[i], *port, report);
    device->Close();
  }
  report.Line(verdict.ready ? "A report would be printed now." : "A report would not be printed now.");
  return verdict.ready;
}

int RunPrinterCheck() { return CheckPrinter(std::getenv("TAVO_LPT1"), kPrinterDeadlineMs, stdout) ? 0 : 1; }

}  // namespace tavo
