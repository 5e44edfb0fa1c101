// tavo --check-printer: what TAVO_LPT1 leads to and why a report would or
// would not print now. It walks the same candidates and opens them with the
// same devices as the printing does, so the two cannot disagree; it creates
// no job and sends no byte to a printer.
#pragma once

#include <string>

namespace tavo {

// The report, one fact a line, and whether a report would be accepted now.
struct PrinterCheck {
  std::string text;
  bool ready = false;
};

// Checks what a value of TAVO_LPT1 (nullptr when unset) leads to.
PrinterCheck CheckPrinter(const char* lpt1, int deadline_ms);

// Checks TAVO_LPT1 of this process and writes the report to standard
// output; the exit status: 0 when a report would be accepted now, else 1.
int RunPrinterCheck();

}  // namespace tavo
