#include "platform/terminal/printer/printer_choice.h"

#include <utility>

#include "platform/terminal/printer/cups_printer.h"
#include "platform/terminal/printer/printer_device.h"

namespace tavo {

PrinterChoice ChoosePrinter(const char* value) {
  const std::string_view text = value == nullptr ? std::string_view{} : std::string_view{value};
  if (text.empty()) return {PrinterKind::Automatic, "", ""};
  if (text.front() == '/') return {PrinterKind::CharDevice, std::string(text), ""};
  if (!text.starts_with(kCupsPrefix)) return {PrinterKind::Invalid, "", ""};
  // CUPS writes an instance of a destination as NAME/INSTANCE, as lp -d does.
  const std::string_view destination = text.substr(kCupsPrefix.size());
  const std::size_t slash = destination.find('/');
  if (slash == std::string_view::npos) return {PrinterKind::Cups, std::string(destination), ""};
  if (slash == 0) return {PrinterKind::Invalid, "", ""};  // an instance of no destination
  return {PrinterKind::Cups, std::string(destination.substr(0, slash)), std::string(destination.substr(slash + 1))};
}

namespace {

OpenedPrinter Opened(std::unique_ptr<LptDevice> device) {
  const int error = device->Open();
  if (error != 0) return {nullptr, error};
  return {std::move(device), 0};
}

}  // namespace

OpenedPrinter OpenPrinter(const PrinterChoice& choice, int deadline_ms) {
  switch (choice.kind) {
    case PrinterKind::Cups:
      return Opened(std::make_unique<CupsPrinter>(choice.name, choice.instance, deadline_ms));
    case PrinterKind::CharDevice:
      return Opened(std::make_unique<PrinterDevice>(choice.name, deadline_ms));
    case PrinterKind::Automatic:
      // CUPS's default destination when it has one; else the first parallel port.
      if (OpenedPrinter cups = Opened(std::make_unique<CupsPrinter>("", "", deadline_ms)); cups.device) return cups;
      return Opened(std::make_unique<PrinterDevice>(kDefaultPrinterPath, deadline_ms));
    case PrinterKind::Invalid:
      break;
  }
  return {nullptr, kErrorDeviceUnavailable};
}

}  // namespace tavo
