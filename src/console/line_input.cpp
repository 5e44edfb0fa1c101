#include "console/line_input.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "console/keyboard.h"
#include "console/lifecycle.h"
#include "console/messages.h"
#include "console/number_parse.h"
#include "console/platform.h"
#include "console/runtime_error.h"
#include "console/text_screen.h"

namespace tavo {
namespace {

constexpr std::size_t kMaxLineLength = 255;
constexpr std::size_t kMaxGroupKeys = 16;  // typed-ahead characters entered in one go
constexpr std::size_t kTabColumns = 8;
constexpr int kWindowCells = kWindowRows * kScreenColumns;
constexpr char kBlank = ' ';

// Ten labels of eight columns: no key has a text, so each is its number alone.
constexpr std::string_view kKeyLabels =
    "1       2       3       4       5       6       7       8       9       10      ";
static_assert(kKeyLabels.size() == kScreenColumns);

// What a key does to the line.
enum class Edit : uint8_t {
  Ignore,
  Refuse,
  Character,
  Enter,
  LineFeed,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Clear,
  Insert,
  Tab,
  Labels,
  Interrupt,
};
constexpr std::size_t kEditCount = static_cast<std::size_t>(Edit::Interrupt) + 1;  // Interrupt stands last

// Keys with a character code below 32, by that code.
constexpr auto kControlEdits = std::to_array<Edit>({
    Edit::Ignore,       // 00 never looked up: code 0 is an extended key
    Edit::Character,    // 01 Ctrl+A
    Edit::WordLeft,     // 02 Ctrl+B
    Edit::Interrupt,    // 03 Ctrl+C
    Edit::Character,    // 04 Ctrl+D
    Edit::DeleteToEnd,  // 05 Ctrl+E
    Edit::WordRight,    // 06 Ctrl+F
    Edit::Refuse,       // 07 Ctrl+G
    Edit::Backspace,    // 08 Backspace, Ctrl+H
    Edit::Tab,          // 09 Tab, Ctrl+I
    Edit::LineFeed,     // 0A Ctrl+J, Ctrl+Enter
    Edit::Home,         // 0B Ctrl+K
    Edit::Refuse,       // 0C Ctrl+L
    Edit::Enter,        // 0D Enter, Ctrl+M
    Edit::End,          // 0E Ctrl+N
    Edit::Character,    // 0F Ctrl+O
    Edit::Character,    // 10 Ctrl+P
    Edit::Character,    // 11 Ctrl+Q
    Edit::Insert,       // 12 Ctrl+R
    Edit::Character,    // 13 Ctrl+S
    Edit::Labels,       // 14 Ctrl+T
    Edit::Clear,        // 15 Ctrl+U
    Edit::Character,    // 16 Ctrl+V
    Edit::Character,    // 17 Ctrl+W
    Edit::Character,    // 18 Ctrl+X
    Edit::Character,    // 19 Ctrl+Y
    Edit::Character,    // 1A Ctrl+Z
    Edit::Clear,        // 1B Esc
    Edit::Right,        // 1C Ctrl+Backslash
    Edit::Left,         // 1D Ctrl+]
    Edit::Refuse,       // 1E Ctrl+^, the Up of the control keys
    Edit::Refuse,       // 1F Ctrl+_, the Down of the control keys
});
static_assert(kControlEdits.size() == 32, "one row for each control code");

// Extended keys (character code 0), by inclusive ranges of scan codes.
struct ScanEdit {
  uint8_t first, last;
  Edit edit;
};
constexpr std::array kScanEdits = {
    ScanEdit{0x00, 0x00, Edit::Interrupt},    // Ctrl+Break
    ScanEdit{0x03, 0x03, Edit::Refuse},       // Ctrl+2
    ScanEdit{0x0F, 0x19, Edit::Refuse},       // Shift+Tab, Alt+Q .. Alt+P
    ScanEdit{0x1E, 0x26, Edit::Refuse},       // Alt+A .. Alt+L
    ScanEdit{0x2C, 0x32, Edit::Refuse},       // Alt+Z .. Alt+M
    ScanEdit{0x3B, 0x44, Edit::Ignore},       // F1 .. F10
    ScanEdit{0x47, 0x47, Edit::Home},         // Home
    ScanEdit{0x48, 0x49, Edit::Refuse},       // Up, PgUp
    ScanEdit{0x4B, 0x4B, Edit::Left},         // Left
    ScanEdit{0x4D, 0x4D, Edit::Right},        // Right
    ScanEdit{0x4F, 0x4F, Edit::End},          // End
    ScanEdit{0x50, 0x51, Edit::Refuse},       // Down, PgDn
    ScanEdit{0x52, 0x52, Edit::Insert},       // Ins
    ScanEdit{0x53, 0x53, Edit::Delete},       // Del
    ScanEdit{0x54, 0x71, Edit::Refuse},       // Shift/Ctrl/Alt+F1 .. F10
    ScanEdit{0x73, 0x73, Edit::WordLeft},     // Ctrl+Left
    ScanEdit{0x74, 0x74, Edit::WordRight},    // Ctrl+Right
    ScanEdit{0x75, 0x75, Edit::DeleteToEnd},  // Ctrl+End
    ScanEdit{0x76, 0x77, Edit::Refuse},       // Ctrl+PgDn, Ctrl+Home
    ScanEdit{0x78, 0x84, Edit::Refuse},       // Alt+1 .. Alt+0, Alt+-, Alt+=, Ctrl+PgUp
    ScanEdit{0x85, 0x86, Edit::Ignore},       // F11, F12
    ScanEdit{0x87, 0x8C, Edit::Refuse},       // Shift/Ctrl/Alt+F11, F12
};

// Unlike PollKey, the editor takes a grey key mark without a scan code (typed
// with Alt on the numeric keypad) as the character it is.
bool IsExtended(Key key) { return key.character == 0 || (IsGreyKeyMark(key.character) && key.scan != 0); }

// What a key does; scan codes no row names are ignored.
Edit EditOf(Key key) {
  if (!IsExtended(key)) {
    return key.character < kControlEdits.size() ? kControlEdits[key.character] : Edit::Character;
  }
  for (const ScanEdit& row : kScanEdits) {
    if (key.scan >= row.first && key.scan <= row.last) return row.edit;
  }
  return Edit::Ignore;
}

// Words for Ctrl+Left and Ctrl+Right: ASCII letters and digits only, so
// accented letters separate words.
bool IsWordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One line being edited: its text, cursor and insert mode, and where it stands on screen.
class LineEditor {
 public:
  LineEditor(TextScreen& screen, Keyboard& keyboard, Lifecycle& lifecycle, bool& labels_shown, bool shown_on_screen)
      : screen_(screen),
        keyboard_(keyboard),
        lifecycle_(lifecycle),
        labels_shown_(labels_shown),
        live_(shown_on_screen),
        start_row_(screen.row()),
        start_column_(screen.column_counter()) {}

