// The renderer's bytes are fed to libvterm, and what that terminal then
// shows is compared cell by cell with the video memory.
#include "platform/terminal/screen/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "platform/terminal/screen/colors.h"
#include "support/case_name.h"
#include "support/vga_palette.h"

namespace tavo {
namespace {

// The notice is 62 characters long and its longest words, "Finestra" and "piccola:", have 8. So it
// fits on one row at 70 or 80 columns, and a width of 8 or more can wrap it without breaking a
// word. The size tests below rest on these two numbers.
constexpr std::string_view kNotice = "Finestra troppo piccola: servono almeno 80 colonne e 24 righe.";

// ---------------------------------------------------------------------------
// Video memory

// Video memory that notes the cells each change touched, as the platform's
// does, for the frame after it.
class Video {
 public:
  // Both bytes go through Store rather than straight into an array, since that is where the change
  // notes for the next frame come from. The code sits at the even offset and the attribute right
  // after it: cell (3,10) is number 250, so its bytes are 500 and 501.
  void Set(int row, int column, uint8_t code, uint8_t attribute) {
    memory_.Store(Offset(row, column), code);
    memory_.Store(Offset(row, column) + 1, attribute);
  }
  void SetAttribute(int row, int column, uint8_t attribute) { memory_.Store(Offset(row, column) + 1, attribute); }
  uint8_t Code(int row, int column) const { return memory_[Offset(row, column)]; }
  uint8_t Attribute(int row, int column) const { return memory_[Offset(row, column) + 1]; }
  void Fill(uint8_t code, uint8_t attribute) {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) Set(i / kScreenColumns, i % kScreenColumns, code, attribute);
  }
  // Every code and every attribute (so every colour pair, blinking or not)
  // appears within the first 256 cells.
  void FillSweep() {
    // 29 is odd, so multiplying by it modulo 256 gives 256 different attributes in the first 256
    // cells. Adding i / 256 shifts the pairing for the next block, so codes meet new attributes:
    // cell 1 holds code 1 with attribute 29, cell 257 holds code 1 with attribute 30.
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
      Set(i / kScreenColumns, i % kScreenColumns, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 29 + i / 256));
    }
  }
  // A view into this object's memory, not a snapshot: a later Set shows through it, and it must
  // not outlive the Video.
  std::span<const uint8_t> Page0() const { return memory_.bytes().first<kVideoPageBytes>(); }
  const ChangedCells& changes() const { return memory_.changes(); }
  void ForgetChanges() { memory_.ForgetChanges(); }

 private:
  // Nothing here checks the range: callers keep rows within 0 to 24 and columns within 0 to 79. A
  // column of 80 would land on the first cell of the next row.
  static std::size_t Offset(int row, int column) { return static_cast<std::size_t>(row * kScreenColumns + column) * 2; }
  VideoMemory memory_;
};

// Bit 7 is blink, which leaves three bits for the background. So a background taken from an
// attribute is one of the first eight colours, while a foreground may be one of sixteen.
bool Blinks(uint8_t attribute) { return (attribute & 0x80) != 0; }

// ---------------------------------------------------------------------------
// The terminal: a libvterm screen that records what the tests look at.

class Emulator {
 public:
  // The callbacks are set before the reset, so the cursor properties that the reset announces
  // reach the fields below. What it adds to the per-Feed counters is dropped by the first Feed.
  Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  // libvterm holds a pointer to this object as the callbacks' user data, and the destructor frees
  // vt_. A copy would send its notices to the first object and free the same terminal a second
  // time.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The two per-Feed counters start again from zero, so after an empty frame they read zero and
  // not the previous frame's numbers. The flush hands over any damage libvterm still holds back,
  // before a test reads the count. Pen, cursor and modes carry over from one Feed to the next, as
  // on a real terminal.
  void Feed(std::string_view bytes) {
    damaged_cells = 0;
    look_changes = 0;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  void Resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  // Gives 0, not a space, for a cell that was erased or not yet written. Comparisons with a blank
  // have to allow for both values.
  char32_t Glyph(int row, int column) const { return Cell(row, column).chars[0]; }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // The row's text with trailing blanks dropped (never-written cells are blank too).
  std::string RowText(int row, int columns) const {
    std::string text;
    for (int column = 0; column < columns; ++column) {
      const char32_t ch = Glyph(row, column);
      cp437::AppendUtf8(text, ch == 0 ? U' ' : ch);
    }
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps round to 0, so the
    // result is an empty string without a special case.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // These follow the last notice from the terminal and are not reset by Feed, so they hold the
  // cursor's state after everything fed so far.
  bool cursor_visible = true;
  int cursor_shape = 0;
  bool cursor_blink = true;
  // This and moved_rects add up over the emulator's whole life, unlike the two counters below. A
  // test that finds zero at its end knows that no earlier frame scrolled either.
  int scrolled_lines = 0;
  int moved_rects = 0;
  // Cells written and cursor visibility or shape notices, in the last Feed.
  int damaged_cells = 0;
  int look_changes = 0;

 private:
  // The rectangle's ends are exclusive: row 4 from column 30 to the edge arrives as rows 4 to 5
  // and columns 30 to 80, which makes 50 cells. Overlapping reports are added up, so a cell
  // written twice counts twice. That is what lets the tests compare the sum with the exact number
  // of changed cells.
  static int OnDamage(VTermRect rect, void* user) {
    static_cast<Emulator*>(user)->damaged_cells += (rect.end_row - rect.start_row) * (rect.end_col - rect.start_col);
    return 1;
  }
  // Returning 1 tells libvterm that the move has been dealt with. Otherwise it would report the
  // moved area as damage, and the scroll would show up in damaged_cells.
  static int OnMoveRect(VTermRect, VTermRect, void* user) {
    ++static_cast<Emulator*>(user)->moved_rects;
    return 1;
  }
  // Blink is recorded but left out of look_changes, which covers just visibility and shape. A test
  // that cares about blinking reads cursor_blink itself.
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_CURSORSHAPE) ++self->look_changes;
    return 1;
  }
  // libvterm calls this when a line leaves the top of the screen. A glyph that wraps out of the
  // bottom-right cell would cause exactly that.
  static int OnPushLine(int, const VTermScreenCell*, void* user) {
    ++static_cast<Emulator*>(user)->scrolled_lines;
    return 1;
  }
  // Static because libvterm keeps the pointer it is given and not a copy, so the table has to live
  // as long as any emulator. The notices that no test looks at are left null.
  static constexpr VTermScreenCallbacks kCallbacks = {
      .damage = OnDamage,
      .moverect = OnMoveRect,
      .movecursor = nullptr,
      .settermprop = OnTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = OnPushLine,
      .sb_popline = nullptr,
  };

  VTerm* vt_;
  VTermScreen* screen_;
};

// ---------------------------------------------------------------------------
// Comparing the terminal with video memory

std::string DescribeColor(const VTermColor& color) {
  char text[32];
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    std::snprintf(text, sizeof text, "index %d", color.indexed.idx);
  } else {
    std::snprintf(text, sizeof text, "rgb %02X%02X%02X", color.rgb.red, color.rgb.green, color.rgb.blue);
  }
  return VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color) ? text + std::string(" (default)")
                                                                                : text;
}

// A default colour is refused first, even if its value would match: the renderer has to name its
// colours and not lean on the user's theme. Without truecolor the index goes through kAnsiOfPc
// because the two orders differ. PC 1 is blue, for instance, and blue is index 4 in ANSI.
bool ColorIs(const VTermColor& color, int pc_color, bool truecolor) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return false;
  if (!truecolor) return VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx == kAnsiOfPc[pc_color];
  const Rgb want = kVgaRgb[pc_color];
  return VTERM_COLOR_IS_RGB(&color) && color.rgb.red == want.red && color.rgb.green == want.green &&
         color.rgb.blue == want.blue;
}

