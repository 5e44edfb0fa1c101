#include "platform/terminal/screen/renderer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "platform/terminal/screen/colors.h"

namespace tavo {
namespace {

// Control Sequence Introducer, with which the cursor moves and the pens begin.
constexpr std::string_view kCsi = "\x1b[";
// Synchronized output makes the terminal show a frame in one go; a frame
// that changes one row only cannot tear and goes without it.
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// Autowrap goes off with the first frame and on again when the terminal is
// handed back, so that no cell written in the last column can push the
// screen up.
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kResetPen = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kEraseToEndOfRow = "\x1b[K";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kSteadyUnderline = "\x1b[4 q";
constexpr std::string_view kSteadyBlock = "\x1b[2 q";
constexpr std::string_view kDefaultCursorShape = "\x1b[0 q";

// Row 25 lies outside the text window and is the one row we can do without.
constexpr int kMinimumRows = kScreenRows - 1;
constexpr int kMinimumColumns = kScreenColumns;
static_assert(kMinimumRows == 24 && kMinimumColumns == 80, "the notice names these numbers");
constexpr std::string_view kTooSmallNotice = "Finestra troppo piccola: servono almeno 80 colonne e 24 righe.";

// Only the size check in Frame reads it, and NDEBUG builds drop that check.
[[maybe_unused]] constexpr std::size_t kPage0Bytes = std::size_t{kScreenRows} * kScreenColumns * 2;
constexpr uint8_t kBlinkBit = 0x80;

// A cell sent as a blank (NUL or the space) shows only its background, the
// same in both blink phases: its blink bit changes nothing on the screen.
bool ShowsNoGlyph(uint8_t code) { return cp437::ToUnicode(code) == U' '; }
// Whether the cell looks different in the two blink phases.
bool BlinkShows(uint8_t code, uint8_t attribute) { return (attribute & kBlinkBit) != 0 && !ShowsNoGlyph(code); }
constexpr uint8_t kFullBlock = 0xDB;  // code 219, the cell all in its foreground

// CSI, the number unless it is 1 (every sequence used here takes 1 for an
// empty parameter), and the final byte.
std::string CsiCount(int count, char final) {
  std::string out(kCsi);
  if (count != 1) out += std::to_string(count);
  out += final;
  return out;
}

// Splits text into lines of at most width columns, breaking at blanks, and
// inside a word only when the word alone is wider than a line.
std::vector<std::string_view> WrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string_view> lines;
  while (!text.empty() && width > 0) {
    std::size_t take = text.size() <= width ? text.size() : text.rfind(' ', width);
    if (take == std::string_view::npos || take == 0) take = std::min(width, text.size());
    lines.push_back(text.substr(0, take));
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

// CUP, leaving out a row or column of 1.
std::string CursorPosition(int row, int column) {
  std::string out(kCsi);
  if (row > 0) out += std::to_string(row + 1);
  if (column > 0) out += ';' + std::to_string(column + 1);
  out += 'H';
  return out;
}

}  // namespace

namespace {

int Digits(int number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// The sizes of CsiCount(count, final) and of CursorPosition(row, column).
std::size_t CsiCountSize(int count) { return kCsi.size() + (count != 1 ? Digits(count) : 0) + 1; }
std::size_t CursorPositionSize(int row, int column) {
  return kCsi.size() + (row > 0 ? Digits(row + 1) : 0) + (column > 0 ? 1 + Digits(column + 1) : 0) + 1;
}

// The kinds of move, each spelled by MoveBytes.
enum class MoveKind : uint8_t {
  Return,         // CR
  NextRow,        // LF where the driver adds CR, else CR LF
  Forward,        // CUF
  Backspaces,     // BS, one a column
  Back,           // CUB
  Up,             // CUU
  LineFeeds,      // LF, one a row
  Down,           // CUD
  ReturnForward,  // CR CUF
  Position,       // CUP
};

std::string MoveBytes(MoveKind kind, int from_row, int from_column, int to_row, int to_column, LineFeed line_feed) {
  const int columns = std::abs(to_column - from_column);
  const int rows = std::abs(to_row - from_row);
  switch (kind) {
    case MoveKind::Return: return "\r";
    case MoveKind::NextRow: return line_feed == LineFeed::NewRow ? "\n" : "\r\n";
    case MoveKind::Forward: return CsiCount(columns, 'C');
    case MoveKind::Backspaces: return std::string(static_cast<std::size_t>(columns), '\b');
    case MoveKind::Back: return CsiCount(columns, 'D');
    case MoveKind::Up: return CsiCount(rows, 'A');
    case MoveKind::LineFeeds: return std::string(static_cast<std::size_t>(rows), '\n');
    case MoveKind::Down: return CsiCount(rows, 'B');
    case MoveKind::ReturnForward: return "\r" + CsiCount(to_column, 'C');
    case MoveKind::Position: break;
  }
  return CursorPosition(to_row, to_column);
}

}  // namespace

// Every move that lands on the cell is weighed by its size and the shortest
// spelled, the earlier on a tie. A from_column of 80 is the place after a
// row's last cell, where the terminal's cursor stays on that cell: only CR,
// CR LF or a CUP leave it without doubt. LF never runs on the bottom row,
// since a row below the one it leaves exists.
std::string CursorMove(int from_row, int from_column, int to_row, int to_column, LineFeed line_feed) {
  if (from_row == to_row && from_column == to_column) return {};
  std::size_t best_size = 0;
  MoveKind best = MoveKind::Position;
  const auto consider = [&](MoveKind kind, std::size_t size) {
    if (best_size == 0 || size < best_size) {
      best_size = size;
      best = kind;
    }
  };
  const bool known = from_row >= 0;
  const bool on_cell = known && from_column < kScreenColumns;
  if (known && to_column == 0 && to_row == from_row) consider(MoveKind::Return, 1);
  if (known && to_column == 0 && to_row == from_row + 1) {
    consider(MoveKind::NextRow, line_feed == LineFeed::NewRow ? 1 : 2);
  }
  if (on_cell && to_row == from_row) {
    const int steps = to_column - from_column;
    if (steps > 0) consider(MoveKind::Forward, CsiCountSize(steps));
    if (steps < 0) consider(MoveKind::Backspaces, static_cast<std::size_t>(-steps));
    if (steps < 0) consider(MoveKind::Back, CsiCountSize(-steps));
  }
  if (on_cell && to_column == from_column) {
    const int rows = to_row - from_row;
    if (rows < 0) consider(MoveKind::Up, CsiCountSize(-rows));
    if (rows > 0 && line_feed == LineFeed::Down) consider(MoveKind::LineFeeds, static_cast<std::size_t>(rows));
    if (rows > 0) consider(MoveKind::Down, CsiCountSize(rows));
  }
  if (known && to_row == from_row && to_column > 0) consider(MoveKind::ReturnForward, 1 + CsiCountSize(to_column));
  consider(MoveKind::Position, CursorPositionSize(to_row, to_column));
  return MoveBytes(best, from_row, from_column, to_row, to_column, line_feed);
}

Renderer::Renderer(bool truecolor, TerminalTraits traits) : truecolor_(truecolor), traits_(traits) {}

void Renderer::Resize(int terminal_rows, int terminal_columns) {
  terminal_rows_ = std::max(terminal_rows, 0);
  terminal_columns_ = std::max(terminal_columns, 0);
  Invalidate();
}

void Renderer::Invalidate() {
  repaint_ = true;
  notice_shown_ = false;
  ForgetTerminalState();
}

std::string Renderer::Frame(const FrameInput& in) {
  assert(in.page0.size() >= kPage0Bytes);
  if (TooSmall()) return NoticeFrame();
  std::string out(kSyncBegin);
  const bool repaint = repaint_;
  if (repaint) {
    out += kResetPen;
    out += kAutowrapOff;
    out += kClearScreen;
  }
  first_row_ = last_row_ = -1;
  DrawCells(in, repaint, out);
  repaint_ = false;
  PlaceCursor(in, out);
  if (out.size() == kSyncBegin.size()) return {};
  if (!repaint && first_row_ == last_row_) return out.substr(kSyncBegin.size());
  out += kSyncEnd;
  return out;
}

// No synchronized update is open after a whole frame, the cursor's place is
// known, and a shape or visibility the frames never changed stays as the
// user had it.
std::string Renderer::Leave(int cursor_row, int cursor_column) {
  std::string out(kResetPen);
  out += kAutowrapOn;
  if (shape_sent_) out += kDefaultCursorShape;
  if (cursor_visible_ != true) out += kShowCursor;
  LeaveCursorAt(cursor_row, cursor_column, at_row_, at_column_, out);
  shape_sent_ = false;
  Invalidate();
  return out;
}

std::string Renderer::LeaveSequence(int cursor_row, int cursor_column) const {
  // Room for all of it at once: this is made again whenever the cursor moves.
  constexpr std::size_t kLeaveBytesMost = 64;
  std::string out;
  out.reserve(kLeaveBytesMost);
  out += kSyncEnd;
  out += kResetPen;
  out += kAutowrapOn;
  out += kDefaultCursorShape;
  out += kShowCursor;
  LeaveCursorAt(cursor_row, cursor_column, -1, -1, out);
  return out;
}

// The cursor at the cell, kept inside the terminal.
void Renderer::LeaveCursorAt(int cursor_row, int cursor_column, int from_row, int from_column, std::string& out) const {
  out += Move(from_row, from_column, std::clamp(cursor_row, 0, std::max(terminal_rows_ - 1, 0)),
              std::clamp(cursor_column, 0, std::max(terminal_columns_ - 1, 0)));
}

bool Renderer::TooSmall() const { return terminal_rows_ < kMinimumRows || terminal_columns_ < kMinimumColumns; }

int Renderer::DrawnRows() const { return std::min(terminal_rows_, kScreenRows); }

// The notice is drawn once; later frames send nothing until the size changes.
std::string Renderer::NoticeFrame() {
  blinking_ = false;
  if (notice_shown_) return {};
  notice_shown_ = true;
  // The screen beneath comes back whole once it fits.
  repaint_ = true;
  ForgetTerminalState();
  std::string out(kSyncBegin);
  out += kResetPen;
  out += kAutowrapOff;
  out += kClearScreen;
  SetCursorLook(false, CursorShape::Hidden, out);
  const auto lines = WrapWords(kTooSmallNotice, static_cast<std::size_t>(terminal_columns_));
  const int line_count = std::min(static_cast<int>(lines.size()), terminal_rows_);
  for (int row = 0; row < line_count; ++row) {
    MoveTo(row, 0, out);
    out += lines[static_cast<std::size_t>(row)];
    at_column_ += static_cast<int>(lines[static_cast<std::size_t>(row)].size());
  }
  at_row_ = at_column_ = -1;
  out += kSyncEnd;
  return out;
}

void Renderer::ForgetTerminalState() {
  pen_foreground_ = pen_background_ = -1;
  at_row_ = at_column_ = -1;
  cursor_visible_.reset();
  cursor_shape_.reset();
}

// Sends the cells that differ from the last frame, or all of them: of each
// row only the columns changed since, unless the changes are not known, and
// the whole of a row with blinking cells when the phase turned. Notes
// meanwhile whether any shown cell blinks.
void Renderer::DrawCells(const FrameInput& in, bool all, std::string& out) {
  const bool phase_turned = in.blink_visible != blink_visible_;
  blink_visible_ = in.blink_visible;
  blinking_ = false;
  for (int row = 0; row < DrawnRows(); ++row) {
    const auto at = static_cast<std::size_t>(row);
    const bool whole = all || in.changes == nullptr || (phase_turned && blinking_in_row_[at] > 0);
    const ChangedColumns columns = whole ? ChangedColumns{0, kScreenColumns} : (*in.changes)[at];
    if (!columns.empty()) DrawRow(in, row, columns.first, columns.end, all, out);
    blinking_ = blinking_ || blinking_in_row_[at] > 0;
  }
}

// Sends the cells of columns [from, to) of a row that differ from what was
// sent (all of them when all is set); the cells after them are as sent.
// Runs of blanks in one colour are erased rather than written, when that is
// shorter and the terminal keeps the colour in what it erases.
void Renderer::DrawRow(const FrameInput& in, int row, int from, int to, bool all, std::string& out) {
  const std::size_t first = static_cast<std::size_t>(row) * kScreenColumns;
  for (int column = from; column < to;) {
    const std::size_t index = first + static_cast<std::size_t>(column);
    if (Unchanged(in, index, all)) {
      ++column;
      continue;
    }
    const Look look = LookOf(CellOf(in, index));
    const int blanks = traits_.erase_keeps_colour ? BlankRun(in, row, column, to, all) : 0;
    if (blanks > 1 && EraseCheaper(in, row, column, blanks, to, all)) {
      EraseRun(row, column, blanks, look, out);
      for (int i = 0; i < blanks; ++i)
        Remember(index + static_cast<std::size_t>(i), CellOf(in, index + static_cast<std::size_t>(i)));
      column += blanks;
      continue;
    }
    DrawCell(row, column, look, out);
    Remember(index, CellOf(in, index));
    ++column;
  }
}

// The cell at an index of page 0, in the blink phase of the frame.
Renderer::SentCell Renderer::CellOf(const FrameInput& in, std::size_t index) {
  const uint8_t code = in.page0[index * 2];
  const uint8_t attribute = in.page0[index * 2 + 1];
  return SentCell{code, attribute, !BlinkShows(code, attribute) || in.blink_visible};
}

// A full block shows nothing but its foreground: it goes as a blank on that
// colour wherever the terminal shows the colour as a background, which is
// fewer bytes and no glyph in what is copied from the screen. A blinking
// block keeps its glyph, and a cell in the hidden blink phase is a blank
// that keeps its background.
Renderer::Look Renderer::LookOf(SentCell cell) const {
  const auto foreground = static_cast<uint8_t>(cell.attribute & 0x0F);
  const auto background = static_cast<uint8_t>((cell.attribute >> 4) & 0x07);
  if (!cell.shown) return Look{U' ', foreground, background};
  const bool bright_shown = truecolor_ ? traits_.bright_rgb_backgrounds : traits_.bright_backgrounds;
  if (traits_.blank_blocks && cell.code == kFullBlock && (cell.attribute & kBlinkBit) == 0 &&
      (foreground < 8 || bright_shown)) {
    return Look{U' ', foreground, foreground};
  }
  return Look{cp437::ToUnicode(cell.code), foreground, background};
}

bool Renderer::Unchanged(const FrameInput& in, std::size_t index, bool all) const {
  return !all && sent_[index] == CellOf(in, index);
}

// Notes the cell as sent, and whether its row still has cells that the
// blink phase changes.
void Renderer::Remember(std::size_t index, SentCell cell) {
  uint8_t& blinking = blinking_in_row_[index / kScreenColumns];
  const SentCell& before = sent_[index];
  blinking = static_cast<uint8_t>(blinking - BlinkShows(before.code, before.attribute) +
                                  BlinkShows(cell.code, cell.attribute));
  sent_[index] = cell;
}

// How many cells from the column on (before to) are blanks to send in the
// same colours.
int Renderer::BlankRun(const FrameInput& in, int row, int column, int to, bool all) const {
  const std::size_t first = static_cast<std::size_t>(row) * kScreenColumns;
  const Look head = LookOf(CellOf(in, first + static_cast<std::size_t>(column)));
  if (head.glyph != U' ') return 0;
  int end = column;
  for (; end < to; ++end) {
    const std::size_t index = first + static_cast<std::size_t>(end);
    if (LookOf(CellOf(in, index)) != head || Unchanged(in, index, all)) break;
  }
  return end - column;
}

// Erasing leaves the cursor where the run began, writing moves it past the
// run: both are weighed up to the row's next cell to send.
bool Renderer::EraseCheaper(const FrameInput& in, int row, int column, int blanks, int to, bool all) const {
  const std::size_t first = static_cast<std::size_t>(row) * kScreenColumns;
  const int end = column + blanks;
  int next = end;
  while (next < to && Unchanged(in, first + static_cast<std::size_t>(next), all)) ++next;
  const bool more = next < to;
  const std::size_t erase = (end == kScreenColumns && terminal_columns_ == kScreenColumns)
                                ? kEraseToEndOfRow.size()
                                : CsiCount(blanks, 'X').size();
  const std::size_t erase_cost = erase + (more ? Move(row, column, row, next).size() : 0);
  const std::size_t write_cost = static_cast<std::size_t>(blanks) + (more ? Move(row, end, row, next).size() : 0);
  return erase_cost < write_cost;
}

// ECH, or EL when the run ends the row and the terminal is no wider than
// the screen: both fill with the current background and leave the cursor
// where it is.
void Renderer::EraseRun(int row, int column, int blanks, Look look, std::string& out) {
  MoveTo(row, column, out);
  SetPen(look, out);
  if (column + blanks == kScreenColumns && terminal_columns_ == kScreenColumns) {
    out += kEraseToEndOfRow;
  } else {
    out += CsiCount(blanks, 'X');
  }
  NoteRow(row);
}

void Renderer::DrawCell(int row, int column, Look look, std::string& out) {
  MoveTo(row, column, out);
  SetPen(look, out);
  cp437::AppendUtf8(out, look.glyph);
  // After column 80 this names column 81, which no cell and no cursor ever
  // has: the next glyph always starts with CR or a CUP, so even a terminal
  // that ignores autowrap-off never prints past the bottom-right cell and
  // scrolls.
  ++at_column_;
  NoteRow(row);
}

void Renderer::NoteRow(int row) {
  if (first_row_ < 0) first_row_ = row;
  last_row_ = row;
}

void Renderer::SetPen(Look look, std::string& out) {
  const bool new_foreground = look.foreground != pen_foreground_;
  const bool new_background = look.background != pen_background_;
  if (!new_foreground && !new_background) return;
  out += kCsi;
  if (new_foreground) AppendColorSgr(out, look.foreground, ColorLayer::Foreground, truecolor_);
  if (new_foreground && new_background) out += ';';
  if (new_background) AppendColorSgr(out, look.background, ColorLayer::Background, truecolor_);
  out += 'm';
  pen_foreground_ = look.foreground;
  pen_background_ = look.background;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  out += Move(at_row_, at_column_, row, column);
  at_row_ = row;
  at_column_ = column;
}

std::string Renderer::Move(int from_row, int from_column, int to_row, int to_column) const {
  return CursorMove(from_row, from_column, to_row, to_column, line_feed_);
}

// A cursor on a row the terminal cannot show stays hidden.
void Renderer::PlaceCursor(const FrameInput& in, std::string& out) {
  const int row = std::clamp(in.cursor_row, 0, DrawnRows() - 1);
  const int column = std::clamp(in.cursor_column, 0, kScreenColumns - 1);
  const bool visible = in.cursor_shape != CursorShape::Hidden && row == in.cursor_row;
  MoveTo(row, column, out);
  SetCursorLook(visible, in.cursor_shape, out);
}

// Sends shape and visibility only when they differ from what was last sent.
void Renderer::SetCursorLook(bool visible, CursorShape shape, std::string& out) {
  if (visible && cursor_shape_ != shape) {
    out += shape == CursorShape::Block ? kSteadyBlock : kSteadyUnderline;
    cursor_shape_ = shape;
    shape_sent_ = true;
  }
  if (cursor_visible_ != visible) {
    out += visible ? kShowCursor : kHideCursor;
    cursor_visible_ = visible;
  }
}

}  // namespace tavo
