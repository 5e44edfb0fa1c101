// tavo: what the electricity used by one appliance costs.
#include "app/flow.h"
#include "platform/terminal/terminal_platform.h"

int main() {
  tavo::TerminalPlatform platform;
  platform.Open();
  tavo::RunProgram(platform);
}
