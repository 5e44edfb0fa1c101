// The printer channel: print statements addressed to "LPT1", its column and
// line ends, and echo to printer.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/platform.h"
#include "console/print_items.h"
#include "console/text_screen.h"

namespace tavo {

// The printer's line: the 81st character starts a new one.
inline constexpr int kPrinterWidth = 80;

class PrinterChannel final : public OutputChannel, public EchoTarget {
 public:
  explicit PrinterChannel(Platform& platform) : platform_(platform) {}

  // Selects the channel for one print statement.
  void Select() { selected_ = true; }
  bool selected() const { return selected_; }
  int Column() override { return column_; }
  int Width() override { return kPrinterWidth; }
  // Sends each character; raises the device's error at the failing byte.
  void SendText(std::string_view text) override;
  // Carriage return and line feed; the column becomes 0.
  void EndLine() override;
  // Ends the selection: later items go to the screen.
  void EndStatement() override { selected_ = false; }
  // Sends one character: opens the device if needed, keeps the column.
  void SendCharacter(uint8_t code);
  // A character written on the screen while echo to printer is on.
  void EchoCharacter(uint8_t code) override { SendCharacter(code); }
  // Closes the device at the end of the run.
  void Close();

  bool is_open() const { return open_; }

 private:
  void Open();
  void Write(uint8_t byte);

  Platform& platform_;
  bool open_ = false;
  bool selected_ = false;
  int column_ = 0;
};

}  // namespace tavo
