// Which device stands for "LPT1", from the value of TAVO_LPT1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/printer/lpt_device.h"

namespace tavo {

enum class PrinterKind : uint8_t {
  Automatic,   // unset or empty: CUPS's default destination if it has one, else the default device
  Cups,        // "cups:NAME[/INSTANCE]", or "cups:" for CUPS's default destination
  CharDevice,  // a path beginning with "/"
  Invalid,     // anything else: no printer, and nothing is created
};

struct PrinterChoice {
  PrinterKind kind = PrinterKind::Invalid;
  std::string name;      // the CUPS destination ("" for the default) or the device path
  std::string instance;  // the CUPS instance after "/", if any
  friend bool operator==(const PrinterChoice&, const PrinterChoice&) = default;
};

inline constexpr std::string_view kCupsPrefix = "cups:";

// The choice that a value of TAVO_LPT1 makes (nullptr when unset).
PrinterChoice ChoosePrinter(const char* value);

// The devices a choice is tried as, in order; the first that opens prints.
// Unset is CUPS's default destination, then the first parallel port; an
// invalid value is none.
std::vector<PrinterChoice> Candidates(const PrinterChoice& choice);

// The device that stands for one candidate, not opened yet; it gives up its
// waits once `ending` holds.
std::unique_ptr<LptDevice> MakeDevice(const PrinterChoice& candidate, int deadline_ms, EndingCheck ending = nullptr);

// The device of a choice, open; or no device and the error.
struct OpenedPrinter {
  std::unique_ptr<LptDevice> device;
  Error error = Error::kNone;
};
// The device gives up its waits once `ending` holds.
OpenedPrinter OpenPrinter(const PrinterChoice& choice, int deadline_ms, EndingCheck ending = nullptr);

}  // namespace tavo
