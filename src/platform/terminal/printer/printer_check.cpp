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

// Writes the report as it goes: a line of it, indented under its candidate.
struct Report {
  std::string text;
  void Line(std::string_view line, int indent = 0) {
    text.append(static_cast<std::size_t>(indent), ' ').append(line).append("\n");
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

std::string LookupFailure(const PrinterChoice& candidate, Error error) {
  if (error == Error::kDeviceTimeout) return "the scheduler does not answer";
  if (error != Error::kDeviceUnavailable) return "refused";
  return candidate.name.empty() ? "the scheduler has no default destination" : "the scheduler has no such destination";
}

// A CUPS destination: the scheduler asked, and the destination's state as
// the scheduler gives it; the destinations it has when it has no such one.
Verdict CheckCups(const PrinterChoice& candidate, CupsPrinter& cups, Report& report) {
  const std::string name =
      candidate.name.empty()
          ? std::string("the default destination")
          : "\"" + Shown(candidate.name) + (candidate.instance.empty() ? "" : "/" + Shown(candidate.instance)) + "\"";
  report.Line("CUPS destination: " + name);
  const std::string server = cups.Server();
  report.Line(server.empty() ? "scheduler: none, libcups cannot be loaded" : "scheduler: " + Shown(server), 2);
  if (const Error error = cups.Open(); error != Error::kNone) {
    report.Line(LookupFailure(candidate, error) + " (" + ErrorText(error) + ")", 2);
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
  return {true, cups.TakesJobs()};
}

// A character device: what the path is, whether it opens for writing (as
// the printing opens it), and the status a parallel port reports.
Verdict CheckDevice(const PrinterChoice& candidate, PrinterDevice& device, Report& report) {
  report.Line("device: " + Shown(candidate.name));
  struct stat info {};
  const bool exists = ::stat(candidate.name.c_str(), &info) == 0;
  report.Line("exists: " + YesNo(exists), 2);
  if (exists) report.Line("character device: " + YesNo(S_ISCHR(info.st_mode)), 2);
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

PrinterCheck CheckPrinter(const char* lpt1, int deadline_ms) {
  Report report;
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
    if (auto* cups = dynamic_cast<CupsPrinter*>(device.get())) verdict = CheckCups(candidates[i], *cups, report);
    if (auto* port = dynamic_cast<PrinterDevice*>(device.get())) verdict = CheckDevice(candidates[i], *port, report);
    device->Close();
  }
  report.Line(verdict.ready ? "A report would be printed now." : "A report would not be printed now.");
  return {report.text, verdict.ready};
}

int RunPrinterCheck() {
  const PrinterCheck check = CheckPrinter(std::getenv("TAVO_LPT1"), kPrinterDeadlineMs);
  std::fputs(check.text.c_str(), stdout);
  std::fflush(stdout);
  return check.ready ? 0 : 1;
}

}  // namespace tavo
