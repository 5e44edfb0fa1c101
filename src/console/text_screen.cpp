/*
 * Turns character codes into cells of video memory while keeping a 1-based row and column, or into
 * UTF-8 on standard output when that is redirected. Two write paths share this state: WriteText()
 * wraps late, scrolls only the rows down to kWindowRows and echoes each code, while the Teletype
 * functions wrap at once, can scroll the bottom row too and echo nothing. After a full row,
 * WriteText() leaves column_ at kScreenColumns + 1, a pending wrap that the next printable
 * character carries out. SyncCursor() passes the resulting position to the platform once a change
 * is complete.
 */
#include "console/text_screen.h"

#include "console/runtime_error.h"
#include "pc/cp437.h"

namespace tavo {
namespace {

constexpr uint8_t kBlank = 0x20;

// Optional 16-bit arguments above their limit (or above 255) are refused.
bool OutOfRange(std::optional<int> value, int low, int high) { return value && (*value < low || *value > high); }

// Printable codes: all but the bell, tab, line feed ... and the cursor controls.
bool IsPrintable(uint8_t code) { return code >= 32 || code <= 6 || code == 8 || (code >= 14 && code <= 27); }

}  // namespace

TextScreen::TextScreen(Platform& platform) : platform_(platform), video_(platform.Video()) {}

// The platform counts from 0 and this class from 1, so a start at row 0 becomes row_ 1. Start()
// decides from row_ whether to scroll, so the position has to be taken before it runs.
void TextScreen::TakeSystemCursor() {
  redirected_ = platform_.StdoutRedirected();
  row_ = platform_.StartCursorRow() + 1;
  column_ = platform_.StartCursorColumn() + 1;
  SyncCursor();
}

void TextScreen::Start() {
  // Blanking the bottom row would erase a line the cursor stands on, so the window is scrolled
  // first and the cursor moves to its last row.
  if (row_ >= kScreenRows) {
    row_ = kWindowRows;
    ScrollUp();
  }
  BlankBottomRow();
  SyncCursor();
}

void TextScreen::ClearScreen() {
  for (int row = 1; row <= kWindowRows; ++row) BlankRow(row, attribute_);
  SetPosition(1, 1);
}

void TextScreen::SetColor(std::optional<int> foreground, std::optional<int> background, std::optional<int> border) {
  // All checks come before the first assignment, so a refused call leaves every colour as it was.
  if (!foreground && !background && !border) RaiseError(Error::kIllegalFunctionCall);
  if (OutOfRange(foreground, 0, 31) || OutOfRange(background, 0, 15) || OutOfRange(border, 0, 15)) {
    RaiseError(Error::kIllegalFunctionCall);
  }
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  attribute_ = Attribute(foreground_, background_);
  // The border colour exists only on a CGA; a terminal has nothing to set.
}

void TextScreen::MoveCursor(std::optional<int> row, std::optional<int> column) {
  if (OutOfRange(row, 1, kScreenRows) || OutOfRange(column, 1, kScreenColumns)) RaiseError(Error::kIllegalFunctionCall);
  // An omitted column keeps the raw counter, so a pending wrap survives a change of row alone.
  SetPosition(row.value_or(row_), column.value_or(column_));
}

void TextScreen::WriteText(std::string_view text) {
  for (const char c : text) {
    const auto code = static_cast<uint8_t>(c);
    if (IsPrintable(code)) {
      PutPrintable(code);
    } else {
      WriteControl(code);
    }
    Echo(code);
  }
  SyncCursor();
}

// Echoes a single carriage return; the printer channel adds the line feed itself. Wraps inside
// PutPrintable() use NewLineQuiet() instead, so the echo target never sees them.
void TextScreen::NewLine() {
  NewLineQuiet();
  Echo(13);
}

void TextScreen::NewLineQuiet() {
  if (redirected_) platform_.WriteStdout("\r\n");
  column_ = 1;
  // From the bottom row a new line falls back to the last window row, and the test below then
  // scrolls instead of advancing.
  if (row_ == kScreenRows) row_ = kWindowRows;
  if (row_ < kWindowRows) {
    ++row_;
  } else if (!redirected_) {
    ScrollUp();
  }
  SyncCursor();
}

// With a wrap pending, reports where the next character will land without scrolling yet. On the
// last window row, or on the bottom row, that is kWindowRows, matching what NewLineQuiet() will
// do.
int TextScreen::CursorRow() const {
  if (column_ <= kScreenColumns) return row_;
  return row_ < kWindowRows ? row_ + 1 : kWindowRows;
}

int TextScreen::CursorColumn() const { return column_ <= kScreenColumns ? column_ : 1; }

void TextScreen::StoreScreenByte(uint32_t offset, uint8_t value) {
  if (offset > 0xFFFF) RaiseError(Error::kIllegalFunctionCall);
  // The adapter decodes only its 16 KiB; stores beyond it reach nothing.
  if (offset < kVideoBytes) video_.Store(offset, value);
}

void TextScreen::Beep() {
  if (redirected_) {
    platform_.WriteStdout("\a");
  } else {
    platform_.Beep();
  }
}

void TextScreen::PutCharacterQuiet(uint8_t code) {
  PutPrintable(code);
  SyncCursor();
}

void TextScreen::Teletype(std::string_view text) { TeletypeText(text, std::nullopt); }

void TextScreen::TeletypeInSystemColours(std::string_view text) { TeletypeText(text, kSystemAttribute); }

// attribute: the colours of the written cells, or nullopt to keep the cells' own.
void TextScreen::TeletypeText(std::string_view text, std::optional<uint8_t> attribute) {
  // This branch leaves row_ and column_ alone, unlike PutPrintable(), which counts columns for
  // redirected output too.
  if (redirected_) {
    // The teletype's controls (bell, backspace, line feed, carriage return)
    // go out as they are; everything else as the glyph it shows.
    std::string bytes;
    for (const char c : text) {
      const auto code = static_cast<uint8_t>(c);
      if (code == 7 || code == 8 || code == 10 || code == 13) {
        bytes.push_back(c);
      } else {
        cp437::AppendUtf8(bytes, cp437::ToUnicode(code));
      }
    }
    platform_.WriteStdout(bytes);
    return;
  }
  for (const char c : text) TeletypeCharacter(static_cast<uint8_t>(c), attribute);
  SyncCursor();
}

void TextScreen::BlankBottomRow() { BlankRow(kScreenRows, attribute_); }

// Codes are stored as cells without interpreting controls. Text beyond the row is cut, cells after
// a shorter text keep their content, and the cursor does not move.
void TextScreen::WriteBottomRow(std::string_view text) {
  int column = 1;
  for (const char c : text) {
    if (column > kScreenColumns) break;
    StoreCell(kScreenRows, column++, static_cast<uint8_t>(c), attribute_);
  }
}

void TextScreen::ShowCursor(CursorShape shape) {
  shape_ = shape;
  SyncCursor();
}

void TextScreen::SetPosition(int row, int column_counter) {
  row_ = row;
  column_ = column_counter;
  SyncCursor();
}

uint8_t TextScreen::CharAt(int row, int column) const { return video_[CellOffset(row, column)]; }

uint8_t TextScreen::AttributeAt(int row, int column) const { return video_[CellOffset(row, column) + 1]; }

// Each cell takes two bytes, character first: row 1, column 3 gives offset 4, with its attribute
// at 5.
std::size_t TextScreen::CellOffset(int row, int column) {
  return static_cast<std::size_t>(((row - 1) * kScreenColumns + (column - 1)) * 2);
}

void TextScreen::PutPrintable(uint8_t code) {
  // Wrapping before the write rather than after it lets a text fill the last row exactly without
  // scrolling the window.
  if (column_ > kScreenColumns) NewLineQuiet();
  if (redirected_) {
    std::string bytes;
    cp437::AppendUtf8(bytes, cp437::ToUnicode(code));
    platform_.WriteStdout(bytes);
  } else {
    StoreCell(row_, column_, code, attribute_);
  }
  ++column_;
}

void TextScreen::WriteControl(uint8_t code) {
  switch (code) {
    case 7: Beep(); break;
    case 9:
      // The blank is written before the test, so a tab at a stop still advances: column 1 goes to
      // 9, and column 8 also goes to 9.
      do PutPrintable(kBlank);
      while ((column_ - 1) % 8 != 0);
      break;
    case 10:
    case 13: NewLineQuiet(); break;
    case 11: SetPosition(1, 1); break;
    case 12: ClearScreen(); break;
    case 28: CursorRight(); break;
    case 29: CursorLeft(); break;
    case 30:
      // The bottom row is closed to vertical movement: up does not leave it, and down stops at
      // kWindowRows.
      if (row_ != 1 && row_ != kScreenRows) --row_;
      break;
    case 31:
      if (row_ < kWindowRows) ++row_;
      break;
    default: break;
  }
}

void TextScreen::CursorRight() {
  if (column_ < kScreenColumns) {
    ++column_;
  } else if (row_ < kWindowRows) {
    ++row_;
    column_ = 1;
  }
}

void TextScreen::CursorLeft() {
  if (column_ > 1) {
    // From a pending wrap, left returns to the last column of the same row, not one before it.
    column_ = column_ > kScreenColumns ? kScreenColumns : column_ - 1;
  } else if (row_ != 1 && row_ != kScreenRows) {
    --row_;
    column_ = kScreenColumns;
  }
}

void TextScreen::TeletypeCharacter(uint8_t code, std::optional<uint8_t> attribute) {
  // Past the end of a full row the next character belongs to the next row.
  if (column_ > kScreenColumns) {
    // Reached only with a wrap left pending by WriteText(). It applies to controls as well, so a
    // carriage return then goes to the start of the following row.
    column_ = 1;
    TeletypeLineFeed();
  }
  switch (code) {
    case 7: platform_.Beep(); return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 10: TeletypeLineFeed(); return;
    case 13: column_ = 1; return;
    default: break;
  }
  if (attribute) {
    StoreCell(row_, column_, code, *attribute);
  } else {
    video_.Store(CellOffset(row_, column_), code);  // the cell keeps its colours
  }
  if (++column_ > kScreenColumns) {
    column_ = 1;
    TeletypeLineFeed();
  }
}

// Keeps the column. Wrapping callers reset column_ to 1 first, so the cell whose colours fill the
// new row lies inside the screen.
void TextScreen::TeletypeLineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // The teletype scrolls the whole screen, taking the colours of the cell at the cursor.
  ScrollRowsUp(kScreenRows, AttributeAt(row_, column_));
}

void TextScreen::StoreCell(int row, int column, uint8_t code, uint8_t attribute) {
  video_.StoreCell(CellOffset(row, column), code, attribute);
}

void TextScreen::BlankRow(int row, uint8_t attribute) {
  for (int column = 1; column <= kScreenColumns; ++column) StoreCell(row, column, kBlank, attribute);
}

void TextScreen::ScrollUp() { ScrollRowsUp(kWindowRows, attribute_); }

void TextScreen::ScrollRowsUp(int last_row, uint8_t fill) {
  const std::size_t row_bytes = kScreenColumns * 2;
  // Copying from the top down reads each row before it is overwritten by the one below.
  for (std::size_t i = 0; i < static_cast<std::size_t>(last_row - 1) * row_bytes; i += 2) {
    video_.StoreCell(i, video_[i + row_bytes], video_[i + row_bytes + 1]);
  }
  BlankRow(last_row, fill);
}

void TextScreen::Echo(uint8_t code) {
  if (echo_ != nullptr) echo_->EchoCharacter(code);
}

void TextScreen::SyncCursor() { platform_.SetCursor(CursorRow() - 1, CursorColumn() - 1, shape_); }

}  // namespace tavo
