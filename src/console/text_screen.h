// The 80 x 25 colour text screen: cells in video memory, the cursor with its
// 1-81 column counter, colours, writing with wrap and scroll, and the bell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/platform.h"

namespace tavo {

// Receives a copy of screen print output while echo to printer is on.
class EchoTarget {
 public:
  virtual ~EchoTarget() = default;
  virtual void EchoCharacter(uint8_t code) = 0;
};

// Rows 1-24 form the window that scrolls; row 25 stands apart.
inline constexpr int kWindowRows = 24;

// The attribute byte of a colour pair: blink bit from a foreground of 16 or more.
constexpr uint8_t Attribute(int foreground, int background) {
  return static_cast<uint8_t>((foreground & 15) + 16 * (background & 7) + (foreground >= 16 ? 128 : 0));
}

// Light grey on black: the colours at start-up and those of the system's own texts.
inline constexpr uint8_t kSystemAttribute = Attribute(7, 0);

class TextScreen {
 public:
  explicit TextScreen(Platform& platform);

  // Start-up, first: the cursor where the system left it.
  void TakeSystemCursor();
  // Start-up, then: a cursor on row 25 goes to row 24 with a scroll; row 25 is blanked.
  void Start();

  // Blanks rows 1-24 in the current attribute; cursor to row 1, column 1.
  void ClearScreen();
  // Sets colours; error 5 with no argument or one out of range.
  void SetColor(std::optional<int> foreground, std::optional<int> background, std::optional<int> border = std::nullopt);
  // Moves the cursor; omitted parts keep their values; error 5 out of range.
  void MoveCursor(std::optional<int> row, std::optional<int> column);
  // Writes the characters at the cursor with the control-code rules.
  void WriteText(std::string_view text);
  // Ends the line: column 1 of the next row, scrolling rows 1-24 at row 24.
  void NewLine();
  // The row and column in which the next character will be written.
  int CursorRow() const;
  int CursorColumn() const;
  // Stores one byte of video memory; error 5 past the 16 KiB.
  void StoreScreenByte(uint32_t offset, uint8_t value);
  // Sounds the bell.
  void Beep();

  // Writes one printable character at the cursor, as WriteText does, without echo.
  void PutCharacterQuiet(uint8_t code);
  // Ends the line as NewLine does, without echo.
  void NewLineQuiet();
  // Report text: teletype output at the cursor, keeping the cells' colours;
  // to stdout when that is redirected.
  void Teletype(std::string_view text);
  // Report text as Teletype writes it, but each written cell in light grey
  // on black, so that it can be read whatever colours the screen shows.
  void TeletypeInSystemColours(std::string_view text);
  // Blanks row 25 in the current attribute.
  void BlankBottomRow();
  // Writes text into row 25 from column 1 in the current attribute (function-key labels).
  void WriteBottomRow(std::string_view text);

  // Echo to printer: the target, or nullptr for off.
  void SetEcho(EchoTarget* target) { echo_ = target; }
  bool EchoOn() const { return echo_ != nullptr; }

  // Shows the cursor where the next character goes, with a shape, or hides it.
  void ShowCursor(CursorShape shape);

  int row() const { return row_; }                // 1-25
  int column_counter() const { return column_; }  // 1-81
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  uint8_t attribute() const { return attribute_; }
  // Places the cursor without argument checks (line input, teletype).
  void SetPosition(int row, int column_counter);

  uint8_t CharAt(int row, int column) const;
  uint8_t AttributeAt(int row, int column) const;

 private:
  static std::size_t CellOffset(int row, int column);
  void PutPrintable(uint8_t code);
  void WriteControl(uint8_t code);
  void CursorRight();
  void CursorLeft();
  void TeletypeText(std::string_view text, std::optional<uint8_t> attribute);
  void TeletypeCharacter(uint8_t code, std::optional<uint8_t> attribute);
  void TeletypeLineFeed();
  void StoreCell(int row, int column, uint8_t code, uint8_t attribute);
  void BlankRow(int row, uint8_t attribute);
  void ScrollUp();
  // Rows 2..last_row move up one; last_row is blanked in fill.
  void ScrollRowsUp(int last_row, uint8_t fill);
  void Echo(uint8_t code);
  void SyncCursor();

  Platform& platform_;
  VideoMemory& video_;  // the platform's, which every store goes through
  EchoTarget* echo_ = nullptr;
  bool redirected_ = false;
  CursorShape shape_ = CursorShape::Hidden;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  uint8_t attribute_ = kSystemAttribute;
};

}  // namespace tavo
