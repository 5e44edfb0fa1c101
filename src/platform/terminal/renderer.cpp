#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "platform/terminal/colors.h"

namespace tavo {
namespace {

// Synchronized output makes the terminal show the frame in one go. Autowrap
// stays off inside it so that no cell written in the last column can push
// the screen up.
constexpr std::string_view kFrameBegin = "\x1b[?2026h\x1b[?7l";
constexpr std::string_view kFrameEnd = "\x1b[?7h\x1b[?2026l";
constexpr std::string_view kResetPen = "\x1b[0m";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kSteadyUnderline = "\x1b[4 q";
constexpr std::string_view kSteadyBlock = "\x1b[2 q";
constexpr std::string_view kDefaultCursorShape = "\x1b[0 q";

// Row 25 lies outside the text window and is the one row we can do without.
constexpr int kMinimumRows = kScreenRows - 1;
constexpr int kMinimumColumns = kScreenColumns;
static_assert(kMinimumRows == 24 && kMinimumColumns == 80, "the notice names these numbers");
constexpr std::string_view kTooSmallNotice =
    "Finestra troppo piccola: servono almeno 80 colonne e 24 righe.";

constexpr std::size_t kPage0Bytes = std::size_t{kScreenRows} * kScreenColumns * 2;
constexpr uint8_t kBlinkBit = 0x80;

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

}  // namespace

Renderer::Renderer(bool truecolor) : truecolor_(truecolor) {}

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
  std::string out(kFrameBegin);
  const std::size_t begin_size = out.size();
  if (repaint_) {
    out += kResetPen;
    out += kClearScreen;
  }
  DrawCells(in, repaint_, out);
  repaint_ = false;
  PlaceCursor(in, out);
  if (out.size() == begin_size) return {};
  out += kFrameEnd;
  return out;
}

std::string Renderer::Repaint(const FrameInput& in) {
  Invalidate();
  return Frame(in);
}

std::string Renderer::Leave(int cursor_row, int cursor_column) {
  std::string out(kResetPen);
  out += kAutowrapOn;
  out += kDefaultCursorShape;
  out += kShowCursor;
  ForgetTerminalState();
  MoveTo(std::clamp(cursor_row, 0, std::max(terminal_rows_ - 1, 0)),
         std::clamp(cursor_column, 0, std::max(terminal_columns_ - 1, 0)), out);
  Invalidate();
  return out;
}

bool Renderer::TooSmall() const {
  return terminal_rows_ < kMinimumRows || terminal_columns_ < kMinimumColumns;
}

int Renderer::DrawnRows() const { return std::min(terminal_rows_, kScreenRows); }

// The notice is drawn once; later frames send nothing until the size changes.
std::string Renderer::NoticeFrame() {
  blinking_ = false;
  if (notice_shown_) return {};
  notice_shown_ = true;
  // The screen beneath comes back whole once it fits.
  repaint_ = true;
  ForgetTerminalState();
  std::string out(kFrameBegin);
  out += kResetPen;
  out += kClearScreen;
  SetCursorLook(false, CursorShape::Hidden, out);
  const auto lines = WrapWords(kTooSmallNotice, static_cast<std::size_t>(terminal_columns_));
  const int line_count = std::min(static_cast<int>(lines.size()), terminal_rows_);
  for (int row = 0; row < line_count; ++row) {
    MoveTo(row, 0, out);
    out += lines[static_cast<std::size_t>(row)];
  }
  at_row_ = at_column_ = -1;
  out += kFrameEnd;
  return out;
}

void Renderer::ForgetTerminalState() {
  pen_foreground_ = pen_background_ = -1;
  at_row_ = at_column_ = -1;
  cursor_visible_.reset();
  cursor_shape_.reset();
}

// Sends the cells that differ from the last frame, or all of them; notes
// meanwhile whether any shown cell blinks.
void Renderer::DrawCells(const FrameInput& in, bool all, std::string& out) {
  blinking_ = false;
  const std::size_t cells = static_cast<std::size_t>(DrawnRows()) * kScreenColumns;
  for (std::size_t index = 0; index < cells; ++index) {
    const uint8_t attribute = in.page0[index * 2 + 1];
    const bool blinks = (attribute & kBlinkBit) != 0;
    const SentCell cell{in.page0[index * 2], attribute, !blinks || in.blink_visible};
    blinking_ = blinking_ || blinks;
    if (!all && sent_[index] == cell) continue;
    DrawCell(static_cast<int>(index / kScreenColumns), static_cast<int>(index % kScreenColumns),
             cell, out);
    sent_[index] = cell;
  }
}

// A blinking cell in its hidden phase is a blank that keeps its background.
void Renderer::DrawCell(int row, int column, SentCell cell, std::string& out) {
  MoveTo(row, column, out);
  SetPen(cell.attribute, out);
  cp437::AppendUtf8(out, cell.shown ? cp437::ToUnicode(cell.code) : U' ');
  // After column 80 this names column 81, which no cell and no cursor ever
  // has: the next glyph always starts with a CUP, so even a terminal that
  // ignores autowrap-off never prints past the bottom-right cell and scrolls.
  ++at_column_;
}

void Renderer::SetPen(uint8_t attribute, std::string& out) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool new_foreground = foreground != pen_foreground_;
  const bool new_background = background != pen_background_;
  if (!new_foreground && !new_background) return;
  out += "\x1b[";
  if (new_foreground) AppendColorSgr(out, static_cast<uint8_t>(foreground), ColorLayer::Foreground, truecolor_);
  if (new_foreground && new_background) out += ';';
  if (new_background) AppendColorSgr(out, static_cast<uint8_t>(background), ColorLayer::Background, truecolor_);
  out += 'm';
  pen_foreground_ = foreground;
  pen_background_ = background;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (row == at_row_ && column == at_column_) return;
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
  at_row_ = row;
  at_column_ = column;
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
  }
  if (cursor_visible_ != visible) {
    out += visible ? kShowCursor : kHideCursor;
    cursor_visible_ = visible;
  }
}

}  // namespace tavo