constexpr uint8_t kFullBlock = 0xDB;

// What is wrong with one cell, or "". A full block may also show as a blank
// on the block's colour, which looks the same.
std::string CellMismatch(const VTermScreenCell& cell, uint8_t code, uint8_t attribute, bool truecolor,
                         bool blink_visible) {
  const bool shown = !Blinks(attribute) || blink_visible;
  // An erased cell holds no character and shows a blank.
  const char32_t shown_glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  // This needs `shown`: in the hidden phase a blinking block gives way to its own background, so a
  // blank in the block's colour would be wrong there.
  const bool block_as_blank = shown && code == kFullBlock && shown_glyph == U' ';
  const char32_t glyph = !shown || block_as_blank ? U' ' : cp437::ToUnicode(code);
  const int foreground = attribute & 15;
  const int background = block_as_blank ? foreground : (attribute >> 4) & 7;
  std::string problem;
  // A second character in the cell would be a combining mark. No glyph of the code page needs one,
  // so its presence means that stray bytes arrived.
  if (shown_glyph != glyph || cell.chars[1] != 0) {
    problem += " glyph U+" + std::to_string(cell.chars[0]) + " not U+" + std::to_string(glyph);
  }
  // A hidden blinking cell is a blank: its foreground cannot be seen.
  if (shown && !ColorIs(cell.fg, foreground, truecolor)) {
    problem += " fg " + DescribeColor(cell.fg) + " not PC " + std::to_string(foreground);
  }
  if (!ColorIs(cell.bg, background, truecolor)) {
    problem += " bg " + DescribeColor(cell.bg) + " not PC " + std::to_string(background);
  }
  return problem;
}

// Lists the cells of the first `rows` rows that differ from video memory.
std::string Mismatches(const Emulator& term, const Video& video, int rows, bool truecolor, bool blink_visible) {
  std::string report;
  int count = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::string problem = CellMismatch(term.Cell(row, column), video.Code(row, column),
                                               video.Attribute(row, column), truecolor, blink_visible);
      if (problem.empty()) continue;
      // Counts every differing cell but describes the first five, so a frame that went wrong as a
      // whole still gives a readable failure.
      if (++count <= 5) report += "(" + std::to_string(row) + "," + std::to_string(column) + ")" + problem + "\n";
    }
  }
  return count == 0 ? "" : std::to_string(count) + " cells differ:\n" + report;
}

// Cells beyond the 80 columns stay as the clear left them.
std::string MarginMismatches(const Emulator& term, int rows, int columns) {
  std::string report;
  for (int row = 0; row < rows; ++row) {
    for (int column = kScreenColumns; column < columns; ++column) {
      const VTermScreenCell cell = term.Cell(row, column);
      const bool blank = cell.chars[0] == 0 || cell.chars[0] == U' ';
      if (!blank || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
        report += "(" + std::to_string(row) + "," + std::to_string(column) + ") ";
      }
    }
  }
  return report;
}

// Cells of the shown rows whose look changed between two video states.
int ChangedCells(const Video& before, const Video& after, int rows) {
  int changed = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      changed += before.Code(row, column) != after.Code(row, column) ||
                 before.Attribute(row, column) != after.Attribute(row, column);
    }
  }
  return changed;
}

// The cells that look different in the two blink phases: a blinking blank
// shows its background in both.
int BlinkingCells(const Video& video, int rows) {
  int count = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const char32_t glyph = cp437::ToUnicode(video.Code(row, column));
      count += Blinks(video.Attribute(row, column)) && glyph != U' ';
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// A renderer driving an emulator of the same size

class Rig {
 public:
  Rig(bool truecolor, int rows, int columns, TerminalTraits traits = {})
      : renderer(truecolor, traits), term(rows, columns), rows_(rows), columns_(columns) {
    renderer.Resize(rows, columns);
  }
  // The result points into `video`, both for the page and for the change notes. It is meant for
  // one immediate call to Frame.
  FrameInput Input() const {
    return FrameInput{video.Page0(), cursor_row, cursor_column, cursor_shape, blink_visible, &video.changes()};
  }
  // The order matters: Frame reads the change notes, so they can be forgotten only after it has
  // run. Forgetting them then makes the next frame's notes cover just the changes made since this
  // one. The bytes are returned as well, for tests that look at how something was drawn and not
  // only at what is shown.
  std::string Draw() {
    const std::string bytes = renderer.Frame(Input());
    video.ForgetChanges();
    term.Feed(bytes);
    return bytes;
  }
  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    term.Resize(rows, columns);
    renderer.Resize(rows, columns);
  }
  // At 24 rows the last row of the video is cut off, and at 30 rows the five spare ones do not
  // belong to it: min(24, 25) is 24 and min(30, 25) is 25.
  int ShownRows() const { return std::min(rows_, kScreenRows); }
  // The tavo:: prefix is needed because this member hides the free function of the same name. The
  // blink phase compared against is the one the last frame was drawn in, as long as a test does
  // not change the field between Draw and this call.
  std::string Mismatches(bool truecolor) const {
    return tavo::Mismatches(term, video, ShownRows(), truecolor, blink_visible) +
           MarginMismatches(term, ShownRows(), columns_);
  }

  Video video;
  Renderer renderer;
  Emulator term;
  int cursor_row = 0;
  int cursor_column = 0;
  CursorShape cursor_shape = CursorShape::Hidden;
  bool blink_visible = true;

 private:
  int rows_;
  int columns_;
};

// ---------------------------------------------------------------------------
// The colour function on its own

TEST(RendererColorTest, EveryColourOnBothLayersInBothModes) {
  for (const bool truecolor : {false, true}) {
    for (int pc = 0; pc < 16; ++pc) {
      SCOPED_TRACE((truecolor ? "truecolor PC " : "ansi PC ") + std::to_string(pc));
      // Both layers go into one sequence, joined by a semicolon, as in "\x1b[" + foreground + ";"
      // + background + "m". The function is thus held to appending bare parameters, with no
      // introducer or final byte of its own.
      std::string sgr = "\x1b[";
      AppendColorSgr(sgr, static_cast<uint8_t>(pc), ColorLayer::Foreground, truecolor);
      sgr += ';';
      AppendColorSgr(sgr, static_cast<uint8_t>(pc), ColorLayer::Background, truecolor);
      Emulator term(1, 2);
      term.Feed(sgr + "mX");
      const VTermScreenCell cell = term.Cell(0, 0);
      EXPECT_TRUE(ColorIs(cell.fg, pc, truecolor)) << DescribeColor(cell.fg);
      EXPECT_TRUE(ColorIs(cell.bg, pc, truecolor)) << DescribeColor(cell.bg);
    }
  }
}

// ---------------------------------------------------------------------------
// Screens in both colour modes and on several terminal sizes

struct Setup {
  bool truecolor;
  int rows;
  int columns;
};

std::string Name(const Setup& s) {
  return std::string(s.truecolor ? "Truecolor" : "Ansi") + NamePart(s.rows) + "x" + NamePart(s.columns);
}
void PrintTo(const Setup& s, std::ostream* out) { *out << Name(s); }

class RendererScreenTest : public ::testing::TestWithParam<Setup> {
 protected:
  // The sweep is painted but not drawn. Each test calls Draw itself, and that first frame is a
  // full repaint.
  RendererScreenTest() : rig_(GetParam().truecolor, GetParam().rows, GetParam().columns) { rig_.video.FillSweep(); }
  std::string Mismatches() const { return rig_.Mismatches(GetParam().truecolor); }
  int ShownRows() const { return rig_.ShownRows(); }
  int LastRow() const { return ShownRows() - 1; }

  Rig rig_;
};

