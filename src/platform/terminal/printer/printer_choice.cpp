/*
 * Parses the printer setting into a choice, expands the choice into an ordered list of candidates,
 * and opens these in turn until one succeeds. Parsing and expansion touch no device; only
 * OpenPrinter calls Open(). Nothing is kept between calls.
 */
#include "platform/terminal/printer/printer_choice.h"

#include <utility>

#include "platform/terminal/printer/cups_printer.h"
#include "platform/terminal/printer/printer_device.h"

namespace tavo {

PrinterChoice ChoosePrinter(const char* value) {
  // A string_view must not be built from a null pointer, so null becomes the empty view.
  const std::string_view text = value == nullptr ? std::string_view{} : std::string_view{value};
  if (text.empty()) return {PrinterKind::Automatic, "", ""};
  if (text.front() == '/') return {PrinterKind::CharDevice, std::string(text), ""};
  if (!text.starts_with(kCupsPrefix)) return {PrinterKind::Invalid, "", ""};
  // CUPS writes an instance of a destination as NAME/INSTANCE, as lp -d does.
  const std::string_view destination = text.substr(kCupsPrefix.size());
  // Only the first slash splits: "cups:a/b/c" gives name "a" and instance "b/c", while "cups:"
  // leaves the name empty.
  const std::size_t slash = destination.find('/');
  if (slash == std::string_view::npos) return {PrinterKind::Cups, std::string(destination), ""};
  if (slash == 0) return {PrinterKind::Invalid, "", ""};  // an instance of no destination
  return {PrinterKind::Cups, std::string(destination.substr(0, slash)), std::string(destination.substr(slash + 1))};
}

std::vector<PrinterChoice> Candidates(const PrinterChoice& choice) {
  switch (choice.kind) {
    case PrinterKind::Cups:
    case PrinterKind::CharDevice: return {choice};
    case PrinterKind::Automatic:
      return {{PrinterKind::Cups, "", ""}, {PrinterKind::CharDevice, kDefaultPrinterPath, ""}};
    case PrinterKind::Invalid: break;
  }
  return {};
}

std::unique_ptr<LptDevice> MakeDevice(const PrinterChoice& candidate, int deadline_ms, EndingCheck ending) {
  if (candidate.kind == PrinterKind::Cups) {
    return std::make_unique<CupsPrinter>(candidate.name, candidate.instance, deadline_ms, ending);
  }
  return std::make_unique<PrinterDevice>(candidate.name, deadline_ms, ending);
}

OpenedPrinter OpenPrinter(const PrinterChoice& choice, int deadline_ms, EndingCheck ending) {
  // This error stands only when there are no candidates, as for Invalid; otherwise the last
  // failure replaces it, so Automatic reports the device path's error, not CUPS's.
  OpenedPrinter opened{nullptr, Error::kDeviceUnavailable};
  for (const PrinterChoice& candidate : Candidates(choice)) {
    std::unique_ptr<LptDevice> device = MakeDevice(candidate, deadline_ms, ending);
    opened.error = device->Open();
    if (opened.error == Error::kNone) return {std::move(device), Error::kNone};
  }
  return opened;
}

}  // namespace tavo
