#include "console/printer.h"

#include "console/runtime_error.h"

namespace tavo {
namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kBackspace = 8;

// The column after a character: printable codes advance it, CR resets it,
// BS takes one back, other controls leave it.
int ColumnAfter(int column, uint8_t code) {
  if (code >= 32) return column + 1;
  if (code == kCarriageReturn) return 0;
  if (code == kBackspace && column > 0) return column - 1;
  return column;
}

}  // namespace

void PrinterChannel::SendText(std::string_view text) {
  for (const char c : text) SendCharacter(static_cast<uint8_t>(c));
}

void PrinterChannel::EndLine() {
  Write(kCarriageReturn);
  Write(kLineFeed);
  column_ = 0;
}

void PrinterChannel::SendCharacter(uint8_t code) {
  int column = ColumnAfter(column_, code);
  Write(code);
  if (code == kCarriageReturn) Write(kLineFeed);
  if (code >= 32 && column >= kPrinterWidth) {
    Write(kCarriageReturn);
    Write(kLineFeed);
    column = 0;
  }
  // Stored only now: a failed write leaves the column as it was.
  column_ = column;
}

void PrinterChannel::Close() {
  if (open_) platform_.PrinterClose();
  open_ = false;
}

void PrinterChannel::Open() {
  if (const Error error = platform_.PrinterOpen(); error != Error::kNone) RaiseError(error);
  open_ = true;
}

void PrinterChannel::Write(uint8_t byte) {
  if (!open_) Open();
  if (const Error error = platform_.PrinterWrite(byte); error != Error::kNone) RaiseError(error);
}

}  // namespace tavo