// Three heights and widths, each in both colour modes: a terminal that fits exactly, one that
// lacks the video's last row, and one with spare rows and 20 spare columns where the margin must
// stay untouched.
INSTANTIATE_TEST_SUITE_P(Sizes, RendererScreenTest,
                         ::testing::Values(Setup{true, 25, 80}, Setup{false, 25, 80}, Setup{true, 24, 80},
                                           Setup{false, 24, 80}, Setup{true, 30, 100}, Setup{false, 30, 100}),
                         CaseName<Setup>);

TEST_P(RendererScreenTest, FirstFrameShowsEveryCell) {
  rig_.Draw();
  EXPECT_EQ(Mismatches(), "");
  EXPECT_EQ(rig_.term.scrolled_lines, 0);
}

TEST_P(RendererScreenTest, FirstFrameInTheHiddenBlinkPhase) {
  rig_.blink_visible = false;
  rig_.Draw();
  EXPECT_EQ(Mismatches(), "");
}

TEST_P(RendererScreenTest, UnchangedFrameSendsNothing) {
  // A visible cursor away from the corner makes the test cover it too: neither its look nor its
  // position may be sent again. The assertion on the first frame keeps the two empty ones from
  // passing on a renderer that sends nothing at all.
  rig_.cursor_shape = CursorShape::Underline;
  rig_.cursor_row = 5;
  rig_.cursor_column = 9;
  ASSERT_FALSE(rig_.Draw().empty());
  EXPECT_EQ(rig_.Draw(), "");
  EXPECT_EQ(rig_.Draw(), "");
}

struct Change {
  const char* name;
  std::function<void(Video&, int last_row)> apply;
};

// The changes are applied one after another to the same video, without a reset between them, so
// each one starts from what the previous ones left. Reordering them changes how many cells really
// differ, which is why the test computes that number instead of listing it.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"scattered cells",
       [](Video& v, int last_row) {
         v.Set(0, 0, 'A', 0x1E);
         v.Set(0, 79, 'B', 0x2F);
         v.Set(3, 40, 0xDB, 0x4C);
         // Two neighbours, drawn as one run.
         v.Set(10, 11, 'x', 0x07);
         v.Set(10, 12, 'y', 0x07);
         v.Set(17, 0, 0xB3, 0x3F);
         v.Set(last_row, 0, 'C', 0x70);
         v.Set(last_row, 79, 'D', 0x61);
       }},
      {"whole row",
       [](Video& v, int) {
         for (int c = 0; c < kScreenColumns; ++c) v.Set(7, c, static_cast<uint8_t>('a' + c % 26), 0x1B);
       }},
      {"whole last row",
       [](Video& v, int last_row) {
         for (int c = 0; c < kScreenColumns; ++c) v.Set(last_row, c, 0xC4, 0x5A);
       }},
      {"attributes only",
       [](Video& v, int) {
         // XOR with 0x77 flips the three colour bits of both layers and keeps brightness and
         // blink: 0x1E becomes 0x69. No attribute maps to itself, so all 40 cells really change
         // while their codes stay.
         for (int c = 20; c < 60; ++c) v.SetAttribute(12, c, static_cast<uint8_t>(v.Attribute(12, c) ^ 0x77));
         // The foreground alone, then the background alone.
         v.SetAttribute(13, 5, static_cast<uint8_t>(v.Attribute(13, 5) ^ 0x01));
         v.SetAttribute(14, 5, static_cast<uint8_t>(v.Attribute(14, 5) ^ 0x10));
       }},
      {"blink bit",
       [](Video& v, int) {
         v.Set(2, 2, 'Q', 0x97);
         v.Set(2, 3, 'R', 0x07);
       }},
      {"bottom-right cell", [](Video& v, int last_row) { v.Set(last_row, 79, 0xDB, 0x4E); }},
      {"row 25",
       [](Video& v, int) {
         // On a 24-row terminal this row is not visible. The test then finds 0 changed cells and
         // requires an empty frame, although the video memory has noted changes.
         for (int c = 0; c < kScreenColumns; ++c) v.Set(24, c, 'Z', 0x2E);
       }},
      {"whole screen", [](Video& v, int) { v.Fill(0xB1, 0x13); }},
  };
  return changes;
}

TEST_P(RendererScreenTest, DiffFramesRedrawExactlyTheChangedCells) {
  rig_.Draw();
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.name);
    const Video before = rig_.video;
    change.apply(rig_.video, LastRow());
    const int changed = ChangedCells(before, rig_.video, ShownRows());
    const std::string bytes = rig_.Draw();
    EXPECT_EQ(Mismatches(), "");
    // Equality works both ways: a missed cell makes the number too small, and a cell redrawn
    // without need, or drawn twice, makes it too large.
    EXPECT_EQ(rig_.term.damaged_cells, changed);
    EXPECT_EQ(bytes.empty(), changed == 0);
    EXPECT_EQ(rig_.term.scrolled_lines, 0);
  }
}

TEST_P(RendererScreenTest, BlinkPhaseTogglesOnlyBlinkingCells) {
  rig_.Draw();
  const int blinking = BlinkingCells(rig_.video, ShownRows());
  ASSERT_GT(blinking, 0);
  // The first frame was drawn in the visible phase, so each of the four steps is a real change of
  // phase. The same number of cells must be redrawn in either direction.
  for (const bool phase : {false, true, false, true}) {
    rig_.blink_visible = phase;
    rig_.Draw();
    EXPECT_EQ(Mismatches(), "") << "phase " << phase;
    EXPECT_EQ(rig_.term.damaged_cells, blinking) << "phase " << phase;
  }
}

TEST_P(RendererScreenTest, BlinkPhaseWithoutBlinkingCellsSendsNothing) {
  rig_.video.Fill('#', 0x1F);
  rig_.Draw();
  EXPECT_FALSE(rig_.renderer.HasBlinkingCells());
  rig_.blink_visible = false;
  EXPECT_EQ(rig_.Draw(), "");
}

// Blanks with the blink bit (as an erase in a blinking colour leaves them)
// look the same in both phases: they make no blink phase matter.
TEST_P(RendererScreenTest, BlinkingBlanksSendNothingAtAPhaseChange) {
  rig_.video.Fill(' ', 0x9F);
  // Code 0x00 is shown as a blank as well, so this cell must not count as blinking although its
  // code is not a space.
  rig_.video.Set(3, 10, 0x00, 0x9F);
  rig_.Draw();
  EXPECT_FALSE(rig_.renderer.HasBlinkingCells());
  rig_.blink_visible = false;
  EXPECT_EQ(rig_.Draw(), "");
  rig_.video.Set(3, 12, 'S', 0x9F);  // a letter in the same colour does blink
  rig_.Draw();
  // The letter was drawn in the hidden phase and shows as a blank just now. It has to be reported
  // all the same, or nothing would bring it back at the next phase.
  EXPECT_TRUE(rig_.renderer.HasBlinkingCells());
  EXPECT_EQ(Mismatches(), "");
}

TEST_P(RendererScreenTest, FullFrameNeverScrolls) {
  rig_.video.Fill(0xDB, 0x4E);
  // A letter in the top-left corner is the witness: had the screen scrolled by one row, it would
  // be gone and a block would stand there.
  rig_.video.Set(0, 0, 'T', 0x07);
  rig_.Draw();
  EXPECT_EQ(rig_.term.scrolled_lines, 0);
  EXPECT_EQ(rig_.term.moved_rects, 0);
  EXPECT_EQ(rig_.term.Glyph(0, 0), U'T');
  EXPECT_EQ(Mismatches(), "");
}

