// Turns the PC's displayed text page into terminal bytes: one buffer per
// frame holding only what changed since the last one. Every escape sequence
// the program sends to its terminal is made here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "console/platform.h"

namespace tavo {

// What one frame shows: video page 0 (at least 4000 bytes), the cursor's
// 0-based cell and shape, the phase of the software blink, and the cells
// changed since the last frame (nullptr when not known: every cell is
// compared with what was sent).
struct FrameInput {
  std::span<const uint8_t> page0;
  int cursor_row = 0;
  int cursor_column = 0;
  CursorShape cursor_shape = CursorShape::Hidden;
  bool blink_visible = true;
  const ChangedCells* changes = nullptr;
};

// What the frames may rely on in the terminal, as its type says.
struct TerminalTraits {
  // Erasing (ECH, EL, ED) fills with the current background (terminfo bce);
  // otherwise blanks are written out.
  bool erase_keeps_colour = true;
  // SGR 100-107 show the bright colours as backgrounds.
  bool bright_backgrounds = true;
  // A 24-bit background shows the bright colours as they are.
  bool bright_rgb_backgrounds = true;
  // A full block may go as a blank on its colour; off, every block is sent
  // as its glyph (what tests compare the blanks with).
  bool blank_blocks = true;
};

// What a lone LF does on the terminal: move down in the same column (no
// output processing, as in raw mode), or to the next row's start (the
// terminal's driver adds a CR to it, ONLCR).
enum class LineFeed : uint8_t { Down, NewRow };

// The fewest bytes that take the cursor from one cell to another, 0-based:
// CR, LF, BS, CR LF, CUF, CUB, CUU, CUD or CUP. from_row is -1 when the
// cursor's place is unknown; from_column may be 80, just past a row's last
// cell.
std::string CursorMove(int from_row, int from_column, int to_row, int to_column, LineFeed line_feed = LineFeed::Down);

class Renderer {
 public:
  // A renderer for a terminal of 25 x 80 until told otherwise; truecolor
  // picks 24-bit VGA shades over the 16 ANSI colours.
  explicit Renderer(bool truecolor, TerminalTraits traits = {});

  // Takes the terminal's new size; the next frame repaints everything.
  void Resize(int terminal_rows, int terminal_columns);
  // Forgets what the terminal shows; the next frame repaints everything.
  void Invalidate();
  // How the terminal takes a lone LF; LineFeed::Down until told otherwise.
  void SetLineFeed(LineFeed line_feed) { line_feed_ = line_feed; }

  // The bytes that bring the terminal to the input; "" when nothing changed.
  std::string Frame(const FrameInput& in);
  // Whether the last frame showed a blinking cell, so blink phases matter.
  bool HasBlinkingCells() const { return blinking_; }

  // The bytes that hand the terminal back in its usual state, the cursor
  // shown at the given 0-based cell, after the last frame was written whole:
  // only what the frames changed is undone. The next frame repaints
  // everything.
  std::string Leave(int cursor_row, int cursor_column);
  // The same bytes, for a signal to send at any moment: they first end a
  // synchronized update that a frame may have begun. Changes nothing here.
  std::string LeaveSequence(int cursor_row, int cursor_column) const;

 private:
  // One cell as it was last sent.
  struct SentCell {
    uint8_t code = 0;
    uint8_t attribute = 0;
    bool shown = false;
    friend bool operator==(SentCell, SentCell) = default;
  };
  // What the terminal is asked to show for a cell: a glyph in two colours
  // (0-15 each).
  struct Look {
    char32_t glyph = U' ';
    uint8_t foreground = 0;
    uint8_t background = 0;
    friend bool operator==(Look, Look) = default;
  };

  bool TooSmall() const;
  int DrawnRows() const;
  std::string NoticeFrame();
  void ForgetTerminalState();
  void DrawCells(const FrameInput& in, bool all, std::string& out);
  void DrawRow(const FrameInput& in, int row, int from, int to, bool all, std::string& out);
  static SentCell CellOf(const FrameInput& in, std::size_t index);
  Look LookOf(SentCell cell) const;
  bool Unchanged(const FrameInput& in, std::size_t index, bool all) const;
  void Remember(std::size_t index, SentCell cell);
  int BlankRun(const FrameInput& in, int row, int column, int to, bool all) const;
  bool EraseCheaper(const FrameInput& in, int row, int column, int blanks, int to, bool all) const;
  void EraseRun(int row, int column, int blanks, Look look, std::string& out);
  void DrawCell(int row, int column, Look look, std::string& out);
  void SetPen(Look look, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  std::string Move(int from_row, int from_column, int to_row, int to_column) const;
  void LeaveCursorAt(int cursor_row, int cursor_column, int from_row, int from_column, std::string& out) const;
  void NoteRow(int row);
  void PlaceCursor(const FrameInput& in, std::string& out);
  void SetCursorLook(bool visible, CursorShape shape, std::string& out);

  bool truecolor_;
  TerminalTraits traits_;
  LineFeed line_feed_ = LineFeed::Down;
  // Whether a cursor shape was sent since the terminal was last handed back.
  bool shape_sent_ = false;
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;
  bool repaint_ = true;
  bool notice_shown_ = false;
  bool blinking_ = false;
  // The first and last row this frame has drawn on; -1 before any.
  int first_row_ = -1;
  int last_row_ = -1;
  std::array<SentCell, kScreenRows * kScreenColumns> sent_{};
  // Of each row, the cells sent with the blink bit.
  std::array<uint8_t, kScreenRows> blinking_in_row_{};
  // The blink phase of the last frame.
  bool blink_visible_ = true;
  // What the terminal is known to hold; -1 or nullopt when unknown.
  int pen_foreground_ = -1;
  int pen_background_ = -1;
  int at_row_ = -1;
  int at_column_ = -1;
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
};

}  // namespace tavo
