// tavo: what the electricity used by one appliance costs.
#include <cstdlib>

#include "app/flow.h"
#include "cli/options.h"
#include "platform/terminal/printer/printer_check.h"
#include "platform/terminal/terminal_platform.h"

int main(int argc, char** argv) {
  // Both checks come before the terminal is opened, so a status from either ends the run there. An
  // unset TERM arrives as a null pointer.
  if (const auto status = tavo::HandleOptions(argc, argv, &tavo::RunPrinterCheck)) return *status;
  if (const auto status = tavo::HandleTerminalType(std::getenv("TERM"))) return *status;
  tavo::TerminalPlatform platform;
  platform.Open();
  tavo::RunProgram(platform);
}