TEST_P(RendererScreenTest, RedrawAfterTheTerminalWasSpoilt) {
  // Two ways of telling the renderer that the terminal no longer shows what it last sent. The
  // video does not change in between, so a frame that relied on differences would be empty and
  // leave the rubbish standing. A resize to the size it already has must therefore repaint too.
  const std::vector<std::pair<const char*, std::function<void(Rig&)>>> redraws = {
      {"Invalidate",
       [](Rig& r) {
         r.renderer.Invalidate();
         r.Draw();
       }},
      {"Resize to the same size",
       [](Rig& r) {
         r.renderer.Resize(GetParam().rows, GetParam().columns);
         r.Draw();
       }},
  };
  rig_.Draw();
  for (const auto& [name, redraw] : redraws) {
    SCOPED_TRACE(name);
    // Spoils everything the renderer might assume: the pen colours, the cells, the cursor's
    // position and its visibility. The clear runs with a white background set, so even cells
    // without text are wrong.
    rig_.term.Feed("\x1b[0;31;47m\x1b[2Jrubbish\x1b[5;5Hmore rubbish\x1b[?25h");
    redraw(rig_);
    EXPECT_EQ(Mismatches(), "");
  }
}

TEST_P(RendererScreenTest, BlinkingCellsAreReportedOnlyWhenShown) {
  // One blinking cell on the given row (none for -1), and whether a 24-row
  // and a 25-row terminal report it.
  struct Case {
    const char* name;
    int row;
    bool expect_rows_24;
    bool expect_rows_25;
  };
  const Case cases[] = {
      {"none", -1, false, false},
      {"row 1", 0, true, true},
      {"row 24", 23, true, true},
      {"row 25", 24, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilling removes the blinking cell of the case before. The report must go back to false as
    // well as turn true.
    rig_.video.Fill('b', 0x07);
    if (c.row >= 0) rig_.video.SetAttribute(c.row, 40, 0x87);
    rig_.Draw();
    EXPECT_EQ(rig_.renderer.HasBlinkingCells(), ShownRows() == 25 ? c.expect_rows_25 : c.expect_rows_24);
  }
}

// ---------------------------------------------------------------------------
// The cursor

// A frame's cursor and what the terminal should show for it (the shape
// only matters when visible).
struct CursorStep {
  int row, column;
  CursorShape shape;
  bool visible;
  int vterm_shape;
};

// The terminal's height: one row short of the screen, or all of it.
struct TerminalRows {
  int rows;
};
std::string Name(const TerminalRows& c) { return "Rows" + NamePart(c.rows); }
void PrintTo(const TerminalRows& c, std::ostream* out) { *out << Name(c); }

class RendererCursorTest : public ::testing::TestWithParam<TerminalRows> {};

INSTANTIATE_TEST_SUITE_P(Rows, RendererCursorTest, ::testing::Values(TerminalRows{24}, TerminalRows{25}),
                         CaseName<TerminalRows>);

TEST_P(RendererCursorTest, FollowsShapeAndPosition) {
  const int rows = GetParam().rows;
  Rig rig(false, rows, 80);
  rig.video.FillSweep();
  // Steps marked as not visible carry a shape of 0, which is not compared. Row 24 exists on the
  // 25-row terminal alone; on 24 rows the cursor has to be hidden there, and the step after it
  // must bring it back.
  const CursorStep steps[] = {
      {0, 0, CursorShape::Hidden, false, 0},
      {4, 10, CursorShape::Underline, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {4, 11, CursorShape::Underline, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {23, 79, CursorShape::Block, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {12, 0, CursorShape::Hidden, false, 0},
      {12, 1, CursorShape::Block, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {24, 5, CursorShape::Underline, rows == 25, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {0, 79, CursorShape::Underline, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
  };
  for (const CursorStep& step : steps) {
    SCOPED_TRACE("step at " + std::to_string(step.row) + "," + std::to_string(step.column));
    rig.cursor_row = step.row;
    rig.cursor_column = step.column;
    rig.cursor_shape = step.shape;
    rig.Draw();
    EXPECT_EQ(rig.term.cursor_visible, step.visible);
    if (step.visible) {
      EXPECT_EQ(rig.term.Cursor().row, step.row);
      EXPECT_EQ(rig.term.Cursor().col, step.column);
      EXPECT_EQ(rig.term.cursor_shape, step.vterm_shape);
      // The shapes asked for are steady ones. The terminal starts with a blinking cursor, so this
      // also shows that the renderer changed it.
      EXPECT_FALSE(rig.term.cursor_blink);
    }
  }
}

TEST(RendererCursorLookTest, SentOnlyWhenItChanges) {
  Rig rig(true, 25, 80);
  rig.cursor_shape = CursorShape::Block;
  rig.Draw();
  // Guards the checks below: the look was sent once, so the later zeros mean that it was not
  // repeated.
  ASSERT_GT(rig.term.look_changes, 0);
  for (const int column : {3, 4, 70}) {
    rig.cursor_column = column;
    rig.Draw();
    EXPECT_EQ(rig.term.look_changes, 0);
    EXPECT_EQ(rig.term.Cursor().col, column);
  }
  // Drawing at (9,9) takes the terminal's cursor away from (0,70). It must be moved back there,
  // without hiding and showing it on the way, since that would count as a change of look.
  rig.video.Set(9, 9, 'k', 0x0C);
  rig.Draw();
  EXPECT_EQ(rig.term.look_changes, 0);
  EXPECT_EQ(rig.term.Cursor().row, 0);
  EXPECT_EQ(rig.term.Cursor().col, 70);
}

TEST(RendererCursorLookTest, CursorStaysPutAfterCellsAreDrawnNextToIt) {
  Rig rig(false, 25, 80);
  rig.cursor_row = 3;
  rig.cursor_column = 6;
  rig.cursor_shape = CursorShape::Underline;
  rig.Draw();
  // The cell just left of the cursor, then the cursor's own cell.
  rig.video.Set(3, 5, 'w', 0x07);
  rig.Draw();
  EXPECT_EQ(rig.term.Cursor().row, 3);
  EXPECT_EQ(rig.term.Cursor().col, 6);
  rig.video.Set(3, 6, 'v', 0x07);
  rig.Draw();
  EXPECT_EQ(rig.term.Cursor().row, 3);
  EXPECT_EQ(rig.term.Cursor().col, 6);
  EXPECT_TRUE(rig.term.cursor_visible);
}

// ---------------------------------------------------------------------------
// The escape sequences of a frame, seen through libvterm's parser

// One control sequence, or a run of text when command is 0.
struct Sequence {
  char command = 0;
  std::string leader;
  std::string intermediate;
  std::vector<long> args;
  // Looks at the first argument alone and ignores the intermediate bytes. "\x1b[?2026h" is matched
  // by Is('h', "?", 2026).
  bool Is(char c, std::string_view lead, long arg) const {
    return command == c && leader == lead && !args.empty() && args[0] == arg;
  }
};

// Installs its callbacks on the parser itself, so no screen is involved and the log holds what was
// sent, not what it did. Text is logged as an entry with command 0 and without its characters: the
// tests need to know where text stands, not what it says.
std::vector<Sequence> Parse(std::string_view bytes) {
  std::vector<Sequence> log;
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermParserCallbacks callbacks{};
  // The parser offers all the bytes that follow; text ends at the next control.
  callbacks.text = [](const char* bytes, size_t length, void* user) {
    // The cast matters: bytes of a UTF-8 glyph are 0x80 and above, and where char is signed they
    // would compare as negative and pass for controls. The returned length tells the parser how
    // much was taken, and it goes on from the control byte.
    const auto end = std::find_if(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    static_cast<std::vector<Sequence>*>(user)->push_back(Sequence{});
    return static_cast<int>(end - bytes);
  };
  callbacks.csi = [](const char* leader, const long args[], int count, const char* intermediate, char command,
                     void* user) {
    Sequence s{command, leader ? leader : "", intermediate ? intermediate : "", {}};
    // CSI_ARG strips the flag bit with which libvterm marks an argument that is followed by a
    // sub-argument, leaving the number.
    for (int i = 0; i < count; ++i) s.args.push_back(CSI_ARG(args[i]));
    static_cast<std::vector<Sequence>*>(user)->push_back(s);
    return 1;
  };
  // CR, LF and BS, as commands of their own.
  callbacks.control = [](unsigned char control, void* user) {
    if (control == '\r' || control == '\n' || control == '\b') {
      static_cast<std::vector<Sequence>*>(user)->push_back(Sequence{static_cast<char>(control), "", "", {}});
    }
    return 1;
  };
  vterm_parser_set_callbacks(vt, &callbacks, &log);
  vterm_input_write(vt, bytes.data(), bytes.size());
  vterm_free(vt);
  return log;
}

// Sequences with a leader or an intermediate byte are different commands that share a final
// letter, so they are left out of the count.
int Count(const std::vector<Sequence>& log, char command) {
  return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Sequence& s) {
    return s.command == command && s.leader.empty() && s.intermediate.empty();
  }));
}

bool SendsCells(const Sequence& s) { return s.command == 0 || s.command == 'X' || s.command == 'K'; }

// Cursor moves: CUP, CUF, CUB, CUU, CUD, CR alone or in CR LF, LF alone, and
// a run of BS.
int Moves(const std::vector<Sequence>& log) {
  int moves = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const char command = log[i].command;
    // Looking one entry back makes a sequence of controls count as one move: in CR LF the LF is
    // skipped, and in BS BS BS just the first counts. CR followed by CUF is two moves, as the
    // terminal's cursor really goes to two places.
    const char before = i > 0 ? log[i - 1].command : 0;
    const bool csi = log[i].leader.empty() && log[i].intermediate.empty();
    if (csi && command != 0 && std::string_view("HCDAB").find(command) != std::string_view::npos) ++moves;
    if (command == '\r' || (command == '\n' && before != '\r') || (command == '\b' && before != '\b')) ++moves;
  }
  return moves;
}

bool Has(const std::vector<Sequence>& log, char command, std::string_view leader, long arg) {
  return std::any_of(log.begin(), log.end(), [&](const Sequence& s) { return s.Is(command, leader, arg); });
}

// Synchronized output around everything.
void ExpectSynchronized(const std::vector<Sequence>& log) {
  // Three entries is the least that has something between the begin and the end. The assertion
  // also protects front() and back() from an empty log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_TRUE(log.front().Is('h', "?", 2026));
  EXPECT_TRUE(log.back().Is('l', "?", 2026));
}

// A repaint: synchronized, with autowrap off before any cell.
void ExpectFramed(const std::vector<Sequence>& log) {
  // A failed assertion in a helper returns from that helper alone. The wrapper makes this function
  // stop too, before it compares positions in a log already known to be wrong.
  ASSERT_NO_FATAL_FAILURE(ExpectSynchronized(log));
  const auto off = std::find_if(log.begin(), log.end(), [](const Sequence& s) { return s.Is('l', "?", 7); });
  ASSERT_NE(off, log.end());
  EXPECT_LT(off, std::find_if(log.begin(), log.end(), SendsCells));
  // Autowrap is not switched on again at the end of a frame: it stays off from one frame to the
  // next, and Leave restores it.
  EXPECT_FALSE(Has(log, 'h', "?", 7));
}

// Neither synchronized nor touching autowrap.
void ExpectBare(const std::vector<Sequence>& log) {
  ASSERT_FALSE(log.empty());
  EXPECT_FALSE(Has(log, 'h', "?", 2026));
  EXPECT_FALSE(Has(log, 'l', "?", 2026));
  EXPECT_FALSE(Has(log, 'h', "?", 7));
  EXPECT_FALSE(Has(log, 'l', "?", 7));
}

TEST(RendererFrameTest, AutowrapGoesOffWithEveryRepaintAndOnlyThen) {
  Rig rig(true, 25, 80);
  rig.video.FillSweep();
  ExpectFramed(Parse(rig.Draw()));
  rig.renderer.Invalidate();
  ExpectFramed(Parse(rig.Draw()));
  // At this size the notice is drawn instead of the video, and it must be framed like any other
  // repaint.
  rig.Resize(10, 40);
  ExpectFramed(Parse(rig.Draw()));
  rig.Resize(25, 80);
  ExpectFramed(Parse(rig.Draw()));
  EXPECT_TRUE(Has(Parse(rig.renderer.LeaveSequence(0, 0)), 'l', "?", 2026)) << "a frame a signal cut short is ended";
  EXPECT_TRUE(Has(Parse(rig.renderer.Leave(0, 0)), 'h', "?", 7));
  // The video has not changed since the previous frame. That this one is a full repaint again
  // comes from Leave, after which autowrap has to be switched off anew.
  ExpectFramed(Parse(rig.Draw()));
}

TEST(RendererFrameTest, OnlyFramesOverSeveralRowsAreSynchronized) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> change;
    bool synchronized;
  };
  const Case cases[] = {
      {"one cell", [](Rig& r) { r.video.Set(24, 79, 'E', 0x4F); }, false},
      {"a run of blanks",
       [](Rig& r) {
         for (int c = 10; c < 60; ++c) r.video.Set(3, c, ' ', 0x1E);
       },
       false},
      {"the cursor's look", [](Rig& r) { r.cursor_shape = CursorShape::Block; }, false},
      {"a cell and the cursor on another row",
       [](Rig& r) {
         // Two rows are involved here, but cells are drawn on one of them only. Moving the cursor
         // elsewhere does not make a frame need synchronizing.
         r.video.Set(2, 2, 'c', 0x07);
         r.cursor_row = 20;
       },
       false},
      {"two rows",
       [](Rig& r) {
         r.video.Set(5, 0, 'a', 0x07);
         r.video.Set(6, 0, 'b', 0x07);
       },
       true},
      {"the end of one row and the start of the next",
       [](Rig& r) {
         // These two cells are neighbours in memory, numbers 639 and 640, but they lie on
         // different rows, and the rows decide.
         r.video.Set(7, 79, 'a', 0x17);
         r.video.Set(8, 0, 'b', 0x17);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(true, 25, 80);
    rig.video.FillSweep();
    rig.Draw();
    c.change(rig);
    const std::string bytes = rig.Draw();
    const auto log = Parse(bytes);
    if (c.synchronized) {
      ExpectSynchronized(log);
      // A frame of differences relies on autowrap being off since the last repaint and does not
      // send the mode again.
      EXPECT_FALSE(Has(log, 'l', "?", 7) || Has(log, 'h', "?", 7));
    } else {
      ExpectBare(log);
    }
    EXPECT_EQ(rig.Mismatches(true), "");
  }
}

TEST(RendererFrameTest, FirstFrameResetsAndClearsBeforeAnyGlyph) {
  Rig rig(false, 25, 80);
  const auto log = Parse(rig.Draw());
  const auto reset = std::find_if(log.begin(), log.end(), [](const Sequence& s) { return s.Is('m', "", 0); });
  const auto clear = std::find_if(log.begin(), log.end(), [](const Sequence& s) { return s.Is('J', "", 2); });
  const auto text = std::find_if(log.begin(), log.end(), SendsCells);
  // Without this check a missing clear could go unnoticed. With `text` known to be in the log, the
  // two comparisons below can hold only if the reset and the clear were both found before it.
  ASSERT_NE(text, log.end());
  EXPECT_LT(reset, clear);
  EXPECT_LT(clear, text);
}

TEST(RendererFrameTest, ColoursAreSentOnlyWhenTheyChange) {
  struct Case {
    const char* name;
    std::function<void(Video&)> paint;
    int colour_changes;
  };
  // Expected numbers of colour sequences for a full repaint, not counting the reset. Alternating
  // rows need one at the start and one at each of the 24 changes of row, which makes 25. Attribute
  // 0x97 names the same colours as 0x17, foreground 7 on background 1, so the blinking blank needs
  // none of its own.
  const Case cases[] = {
      {"one colour", [](Video& v) { v.Fill(' ', 0x17); }, 1},
      {"rows alternate",
       [](Video& v) {
         v.Fill(' ', 0x17);
         for (int r = 1; r < kScreenRows; r += 2)
           for (int c = 0; c < kScreenColumns; ++c) v.SetAttribute(r, c, 0x4E);
       },
       kScreenRows},
      {"blink bit alone",
       [](Video& v) {
         v.Fill(' ', 0x17);
         v.SetAttribute(5, 5, 0x97);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(false, 25, 80);
    c.paint(rig.video);
    const auto log = Parse(rig.Draw());
    // The reset, then the colours.
    EXPECT_EQ(Count(log, 'm'), 1 + c.colour_changes);
  }
}

TEST(RendererFrameTest, CursorMovesOnlyBetweenSeparateCells) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cells;
    // Counting the final move to the cursor's cell.
    int moves;
  };
  // Each run of neighbouring cells costs one move, and the way back to (0,0) one more, although
  // the cursor is hidden here. The cells (1,1) and (1,3) need separate moves as the cell between
  // them has not changed. From (4,79) to (5,0) the renderer steps with CR LF, which counts once: 1
  // + 1 + 1 is 3.
  const Case cases[] = {
      {"one run", {{7, 10}, {7, 11}, {7, 12}, {7, 13}}, 2},
      {"whole row",
       [] {
         std::vector<std::pair<int, int>> row;
         for (int c = 0; c < kScreenColumns; ++c) row.emplace_back(9, c);
         return row;
       }(),
       2},
      {"three apart", {{1, 1}, {1, 3}, {20, 40}}, 4},
      {"end of a row and start of the next", {{4, 79}, {5, 0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(true, 25, 80);
    rig.cursor_row = 0;
    rig.cursor_column = 0;
    rig.Draw();
    for (const auto& [row, column] : c.cells) rig.video.Set(row, column, '*', 0x0F);
    EXPECT_EQ(Moves(Parse(rig.Draw())), c.moves);
    EXPECT_EQ(rig.Mismatches(true), "");
  }
}

// ---------------------------------------------------------------------------
// One-cell changes at a line input: the fewest bytes, shown as the video holds them

struct OneCellCase {
  const char* name;
  int column;  // of the changed cell, on the input's row
  uint8_t code, attribute;
  int cursor_column;  // after the change
  std::string_view bytes;
};
std::string Name(const OneCellCase& c) { return c.name; }
void PrintTo(const OneCellCase& c, std::ostream* out) { *out << Name(c); }

constexpr int kInputRow = 8;
constexpr int kInputEnd = 64;  // the cursor, after "2000" typed from column 60
constexpr uint8_t kInputAttribute = 0x0E;

// Each case starts with the cursor on column 64 and the pen on 0x0E. CellBehindTheCursor goes back
// three to 61, writes x, which leaves 62, and moves right two to 64. CellAheadOfTheCursor moves
// right to 66, writes y, which leaves 67, and goes back three. In the other colour just the
// background differs, so 44 (PC colour 1) is sent without a foreground.
const OneCellCase kOneCellCases[] = {
    // Back, blank, back.
    {"Backspace", kInputEnd - 1, ' ', kInputAttribute, kInputEnd - 1, "\b \b"},
    {"BackspaceInAnotherColour", kInputEnd - 1, ' ', 0x1E, kInputEnd - 1, "\b\x1b[44m \b"},
    {"TypedDigit", kInputEnd, '5', kInputAttribute, kInputEnd + 1, "5"},
    {"CellBehindTheCursor", kInputEnd - 3, 'x', kInputAttribute, kInputEnd, "\b\b\bx\x1b[2C"},
    {"CellAheadOfTheCursor", kInputEnd + 2, 'y', kInputAttribute, kInputEnd, "\x1b[2Cy\b\b\b"},
};

class RendererOneCellTest : public ::testing::TestWithParam<OneCellCase> {};

INSTANTIATE_TEST_SUITE_P(LineInput, RendererOneCellTest, ::testing::ValuesIn(kOneCellCases), CaseName<OneCellCase>);

TEST_P(RendererOneCellTest, SendsTheFewestBytes) {
  const OneCellCase& c = GetParam();
  Rig rig(false, 25, 80);
  // Gets the full repaint out of the way, so that the two frames after it are frames of
  // differences.
  rig.Draw();
  // Then the digits typed, which leave their colour as the pen.
  for (int column = kInputEnd - 4; column < kInputEnd; ++column) {
    rig.video.Set(kInputRow, column, column == kInputEnd - 4 ? '2' : '0', kInputAttribute);
  }
  rig.cursor_row = kInputRow;
  rig.cursor_column = kInputEnd;
  rig.cursor_shape = CursorShape::Underline;
  // This frame fixes the state the expected bytes depend on: the terminal's cursor on column 64,
  // its look already sent, and the pen in the input's colour.
  rig.Draw();
  rig.video.Set(kInputRow, c.column, c.code, c.attribute);
  rig.cursor_column = c.cursor_column;
  EXPECT_EQ(rig.Draw(), c.bytes);
  EXPECT_EQ(rig.Mismatches(false), "");
  EXPECT_EQ(rig.term.damaged_cells, 1);
  EXPECT_EQ(rig.term.Cursor().row, kInputRow);
  EXPECT_EQ(rig.term.Cursor().col, c.cursor_column);
}

// ---------------------------------------------------------------------------
// Too small a terminal

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

struct SmallSize {
  int rows, columns;
};

std::string Name(const SmallSize& s) { return "Rows" + NamePart(s.rows) + "Columns" + NamePart(s.columns); }
void PrintTo(const SmallSize& s, std::ostream* out) { *out << Name(s); }

class RendererNoticeTest : public ::testing::TestWithParam<SmallSize> {};

// Sizes that fail in rows, in columns or in both. 24 by 79 misses by a single column, 5 columns
// are narrower than several of the words, and 1 by 200 has room for the whole notice on its only
// row.
INSTANTIATE_TEST_SUITE_P(Sizes, RendererNoticeTest,
                         ::testing::Values(SmallSize{23, 80}, SmallSize{24, 79}, SmallSize{10, 40}, SmallSize{12, 20},
                                           SmallSize{20, 9}, SmallSize{20, 5}, SmallSize{1, 200}),
                         CaseName<SmallSize>);

TEST_P(RendererNoticeTest, ShowsTheNoticeOnAClearedScreen) {
  const auto [rows, columns] = GetParam();
  Rig rig(false, rows, columns);
  rig.video.FillSweep();
  rig.cursor_shape = CursorShape::Block;
  rig.Draw();
  std::vector<std::string> lines;
  for (int row = 0; row < rows; ++row) lines.push_back(rig.term.RowText(row, columns));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string joined, spaced;
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.empty()) << "no empty line inside the notice";
    EXPECT_NE(line.front(), ' ');
    joined += line;
    spaced += (spaced.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(WithoutBlanks(joined), WithoutBlanks(kNotice));
  // 8 is the length of the longest words. At 5 columns they are cut, and joining the lines with
  // spaces would put a space inside a word, so only the letters are compared there.
  if (columns >= 8) {
    EXPECT_EQ(spaced, kNotice) << "words are broken only when wider than a line";
  }
  EXPECT_FALSE(rig.term.cursor_visible);
  EXPECT_EQ(rig.term.scrolled_lines, 0);
  EXPECT_FALSE(rig.renderer.HasBlinkingCells());
  // The video goes on changing behind the notice, here even with a blinking cell. None of it may
  // reach the terminal while the terminal is too small.
  rig.video.Set(0, 0, 'N', 0x87);
  EXPECT_EQ(rig.Draw(), "") << "the notice is sent once";
}

TEST(RendererNoticeSizeTest, TheNoticeFitsOnOneRowWhenTheWidthAllows) {
  Rig rig(true, 23, 80);
  rig.Draw();
  EXPECT_EQ(rig.term.RowText(0, 80), kNotice);
  EXPECT_EQ(rig.term.RowText(1, 80), "");
}

TEST(RendererNoticeSizeTest, GrowingBringsTheScreenBack) {
  for (const bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "ansi");
    Rig rig(truecolor, 20, 70);
    rig.video.FillSweep();
    rig.cursor_shape = CursorShape::Underline;
    rig.cursor_row = 2;
    rig.cursor_column = 3;
    rig.Draw();
    ASSERT_FALSE(rig.term.cursor_visible);
    // 24 rows are enough to show the screen, without its last row. The later step to 25 then has
    // to add that row.
    rig.Resize(24, 80);
    rig.Draw();
    EXPECT_EQ(rig.Mismatches(truecolor), "");
    EXPECT_TRUE(rig.term.cursor_visible);
    EXPECT_EQ(rig.term.Cursor().row, 2);
    EXPECT_EQ(rig.term.Cursor().col, 3);
    rig.Resize(25, 80);
    rig.Draw();
    EXPECT_EQ(rig.Mismatches(truecolor), "");
  }
}

TEST(RendererNoticeSizeTest, ShrinkingReplacesTheScreenWithTheNotice) {
  Rig rig(false, 25, 80);
  rig.video.FillSweep();
  rig.Draw();
  rig.Resize(24, 79);
  rig.Draw();
  // The second row is read as well, so the test does not depend on where the notice is wrapped at
  // this width.
  EXPECT_EQ(WithoutBlanks(rig.term.RowText(0, 79) + rig.term.RowText(1, 79)), WithoutBlanks(kNotice));
  for (int row = 2; row < 24; ++row) EXPECT_EQ(rig.term.RowText(row, 79), "") << "row " << row;
  // The sweep had blinking cells on the screen before. With the notice shown they must no longer
  // be reported, or blink phases would go on mattering for nothing.
  EXPECT_FALSE(rig.renderer.HasBlinkingCells());
}

// ---------------------------------------------------------------------------
// Handing the terminal back

TEST(RendererLeaveTest, RestoresTheTerminal) {
  Rig rig(true, 25, 80);
  rig.video.Fill('L', 0x4E);
  rig.cursor_shape = CursorShape::Underline;
  rig.Draw();
  // Hiding the cursor leaves the underline shape set in the terminal, as the assertion below
  // confirms. Leave thus has to restore the shape as well as the visibility, even though the last
  // frame showed no cursor.
  rig.cursor_shape = CursorShape::Hidden;
  rig.Draw();
  ASSERT_EQ(rig.term.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  rig.term.Feed(rig.renderer.Leave(23, 7));
  EXPECT_TRUE(rig.term.cursor_visible);
  EXPECT_EQ(rig.term.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_TRUE(rig.term.cursor_blink);
  EXPECT_EQ(rig.term.Cursor().row, 23);
  EXPECT_EQ(rig.term.Cursor().col, 7);
  rig.term.Feed("z");
  const VTermScreenCell cell = rig.term.Cell(23, 7);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  // The A goes to the last column of the first row. With autowrap on, the B wraps to the start of
  // the second; with it off, it would overwrite the A.
  rig.term.Feed("\x1b[1;80HAB");
  EXPECT_EQ(rig.term.Glyph(1, 0), U'B') << "autowrap is back on";
}

TEST(RendererLeaveTest, NextFrameRepaintsEverything) {
  Rig rig(false, 25, 80);
  rig.video.FillSweep();
  rig.Draw();
  rig.term.Feed(rig.renderer.Leave(0, 0));
  // Stands for what a shell does with the terminal in the meantime. The video is unchanged, so
  // just a full repaint can bring its cells back.
  rig.term.Feed("\x1b[2Jshell prompt$ ");
  rig.Draw();
  EXPECT_EQ(rig.Mismatches(false), "");
}

// ---------------------------------------------------------------------------
// Runs of blanks, erased rather than written

struct BlankRun {
  const char* name;
  std::function<void(Rig&)> paint;
};

// Each entry paints over whatever the rig holds. One test gives every entry a fresh rig, the other
// runs them in this order on the same one, so an entry must not count on a particular background.
const std::vector<BlankRun>& BlankRuns() {
  static const std::vector<BlankRun> runs = {
      {"to the end of a row",
       [](Rig& r) {
         for (int c = 30; c < kScreenColumns; ++c) r.video.Set(4, c, ' ', 0x1E);
       }},
      {"inside a row, text after it",
       [](Rig& r) {
         for (int c = 10; c < 50; ++c) r.video.Set(6, c, ' ', 0x2F);
         r.video.Set(6, 50, 'Z', 0x2F);
       }},
      {"hidden blinking cells",
       [](Rig& r) {
         // 0xC7 is blink, background 4 and foreground 7. In the hidden phase these letters are
         // blanks on colour 4 and can be erased; in the visible phase they are written as letters.
         for (int c = 0; c < 40; ++c) r.video.Set(8, c, 'X', 0xC7);
       }},
      {"two colours side by side",
       [](Rig& r) {
         for (int c = 0; c < kScreenColumns; ++c) r.video.Set(10, c, ' ', c < 40 ? 0x10 : 0x40);
       }},
      {"colours that differ only in the foreground",
       [](Rig& r) {
         // 0x31 and 0x3E share background 3 and differ in the foreground, 1 against 14, which a
         // blank does not show.
         for (int c = 0; c < kScreenColumns; ++c) r.video.Set(12, c, ' ', c < 40 ? 0x31 : 0x3E);
       }},
      {"every row", [](Rig& r) { r.video.Fill(' ', 0x17); }},
      {"full blocks and blanks in their colour",
       [](Rig& r) {
         // The blanks have background 4 (0x44) and the blocks foreground 4 (0x14). So the whole
         // row looks like one bar in colour 4, though neither the codes nor the attributes are the
         // same along it.
         for (int c = 0; c < kScreenColumns; ++c) r.video.Set(14, c, c % 3 == 0 ? ' ' : 0xDB, c % 3 == 0 ? 0x44 : 0x14);
       }},
  };
  return runs;
}

// Through libvterm: the erased cells show blanks in the run's background
// and nothing else changes, on a terminal of 80 columns (EL may end a row)
// and on a wider one, whose cells beyond the 80th stay as they were.
TEST(RendererEraseTest, BlankRunsShowTheirColoursAndTouchNothingElse) {
  for (const bool truecolor : {false, true}) {
    for (const int columns : {80, 100}) {
      for (const BlankRun& run : BlankRuns()) {
        SCOPED_TRACE(std::string(run.name) + (truecolor ? ", truecolor, " : ", ansi, ") + std::to_string(columns));
        Rig rig(truecolor, 25, columns);
        rig.video.FillSweep();
        // Set before the first frame, so that the cells painted later differ by their contents and
        // not by a change of phase.
        rig.blink_visible = false;
        rig.Draw();
        const Video before = rig.video;
        run.paint(rig);
        const int changed = ChangedCells(before, rig.video, 25);
        const std::string bytes = rig.Draw();
        EXPECT_EQ(rig.Mismatches(truecolor), "");
        EXPECT_EQ(rig.term.damaged_cells, changed);
        const auto log = Parse(bytes);
        EXPECT_GT(Count(log, 'X') + Count(log, 'K'), 0) << "the blanks were written out";
        // EL erases to the terminal's own edge, not to column 80. On a wider terminal it would
        // colour the margin, so ECH with a count has to do the work there.
        if (columns > kScreenColumns) {
          EXPECT_EQ(Count(log, 'K'), 0);
        }
        // Shorter than one byte a cell, but for the long 24-bit colours.
        if (!truecolor) {
          EXPECT_LT(bytes.size(), static_cast<std::size_t>(changed));
        }
      }
    }
  }
}

// A few blanks cost less as blanks than as an erase and a move past them.
TEST(RendererEraseTest, ShortRunsAreWrittenOut) {
  Rig rig(false, 25, 80);
  rig.video.FillSweep();
  rig.Draw();
  for (int c = 20; c < 23; ++c) rig.video.Set(2, c, ' ', 0x07);
  rig.video.Set(2, 23, 'q', 0x07);
  const std::string bytes = rig.Draw();
  // Erasing would take "\x1b[3X" and then "\x1b[3C" to get past the blanks, 8 bytes against 3. The
  // search includes the q to show that it follows directly, without a move.
  EXPECT_NE(bytes.find("   q"), std::string::npos) << bytes;
  EXPECT_EQ(rig.Mismatches(false), "");
}

// ---------------------------------------------------------------------------
// Full blocks, sent as blanks on their colour where the terminal shows it

constexpr TerminalTraits kNoBrightBackgrounds{.erase_keeps_colour = true, .bright_backgrounds = false};
// Differs from the traits above in truecolor alone: there a bright colour can be a background on
// the one and not on the other.
constexpr TerminalTraits kLinuxConsole{.erase_keeps_colour = true,
                                       .bright_backgrounds = false,
                                       .bright_rgb_backgrounds = false};

struct BlockCase {
  const char* name;
  bool truecolor;
  TerminalTraits traits;
  uint8_t attribute;
  bool as_blank;
};
std::string Name(const BlockCase& c) { return c.name; }
void PrintTo(const BlockCase& c, std::ostream* out) { *out << Name(c); }

// The low four bits of the attribute are the block's colour, and 8 and above are bright: 0x74 is a
// block in colour 4, 0x1E one in colour 14. As a blank, that colour has to become the background,
// which is where the terminal's traits come in. Blinking blocks stay glyphs whatever their colour.
constexpr BlockCase kBlockCases[] = {
    {"DarkInAnsi", false, kNoBrightBackgrounds, 0x74, true},
    {"DarkOnItsOwnBackground", false, kNoBrightBackgrounds, 0x11, true},
    {"BrightWithBrightBackgrounds", false, {}, 0x1E, true},
    {"BrightWithoutBrightBackgrounds", false, kNoBrightBackgrounds, 0x1E, false},
    {"BrightInTruecolor", true, kNoBrightBackgrounds, 0x0C, true},
    {"DarkOnTheLinuxConsole", false, kLinuxConsole, 0x02, true},
    {"BrightOnTheLinuxConsole", false, kLinuxConsole, 0x0A, false},
    {"BrightInTruecolorOnTheLinuxConsole", true, kLinuxConsole, 0x0A, false},
    {"BlinkingDark", false, {}, 0x84, false},
    {"BlinkingBright", true, {}, 0x8F, false},
};

class RendererBlockTest : public ::testing::TestWithParam<BlockCase> {};
INSTANTIATE_TEST_SUITE_P(Blocks, RendererBlockTest, ::testing::ValuesIn(kBlockCases), CaseName<BlockCase>);

// The block looks the same either way: the cell checks take a blank on the
// block's colour for the block. Copied text then holds no U+2588.
TEST_P(RendererBlockTest, GoesAsABlankWhereTheTerminalShowsTheColour) {
  const BlockCase& c = GetParam();
  Rig rig(c.truecolor, 25, 80, c.traits);
  rig.video.Fill(' ', 0x07);
  rig.video.Set(3, 10, 0xDB, c.attribute);
  const std::string bytes = rig.Draw();
  EXPECT_EQ(rig.Mismatches(c.truecolor), "");
  // Both sides are truth values, so one line checks both outcomes: the glyph is there exactly when
  // the block was not to go as a blank. The next line asks the same of the bytes.
  EXPECT_EQ(rig.term.Glyph(3, 10) == U'\u2588', !c.as_blank);
  EXPECT_EQ(bytes.find("\u2588") == std::string::npos, c.as_blank) << bytes;
  if (c.as_blank) {
    const int block_colour = c.attribute & 15;
    EXPECT_TRUE(ColorIs(rig.term.Cell(3, 10).bg, block_colour, c.truecolor));
    EXPECT_TRUE(ColorIs(rig.term.Cell(3, 10).fg, block_colour, c.truecolor)) << "a cursor there shows the block";
  }
}

// A screen of blocks in the colours the header and the result fields use:
// one erase a run, and no glyph at all.
TEST(RendererBlockRunTest, RunsOfBlocksAreErasedAsBlanksAre) {
  Rig rig(false, 25, 80);
  rig.video.Fill(0xDB, 0x13);
  // Splits row 12 into three runs, colour 3, then 12, then 3 again, so an erase has to stop and
  // start again inside a row.
  for (int c = 20; c < 60; ++c) rig.video.Set(12, c, 0xDB, 0x1C);
  const std::string bytes = rig.Draw();
  EXPECT_EQ(rig.Mismatches(false), "");
  EXPECT_EQ(bytes.find("\u2588"), std::string::npos);
  // 2000 blocks in under 400 bytes is about 16 bytes a row, room for a move and an erase but not
  // for 80 blanks.
  EXPECT_LT(bytes.size(), 400u) << "each row erased, not written";
}

// ---------------------------------------------------------------------------
// A terminal whose erasing does not keep the colour

bool Erases(std::string_view bytes) {
  const auto log = Parse(bytes);
  return Count(log, 'X') + Count(log, 'K') > 0;
}

// Every cell is written: the frames, the repaint's clear left out, drawn
// over a screen of rubbish in a colour of its own, leave none of it. So no
// cell shows what a terminal without bce erases to.
TEST(RendererNoEraseTest, EveryCellIsWrittenOverWhatWasThere) {
  constexpr TerminalTraits kNoBce{.erase_keeps_colour = false};
  for (const bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "ansi");
    Rig rig(truecolor, 25, 80, kNoBce);
    rig.term.Feed("\x1b[35;45m");
    // 2000 characters fill 25 rows of 80 exactly. Autowrap is still on, since the renderer has
    // sent nothing yet, so they run on from row to row, and the last one does not scroll the
    // screen.
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) rig.term.Feed("#");
    rig.video.Fill(' ', 0x17);
    for (int c = 0; c < 50; ++c) rig.video.Set(4, c, 0xDB, 0x1E);
    // Calls Frame directly instead of Draw, because Draw would feed the clear to the terminal
    // before it could be cut out. The change notes then have to be forgotten by hand, as Draw
    // does.
    std::string frame = rig.renderer.Frame(rig.Input());
    rig.video.ForgetChanges();
    const std::string clear = "\x1b[2J";
    ASSERT_NE(frame.find(clear), std::string::npos);
    // With the clear gone, any cell the frame skipped still shows a magenta #. Colour 5 is used
    // nowhere in this picture, so neither the glyph nor the background could pass for a drawn
    // cell.
    frame.erase(frame.find(clear), clear.size());
    rig.term.Feed(frame);
    EXPECT_FALSE(Erases(frame));
    EXPECT_EQ(rig.Mismatches(truecolor), "");
    for (const BlankRun& run : BlankRuns()) {
      SCOPED_TRACE(run.name);
      // The runs pile up on one terminal here, and the blink phase stays visible, so the blinking
      // letters among them are drawn as letters.
      run.paint(rig);
      const std::string bytes = rig.Draw();
      EXPECT_FALSE(Erases(bytes));
      EXPECT_EQ(rig.Mismatches(truecolor), "");
    }
  }
}

}  // namespace
}  // namespace tavo