  // Handles keys until Enter, then writes the finished line once more.
  EditedLine Run();

 private:
  struct Action {
    void (LineEditor::*run)();
    bool ends_insert;  // insert mode goes off before the action
  };
  static const Action kActions[];

  Key AwaitKey();
  void Handle(Key key);
  EditedLine Finish();

  void Nothing() {}
  void Refuse();
  void EnterCharacters();
  void EndEditing() { done_ = true; }
  void Backspace();
  void DeleteUnder();
  void Left();
  void Right();
  void Home() { cursor_ = 0; }
  void End() { cursor_ = line_.size(); }
  void WordLeft();
  void WordRight();
  void DeleteToEnd();
  void Clear();
  void ToggleInsert() { insert_ = !insert_; }
  void Tab();
  void ToggleLabels();
  void Interrupt();

  void Put(std::string_view text);
  void Erase(std::size_t at);
  void Show(std::size_t from);
  void GoTo(std::size_t index);
  int CellOf(std::size_t index) const;

  TextScreen& screen_;
  Keyboard& keyboard_;
  Lifecycle& lifecycle_;
  bool& labels_shown_;
  const bool live_;  // false when stdout is redirected: the screen is not written then
  int start_row_;    // moves up with every scroll the line causes
  int start_column_;
  std::string line_;
  std::size_t cursor_ = 0;
  std::size_t shown_ = 0;  // characters of the line as the screen shows it
  bool insert_ = false;
  bool done_ = false;
  Key key_;
};

// Indexed by Edit.
constexpr LineEditor::Action LineEditor::kActions[] = {
    {&LineEditor::Nothing, false},          // Ignore
    {&LineEditor::Refuse, false},           // Refuse
    {&LineEditor::EnterCharacters, false},  // Character
    {&LineEditor::EndEditing, true},        // Enter
    {&LineEditor::Nothing, true},           // LineFeed
    {&LineEditor::Backspace, false},        // Backspace
    {&LineEditor::DeleteUnder, false},      // Delete
    {&LineEditor::Left, true},              // Left
    {&LineEditor::Right, true},             // Right
    {&LineEditor::Home, true},              // Home
    {&LineEditor::End, true},               // End
    {&LineEditor::WordLeft, true},          // WordLeft
    {&LineEditor::WordRight, true},         // WordRight
    {&LineEditor::DeleteToEnd, true},       // DeleteToEnd
    {&LineEditor::Clear, true},             // Clear
    {&LineEditor::ToggleInsert, false},     // Insert
    {&LineEditor::Tab, false},              // Tab
    {&LineEditor::ToggleLabels, false},     // Labels
    {&LineEditor::Interrupt, true},         // Interrupt
};

EditedLine LineEditor::Run() {
  while (!done_) Handle(AwaitKey());
  return Finish();
}

Key LineEditor::AwaitKey() {
  for (;;) {
    if (live_) GoTo(cursor_);
    screen_.ShowCursor(insert_ ? CursorShape::Block : CursorShape::Underline);
    const std::optional<Key> key = keyboard_.WaitKey();
    screen_.ShowCursor(CursorShape::Hidden);
    if (!key) RaiseError(Error::kInputPastEnd);
    // A zero byte in redirected input is no key: only the keyboard has Ctrl+Break.
    if (key->character != 0 || !keyboard_.stdin_redirected()) return *key;
  }
}

void LineEditor::Handle(Key key) {
  static_assert(std::size(kActions) == kEditCount);
  key_ = key;
  const Action& action = kActions[static_cast<std::size_t>(EditOf(key))];
  if (action.ends_insert) insert_ = false;
  (this->*action.run)();
}

EditedLine LineEditor::Finish() {
  EditedLine result{line_, 0, 0};
  if (live_ && cursor_ < line_.size()) GoTo(cursor_);
  const int enter_row = screen_.row(), enter_column = screen_.column_counter();
  // Written once more, through the echo, so that the printer gets the finished line.
  screen_.SetPosition(start_row_, start_column_);
  screen_.WriteText(line_);
  result.enter_row = cursor_ < line_.size() ? enter_row : screen_.row();
  result.enter_column_counter = cursor_ < line_.size() ? enter_column : screen_.column_counter();
  return result;
}

void LineEditor::Refuse() { screen_.Beep(); }

void LineEditor::EnterCharacters() {
  std::string group(1, static_cast<char>(key_.character));
  while (group.size() < kMaxGroupKeys) {
    const std::optional<Key> next = keyboard_.PeekKey();
    if (!next || EditOf(*next) != Edit::Character) break;
    group.push_back(static_cast<char>(keyboard_.TakeKey().character));
  }
  Put(group);
}

void LineEditor::Backspace() {
  if (cursor_ > 0) {
    Erase(--cursor_);
  } else if (!line_.empty()) {
    Erase(0);  // at the start it takes the character under the cursor
  }
}

void LineEditor::DeleteUnder() {
  if (cursor_ < line_.size()) Erase(cursor_);
}

void LineEditor::Left() {
  if (cursor_ > 0) --cursor_;
}

void LineEditor::Right() {
  if (cursor_ < line_.size()) {
    ++cursor_;
  } else {
    Put(std::string(1, kBlank));
  }
}

void LineEditor::WordLeft() {
  while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
  while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
}

void LineEditor::WordRight() {
  while (cursor_ < line_.size() && IsWordCharacter(line_[cursor_])) ++cursor_;
  while (cursor_ < line_.size() && !IsWordCharacter(line_[cursor_])) ++cursor_;
}

void LineEditor::DeleteToEnd() {
  line_.resize(cursor_);
  Show(cursor_);
}

void LineEditor::Clear() {
  line_.clear();
  cursor_ = 0;
  Show(0);
}

void LineEditor::Tab() { Put(std::string(kTabColumns - cursor_ % kTabColumns, kBlank)); }

void LineEditor::ToggleLabels() {
  labels_shown_ = !labels_shown_;
  if (labels_shown_) {
    screen_.WriteBottomRow(kKeyLabels);
  } else {
    screen_.BlankBottomRow();
  }
}

void LineEditor::Interrupt() {
  if (live_) GoTo(line_.size());
  lifecycle_.InterruptProgram();
}

// Enters text at the cursor as the mode says; a text that would make the
// line too long is refused whole, with one beep.
void LineEditor::Put(std::string_view text) {
  const std::size_t length = insert_ ? line_.size() + text.size() : std::max(line_.size(), cursor_ + text.size());
  if (length > kMaxLineLength) {
    screen_.Beep();
    return;
  }
  if (insert_) {
    line_.insert(cursor_, text);
  } else {
    line_.replace(cursor_, text.size(), text);
  }
  Show(cursor_);
  cursor_ += text.size();
}

void LineEditor::Erase(std::size_t at) {
  line_.erase(at, 1);
  Show(at);
}

// Rewrites the line from a position on and blanks what the old line
// occupied past its new end. The line's own characters are not echoed.
void LineEditor::Show(std::size_t from) {
  if (!live_) return;
  const std::size_t end = std::max(line_.size(), shown_);
  for (std::size_t i = from; i < end; ++i) {
    GoTo(i);
    screen_.PutCharacterQuiet(static_cast<uint8_t>(i < line_.size() ? line_[i] : kBlank));
  }
  shown_ = line_.size();
}

// Puts the screen cursor on the cell of a line position; a cell below row 24
// scrolls the window up first, as writing there would.
void LineEditor::GoTo(std::size_t index) {
  while (CellOf(index) >= kWindowCells) {
    screen_.SetPosition(kWindowRows, 1);
    screen_.NewLineQuiet();
    --start_row_;
  }
  const int cell = CellOf(index);
  screen_.SetPosition(cell / kScreenColumns + 1, cell % kScreenColumns + 1);
}

// The cell of a line position counted from row 1, column 1; a start at
// column counter 81 lands on the next row.
int LineEditor::CellOf(std::size_t index) const {
  return (start_row_ - 1) * kScreenColumns + (start_column_ - 1) + static_cast<int>(index);
}

}  // namespace

float LineInput::InputNumber(std::string_view prompt, InputOptions options) {
  for (;;) {
    WritePrompt(prompt, options);
    const EditedLine edited = EditLine();
    if (options.stay_on_line) {
      screen_.SetPosition(edited.enter_row, edited.enter_column_counter);
    } else {
      screen_.NewLine();
    }
    const Conversion conversion = ConvertNumber(edited.text);
    if (conversion.outcome == Conversion::Outcome::Value) return conversion.value;
    AnswerRefusal(conversion);
  }
}

EditedLine LineInput::EditLine() {
  LineEditor editor(screen_, keyboard_, lifecycle_, labels_shown_, !platform_.StdoutRedirected());
  return editor.Run();
}

void LineInput::WritePrompt(std::string_view prompt, InputOptions options) {
  screen_.WriteText(prompt);
  if (!options.no_question_mark) screen_.WriteText("? ");
}

// A refused line: its message, if any, then the notice, each on a line of its own.
void LineInput::AnswerRefusal(const Conversion& conversion) {
  screen_.NewLine();
  if (conversion.outcome == Conversion::Outcome::Error) {
    screen_.WriteText(ErrorText(conversion.error));
    screen_.NewLine();
  }
  screen_.WriteText(MessageText(kRestartNotice));
  screen_.NewLine();
}

}  // namespace tavo
