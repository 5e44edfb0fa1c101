// tavo --check-printer: what TAVO_LPT1 leads to and why a report would or
// would not print now. It walks the same candidates and opens them with the
// same devices as the printing does, so the two cannot disagree; it creates
// no job, sends no byte to a printer and opens nothing but a character device.
#pragma once

#include <cstdio>

namespace tavo {

// Checks what a value of TAVO_LPT1 (nullptr when unset) leads to, writing
// the report to out one fact a line, each line as soon as it is known;
// whether a report would be accepted now.
bool CheckPrinter(const char* lpt1, int deadline_ms, std::FILE* out);

// Checks TAVO_LPT1 of this process and writes the report to standard
// output; the exit status: 0 when a report would be accepted now, else 1.
int RunPrinterCheck();

}  // namespace tavo
