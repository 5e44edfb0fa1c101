// The numeric line input on the simulated machine: key scripts, the cells
// they leave, the value, and the refusals.
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "pc/cp437.h"
#include "platform/sim/sim_platform.h"

namespace tavo {
namespace {

// Extended keys: character 0 and the scan code.
constexpr Key kLeft{0, 0x4B};
constexpr Key kRight{0, 0x4D};
constexpr Key kHome{0, 0x47};
constexpr Key kEnd{0, 0x4F};
constexpr Key kUp{0, 0x48};
constexpr Key kDown{0, 0x50};
constexpr Key kPgUp{0, 0x49};
constexpr Key kIns{0, 0x52};
constexpr Key kDel{0, 0x53};
constexpr Key kCtrlLeft{0, 0x73};
constexpr Key kCtrlRight{0, 0x74};
constexpr Key kCtrlEnd{0, 0x75};
constexpr Key kCtrlHome{0, 0x77};
constexpr Key kF1{0, 0x3B};
constexpr Key kF12{0, 0x86};
constexpr Key kShiftTab{0, 0x0F};
constexpr Key kAltA{0, 0x1E};
constexpr Key kAlt1{0, 0x78};
constexpr Key kShiftF1{0, 0x54};
// The same scan code as kLeft with E0h in place of the zero character; both must move the cursor.
constexpr Key kGreyLeft{0xE0, 0x4B};
constexpr Key kEnter{13, 0x1C};
constexpr Key kBackspace{8, 0x0E};
constexpr Key kTab{9, 0x0F};
constexpr Key kEsc{27, 0x01};
// Character 10 is also the code of Ctrl+J. The scan code tells the two keys apart, and the editor
// ignores both.
constexpr Key kCtrlEnter{10, 0x1C};
// Codes 1Ch to 1Eh follow the 26 Ctrl letters. The first two act as Right and Left, while the
// third is refused with a beep.
constexpr Key kCtrlBackslash{0x1C, 0x2B};
constexpr Key kCtrlBracket{0x1D, 0x1B};
constexpr Key kCtrlCaret{0x1E, 0x07};

// The PC scan code of a letter key.
uint8_t LetterScan(char letter) {
  // The letters of a keyboard row have consecutive scan codes, so a code is the row's first plus
  // the position in it: 'd' is the third letter of the second row, 0x1E + 2 = 0x20.
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
  // Setting bit 20h turns a capital into its small letter and leaves digits as they are, since
  // they already have that bit.
  const char lower = static_cast<char>(letter | 0x20);
  for (int row = 0; row < 3; ++row) {
    if (const auto at = kRows[row].find(lower); at != std::string_view::npos) {
      return static_cast<uint8_t>(kFirst[row] + at);
    }
  }
  // Digits, blanks and punctuation get scan code 0. They are recognised by their character, so the
  // scripts do not need the real code.
  return 0;
}

// Ctrl with a letter: the code 1-26 and the letter's scan code.
Key Ctrl(char letter) { return Key{static_cast<uint8_t>((letter | 0x20) - 'a' + 1), LetterScan(letter)}; }

// One piece of a key script: typed text (code page 437) or a single key,
// each written as it is in a script's list, so the constructors are implicit.
struct Part {
  Part(const char* typed) : text(typed) {}         // NOLINT(google-explicit-constructor)
  // Keeps a view of the caller's string and no copy. A temporary such as std::string(256, '7')
  // lives until the end of the full expression that calls Script, and Script has copied its
  // characters into keys by then.
  Part(const std::string& typed) : text(typed) {}  // NOLINT(google-explicit-constructor)
  Part(Key one) : key(one), is_key(true) {}        // NOLINT(google-explicit-constructor)
  std::string_view text;
  Key key;
  bool is_key = false;
};

std::vector<Key> Script(std::initializer_list<Part> parts) {
  std::vector<Key> keys;
  for (const Part& part : parts) {
    if (part.is_key) {
      keys.push_back(part.key);
      continue;
    }
    // The cast keeps codes above 7Fh, such as \xB0, from turning negative where char is signed.
    for (const char c : part.text) keys.push_back(Key{static_cast<uint8_t>(c), LetterScan(c)});
  }
  return keys;
}

// One simulated machine with its console and a key script.
struct Machine {
  // Starts the console and puts the cursor where the input begins.
  void Start(int row = 8, int column = 5) {
    // Start-up comes first, because it sets the cursor itself and the position given here would be
    // lost.
    con.StartUp();
    con.screen().SetPosition(row, column);
  }
  // Keys one tick apart, after those already scripted.
  void Press(const std::vector<Key>& keys) {
    // One tick for each key, so the editor sees them one at a time and never as a typed-ahead
    // group.
    for (const Key key : keys) sim.AddKey(tick++, key);
  }
  // Keys that are all waiting at once, typed ahead.
  void PressTogether(const std::vector<Key>& keys) {
    for (const Key key : keys) sim.AddKey(tick, key);
    // Moves on once for the whole group, so whatever is scripted next arrives later and forms a
    // group of its own.
    ++tick;
  }
  EditedLine Edit() {
    // Built on the console's own screen, keyboard and lifecycle, so an edit leaves its marks where
    // the tests look for them. This bypasses the prompt and the conversion to a number that Ask
    // goes through.
    LineInput input(sim, con.screen(), con.keyboard(), con.lifecycle());
    return input.EditLine();
  }
  // The first option leaves out the "? " after the prompt, the second keeps the cursor on the
  // input line after Enter. Both are on by default here.
  float Ask(std::string_view prompt, InputOptions options = {true, true}) { return con.InputNumber(prompt, options); }
  // Edits until the program waits for a key the script does not have.
  void EditToIdle() { EXPECT_THROW(Edit(), sim::Idle); }
  // A row without its trailing blanks, as UTF-8.
  std::string Row(int row) const {
    std::string text = sim.RowText(row);
    // For a blank row npos + 1 wraps to 0 and the whole text is erased.
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  // Declared before con, which refers to it. Anything a test sets on it for start-up, such as a
  // redirection, has to come before Start.
  sim::SimPlatform sim;
  Console con{sim};
  uint64_t tick = 1;
};

class LineInputTest : public ::testing::Test {
 protected:
  // For tests with a single run. Tests that go through a table build a new Machine for each case,
  // so no cells, beeps or ticks carry over.
  Machine m_;
};

// --- Editing ---------------------------------------------------------------

struct EditCase {
  const char* name;
  std::vector<Key> keys;  // Enter follows
  std::string_view line;
  // Counts refused keys. An ignored key such as F1 leaves this at 0, which is how the table tells
  // the two apart.
  int beeps;
};

TEST_F(LineInputTest, EditingKeysGiveTheLineAndItsCells) {
  // Words consist of letters and digits without accents, so the dot in "12 ab.cd" separates: one
  // Ctrl+Left stops on "c", two on "a". Tab after "ab" adds 6 blanks to reach position 8, and on a
  // stop it adds a full 8. Cursor movement ends insert mode, while Backspace, Delete and Tab keep
  // it. The literal with \x8A is split because the digit after it would otherwise be read as part
  // of the hexadecimal escape.
  const std::vector<EditCase> cases = {
      {"overwrite replaces", Script({"abc", kHome, "X"}), "Xbc", 0},
      {"insert pushes the rest right", Script({"abc", kLeft, kLeft, kIns, "X"}), "aXbc", 0},
      {"Ctrl+R is Insert", Script({"abc", kLeft, Ctrl('R'), "X"}), "abXc", 0},
      {"Insert twice is overwrite", Script({"abc", kLeft, kIns, kIns, "X"}), "abX", 0},
      {"Home ends insert", Script({"abc", kIns, kHome, "X"}), "Xbc", 0},
      {"Ctrl+K is Home", Script({"abc", Ctrl('K'), "X"}), "Xbc", 0},
      {"Left ends insert", Script({"abc", kIns, kLeft, "X"}), "abX", 0},
      {"Ctrl+] is Left", Script({"abc", kCtrlBracket, "X"}), "abX", 0},
      {"grey Left is Left", Script({"abc", kGreyLeft, "X"}), "abX", 0},
      {"Left at the start stays", Script({"a", kHome, kLeft, "X"}), "X", 0},
      {"Right inside the line", Script({"abc", kHome, kRight, "X"}), "aXc", 0},
      {"Right ends insert", Script({"abc", kHome, kIns, kRight, "X"}), "aXc", 0},
      {"Right at the end adds a blank", Script({"ab", kRight, "c"}), "ab c", 0},
      {"Ctrl+Backslash is Right", Script({"ab", kCtrlBackslash}), "ab ", 0},
      {"End", Script({"abc", kHome, kEnd, "X"}), "abcX", 0},
      {"End ends insert", Script({"abcd", kHome, kIns, "X", kEnd, kLeft, kLeft, "Y"}), "XabYd", 0},
      {"Ctrl+N is End", Script({"abc", kHome, Ctrl('N'), "X"}), "abcX", 0},
      {"Ctrl+Left to the start of its word", Script({"12 ab.cd", kCtrlLeft, "X"}), "12 ab.Xd", 0},
      {"Ctrl+Left over separators", Script({"12 ab.cd", kCtrlLeft, kCtrlLeft, "X"}), "12 Xb.cd", 0},
      {"Ctrl+Left from blanks", Script({"ab  ", kCtrlLeft, "X"}), "Xb  ", 0},
      {"Ctrl+Left without a word", Script({"  ", kCtrlLeft, "X"}), "X ", 0},
      {"Ctrl+Left ends insert", Script({"ab cd", kIns, kCtrlLeft, "X"}), "ab Xd", 0},
      {"Ctrl+B is Ctrl+Left", Script({"ab cd", Ctrl('B'), "X"}), "ab Xd", 0},
      {"accented letters separate words",
       Script({"caff\x8A"
               "1",
               kCtrlLeft, "X"}),
       "caff\x8A"
       "X",
       0},
      {"Ctrl+Right to the next word", Script({"ab cd", kHome, kCtrlRight, "X"}), "ab Xd", 0},
      {"Ctrl+Right from blanks", Script({"ab  cd", kHome, kRight, kRight, kCtrlRight, "X"}), "ab  Xd", 0},
      {"Ctrl+Right past the last word", Script({"ab cd", kHome, kCtrlRight, kCtrlRight, "X"}), "ab cdX", 0},
      {"Ctrl+F is Ctrl+Right", Script({"ab-cd", kHome, Ctrl('F'), "X"}), "ab-Xd", 0},
      {"Ctrl+End deletes to the end", Script({"abcdef", kHome, kRight, kRight, kCtrlEnd}), "ab", 0},
      {"Ctrl+E is Ctrl+End", Script({"abcdef", kLeft, kLeft, Ctrl('E')}), "abcd", 0},
      {"Ctrl+End ends insert", Script({"abcd", kLeft, kLeft, kIns, kCtrlEnd, kLeft, "X"}), "aX", 0},
      {"Esc deletes the line", Script({"abc", kEsc, "d"}), "d", 0},
      {"Esc ends insert", Script({"abc", kIns, kEsc, "d", kHome, "e"}), "e", 0},
      {"Ctrl+U is Esc", Script({"abc", Ctrl('U')}), "", 0},
      {"Backspace deletes left", Script({"abc", kLeft, kBackspace}), "ac", 0},
      {"Backspace at the start deletes under", Script({"abc", kHome, kBackspace}), "bc", 0},
      {"Backspace on an empty line", Script({kBackspace, "a"}), "a", 0},
      {"Backspace keeps insert", Script({"abc", kLeft, kIns, kBackspace, "X"}), "aXc", 0},
      {"Ctrl+H is Backspace", Script({"abc", Ctrl('H')}), "ab", 0},
      {"Delete deletes under", Script({"abc", kHome, kDel}), "bc", 0},
      {"Delete at the end does nothing", Script({"abc", kDel}), "abc", 0},
      {"Delete keeps insert", Script({"abc", kHome, kIns, kDel, "X"}), "Xbc", 0},
      {"Tab to the next multiple of 8", Script({"ab", kTab, "x"}), "ab      x", 0},
      {"Tab on a stop gives 8 blanks", Script({"abcdefgh", Ctrl('I'), "x"}), "abcdefgh        x", 0},
      {"Tab overwrites", Script({"abcdefghij", kHome, kTab}), "        ij", 0},
      {"Tab inserts in insert mode", Script({"abc", kHome, kIns, kTab}), "        abc", 0},
      {"Ctrl letters enter their codes", Script({Ctrl('A'), Ctrl('D'), Ctrl('Z')}), "\x01\x04\x1A", 0},
      {"all entering Ctrl letters",
       Script({Ctrl('O'), Ctrl('P'), Ctrl('Q'), Ctrl('S'), Ctrl('V'), Ctrl('W'), Ctrl('X'), Ctrl('Y')}),
       "\x0F\x10\x11\x13\x16\x17\x18\x19", 0},
      {"high codes enter", Script({"\xB0\xFF"}), "\xB0\xFF", 0},
      {"ignored keys", Script({"a", kF1, kF12, Ctrl('J'), kCtrlEnter, Key{0, 0x72}, "b"}), "ab", 0},
      {"Ctrl+J ends insert", Script({"abc", kHome, kIns, Ctrl('J'), "X"}), "Xbc", 0},
      {"refused keys beep", Script({"a", kUp, kDown, kPgUp, kCtrlHome, Ctrl('G'), Ctrl('L'), kCtrlCaret}), "a", 7},
      {"refused Alt and shifted keys beep", Script({"a", kShiftTab, kAltA, kAlt1, kShiftF1, Key{0, 0x03}}), "a", 5},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.Start(8, 5);
    m.Press(c.keys);
    m.Press({kEnter});
    EXPECT_EQ(m.Edit().text, c.line);
    EXPECT_EQ(m.sim.beeps(), c.beeps);
    // Checks the row to its end and not just the line's own cells, so characters left over from a
    // longer earlier state of the line are caught.
    for (int column = 5; column <= kScreenColumns; ++column) {
      const std::size_t index = static_cast<std::size_t>(column - 5);
      // Compared as unsigned codes, since the line may hold characters above 7Fh.
      const auto expected = static_cast<uint8_t>(index < c.line.size() ? c.line[index] : ' ');
      ASSERT_EQ(m.sim.CharAt(8, column), expected) << "column " << column;
    }
  }
}

// The scripts have no Enter. Editing stops when the keys run out, which leaves the cursor exactly
// as a user would see it while the program waits.
TEST_F(LineInputTest, CursorShapeShowsTheModeWhileWaiting) {
  struct ShapeCase {
    const char* name;
    std::vector<Key> keys;
    CursorShape shape;
  };
  const std::vector<ShapeCase> cases = {
      {"overwrite", Script({"ab"}), CursorShape::Underline},
      {"insert", Script({"ab", kIns}), CursorShape::Block},
      {"Backspace keeps it", Script({"ab", kIns, kBackspace}), CursorShape::Block},
      {"Delete keeps it", Script({"ab", kHome, kIns, kDel}), CursorShape::Block},
      {"Tab keeps it", Script({"ab", kIns, kTab}), CursorShape::Block},
      {"Ctrl+T keeps it", Script({"ab", kIns, Ctrl('T')}), CursorShape::Block},
      {"a refused key keeps it", Script({"ab", kIns, kUp}), CursorShape::Block},
      {"End ends it", Script({"ab", kIns, kEnd}), CursorShape::Underline},
      {"Ctrl+Right ends it", Script({"ab", kIns, kCtrlRight}), CursorShape::Underline},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.Start();
    m.Press(c.keys);
    m.EditToIdle();
    EXPECT_EQ(m.sim.cursor_shape(), c.shape);
  }
}

TEST_F(LineInputTest, CursorWaitsAtTheEditingPosition) {
  m_.Start();
  m_.Press(Script({"abcd", kLeft}));
  m_.EditToIdle();
  EXPECT_EQ(m_.sim.cursor_row(), 7);     // 0-based: row 8
  EXPECT_EQ(m_.sim.cursor_column(), 7);  // on the "d" in column 8
}

// The eight characters took columns 5 to 12 and the remaining five take 5 to 9, so 10 to 12 have
// to be blanked. They get 14 on 1, or 0x1E, while column 13 keeps its start-up colour.
TEST_F(LineInputTest, ShorterLineBlanksTheOldCellsInTheCurrentColours) {
  m_.Start();
  m_.con.screen().SetColor(14, 1);
  m_.Press(Script({"12345678", kHome, kDel, kDel, kDel, kEnter}));
  EXPECT_EQ(m_.Edit().text, "45678");
  EXPECT_EQ(m_.Row(8), "    45678");
  for (int column = 5; column <= 12; ++column) EXPECT_EQ(m_.sim.AttributeAt(8, column), 0x1E);
  EXPECT_EQ(m_.sim.AttributeAt(8, 13), 0x07);  // never part of the line
}

// --- Length limit and typed-ahead groups ------------------------------------

TEST_F(LineInputTest, TheLineHoldsAt255CharactersAndThe256thBeeps) {
  m_.Start(1, 1);
  m_.Press(Script({std::string(256, '7')}));
  m_.Press(Script({kHome, "1", kEnter}));  // overwriting still works at the limit
  EXPECT_EQ(m_.Edit().text, "1" + std::string(254, '7'));
  EXPECT_EQ(m_.sim.beeps(), 1);
  EXPECT_EQ(m_.sim.CharAt(4, 15), '7');  // 255 = 3 rows of 80 and 15 cells
  EXPECT_EQ(m_.sim.CharAt(4, 16), ' ');
}

TEST_F(LineInputTest, RightAndTabAtTheLimitBeepAndAddNothing) {
  m_.Start(1, 1);
  // From 250 the next tab stop is 256, past the limit, so Tab is refused whole instead of filling
  // up to 255. Five more characters reach 255, where Right would have to add a blank and beeps as
  // well.
  m_.Press(Script({std::string(250, '7'), kTab, std::string(5, '7'), kRight, kEnter}));
  EXPECT_EQ(m_.Edit().text, std::string(255, '7'));
  EXPECT_EQ(m_.sim.beeps(), 2);
}

TEST_F(LineInputTest, TypedAheadGroupPastTheLimitIsRefusedWholeWithOneBeep) {
  m_.Start(1, 1);
  m_.Press(Script({std::string(250, '7')}));
  // 250 + 10 would pass 255, so none of the ten is taken, not even the five that would fit. The
  // next group brings the line to exactly 255 and is accepted.
  m_.PressTogether(Script({"1234567890"}));
  m_.PressTogether(Script({"12345"}));
  m_.Press({kEnter});
  EXPECT_EQ(m_.Edit().text, std::string(250, '7') + "12345");
  EXPECT_EQ(m_.sim.beeps(), 1);
}

// The same ten characters as in the group test, but on separate ticks: each is judged alone, so
// "12345" gets in and the other five beep once each.
TEST_F(LineInputTest, KeysOneByOnePastTheLimitBeepEach) {
  m_.Start(1, 1);
  m_.Press(Script({std::string(250, '7'), "1234567890", kEnter}));
  EXPECT_EQ(m_.Edit().text, std::string(250, '7') + "12345");
  EXPECT_EQ(m_.sim.beeps(), 5);
}

TEST_F(LineInputTest, TypedAheadEditingKeysKeepTheirOrder) {
  m_.Start();
  // Grouping must not carry characters past an editing key. "12" and Left put the cursor on "2",
  // "3" overwrites it to give "13", and Home with insert then puts "45" in front.
  m_.PressTogether(Script({"12", kLeft, "3", kHome, kIns, "45", kEnter}));
  EXPECT_EQ(m_.Edit().text, "4513");
  EXPECT_EQ(m_.Row(8), "    4513");
}

// --- Wrap and scroll --------------------------------------------------------

TEST_F(LineInputTest, LineWrapsAtColumn80AndLeftCrossesBack) {
  struct WrapCase {
    int lefts;
    int row, column;  // 0-based, as the platform cursor
  };
  const WrapCase cases[] = {
      {0, 8, 4},    // row 9, column 5: after the "9"
      {4, 8, 0},    // row 9, column 1: the "6"
      {5, 7, 79},   // row 8, column 80: the "5"
      {10, 7, 74},  // row 8, column 75: the "0"
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.lefts);
    Machine m;
    m.Start(8, 75);
    m.Press(Script({"0123456789"}));
    // Round brackets make a vector of that many copies of kLeft; braces would ask for a list of
    // elements.
    m.Press(std::vector<Key>(static_cast<std::size_t>(c.lefts), kLeft));
    m.EditToIdle();
    // Columns 75 to 80 hold six characters, and the other four go on to row 9. Index 74 of the row
    // text is column 75.
    EXPECT_EQ(m.sim.RowText(8).substr(74), "012345");
    EXPECT_EQ(m.Row(9), "6789");
    EXPECT_EQ(m.sim.cursor_row(), c.row);
    EXPECT_EQ(m.sim.cursor_column(), c.column);
  }
}

// Deleting the "2" leaves a gap on row 8 that the "6" from row 9 has to fill, so both rows must be
// rewritten.
TEST_F(LineInputTest, DeletingAcrossTheWrapShiftsBothRows) {
  m_.Start(8, 75);
  m_.Press(Script({"0123456789", kHome, kRight, kRight, kDel, kEnter}));
  EXPECT_EQ(m_.Edit().text, "013456789");
  EXPECT_EQ(m_.sim.RowText(8).substr(74), "013456");
  EXPECT_EQ(m_.Row(9), "789");
}

TEST_F(LineInputTest, LinePastRow24ScrollsAndKeepsItsStart) {
  m_.Start(10, 1);
  m_.con.screen().WriteText("marker");
  // Room for six characters remains on row 24. As typing never uses row 25, the seventh scrolls
  // the screen and the line then begins on row 23.
  m_.con.screen().SetPosition(24, 75);
  m_.Press(Script({"0123456789", kHome, kIns, "X", kEnter}));
  const EditedLine line = m_.Edit();
  EXPECT_EQ(line.text, "X0123456789");
  // The marker moves from row 10 to 9. Inserting the "X" rewrites the line over both rows and must
  // not scroll a second time.
  EXPECT_EQ(m_.Row(9), "marker");  // one scroll, no more
  EXPECT_EQ(m_.sim.RowText(23).substr(74), "X01234");
  EXPECT_EQ(m_.Row(24), "56789");
  // The position at Enter and the final screen position are separate results: the first is where
  // the user left the cursor, the second the end of the line. InputNumber can thus go back to the
  // first when it is to stay on the line.
  EXPECT_EQ(line.enter_row, 23);  // Enter came with the cursor on the "0"
  EXPECT_EQ(line.enter_column_counter, 76);
  EXPECT_EQ(m_.con.screen().row(), 24);  // after the rewritten line
  EXPECT_EQ(m_.con.screen().column_counter(), 6);
}

TEST_F(LineInputTest, CursorAfterAFullLastRowScrollsToStayOnScreen) {
  // Ten characters from column 71 end exactly in column 80. The line itself fits, but the waiting
  // cursor needs a cell after it, and this forces the scroll.
  m_.Start(24, 71);
  m_.Press(Script({"0123456789"}));
  m_.EditToIdle();
  EXPECT_EQ(m_.sim.RowText(23).substr(70), "0123456789");
  EXPECT_EQ(m_.Row(24), "");
  EXPECT_EQ(m_.sim.cursor_row(), 23);
  EXPECT_EQ(m_.sim.cursor_column(), 0);
}

// --- Function-key labels ------------------------------------------------------

TEST_F(LineInputTest, CtrlTShowsTheKeyLabelsOnRow25) {
  m_.Start();
  m_.con.screen().SetColor(0, 7);
  m_.Press(Script({"1", Ctrl('T'), "2"}));
  m_.EditToIdle();
  // Each label takes 8 columns, so "2" stands in column 9 and "10" in column 73.
  EXPECT_EQ(m_.Row(25), "1       2       3       4       5       6       7       8       9       10");
  // 0 on 7 gives 0x70. Column 80 lies beyond the last label, so the whole row is painted and not
  // just the text.
  EXPECT_EQ(m_.sim.AttributeAt(25, 80), 0x70);
  EXPECT_EQ(m_.sim.cursor_row(), 7);  // back at its place after "12"
  EXPECT_EQ(m_.sim.cursor_column(), 6);
}

// The second Ctrl+T undoes the first, and neither enters a character, so the typed line is still
// "12".
TEST_F(LineInputTest, CtrlTAgainBlanksRow25) {
  m_.Start();
  m_.Press(Script({"1", Ctrl('T'), "2", Ctrl('T'), kEnter}));
  EXPECT_EQ(m_.Edit().text, "12");
  EXPECT_EQ(m_.Row(25), "");
}

// --- The call ----------------------------------------------------------------

TEST_F(LineInputTest, ValueOfATypedNumber) {
  m_.Start();
  m_.Press(Script({"1", " ", "5", kEnter}));
  // The blank inside "1 5" does not end the number, so the value is 15 and not 1.
  EXPECT_EQ(m_.Ask("Potenza: "), 15.0f);
  EXPECT_EQ(m_.Row(8), "    Potenza: 1 5");
  EXPECT_EQ(m_.con.screen().row(), 8);  // stays on the line
  EXPECT_EQ(m_.con.screen().column_counter(), 17);
  EXPECT_EQ(m_.sim.cursor_shape(), CursorShape::Hidden);
}

// With both options off a "? " follows the prompt, and Enter moves on to column 1 of the next row.
TEST_F(LineInputTest, QuestionMarkAndNewLineWithoutTheOptions) {
  m_.Start();
  m_.Press(Script({"7", kEnter}));
  EXPECT_EQ(m_.Ask("Ore", {false, false}), 7.0f);
  EXPECT_EQ(m_.Row(8), "    Ore? 7");
  EXPECT_EQ(m_.con.screen().row(), 9);
  EXPECT_EQ(m_.con.screen().column_counter(), 1);
}

TEST_F(LineInputTest, StayOnLineKeepsTheCursorWhereEnterFoundIt) {
  m_.Start();
  m_.Press(Script({"123", kLeft, kLeft, kEnter}));
  EXPECT_EQ(m_.Ask("N: "), 123.0f);
  EXPECT_EQ(m_.con.screen().row(), 8);
  // The "1" stands in column 8 after the three characters of the prompt. Two steps left from
  // column 11 give 9, and Enter does not move the cursor to the end of the line.
  EXPECT_EQ(m_.con.screen().column_counter(), 9);  // on the "2"
}

// An empty line counts as the answer 0 and is not refused: no message appears on the next row.
TEST_F(LineInputTest, EmptyLineIsZero) {
  m_.Start();
  m_.Press({kEnter});
  EXPECT_EQ(m_.Ask("N: "), 0.0f);
  EXPECT_EQ(m_.Row(9), "");
}

TEST_F(LineInputTest, RefusedLinesAnswerAndAskAgainInTheSameColours) {
  struct RefusalCase {
    std::string typed;
    std::vector<std::string> rows;  // from row 9 on
  };
  // A decimal comma or a second word after a number is refused like plain text. 1E39 is beyond
  // single precision, and "12.5%" has a type mark that does not match; these two put their own
  // message before the request to start again. The prompt is then repeated from column 1, not from
  // column 5 where it first stood.
  const std::vector<RefusalCase> cases = {
      {"abc", {"Ricominciare da capo", "Valore: 7"}},
      {"1,5", {"Ricominciare da capo", "Valore: 7"}},
      {"5 x", {"Ricominciare da capo", "Valore: 7"}},
      {"1E39", {"Overflow", "Ricominciare da capo", "Valore: 7"}},
      {"12.5%", {"Mancata corrispondenza dei tipi", "Ricominciare da capo", "Valore: 7"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Machine m;
    m.Start();
    m.con.screen().SetColor(11, 0);
    m.Press(Script({c.typed, kEnter, "7", kEnter}));
    EXPECT_EQ(m.Ask("Valore: "), 7.0f);
    EXPECT_EQ(m.Row(8), "    Valore: " + c.typed);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const int row = 9 + static_cast<int>(i);
      EXPECT_EQ(m.Row(row), c.rows[i]) << "row " << row;
      EXPECT_EQ(m.sim.AttributeAt(row, 1), 0x0B) << "row " << row;
    }
    EXPECT_EQ(m.Row(9 + static_cast<int>(c.rows.size())), "");
    // The last listed row is the one with the accepted answer, so the cursor stays there: with two
    // rows it is row 10. "Valore: 7" has 9 characters, which leaves the cursor in column 10.
    EXPECT_EQ(m.con.screen().row(), 8 + static_cast<int>(c.rows.size()));
    EXPECT_EQ(m.con.screen().column_counter(), 10);
  }
}

// --- Echo to printer ------------------------------------------------------

class RecordingEcho final : public EchoTarget {
 public:
  // Collects the codes in the order they come, so the test can compare the whole echo as one
  // string.
  void EchoCharacter(uint8_t code) override { bytes.push_back(static_cast<char>(code)); }
  std::string bytes;
};

TEST_F(LineInputTest, EchoGetsPromptFinishedLineAndNewLinesOnce) {
  m_.Start();
  RecordingEcho echo;
  // Attached after start-up, so only the input call is recorded.
  m_.con.screen().SetEcho(&echo);
  m_.Press(Script({"x", kBackspace, "1", "2", kLeft, kDel, "a", kEnter, "4", kEnter}));
  EXPECT_EQ(m_.Ask("N: ", {true, false}), 4.0f);
  // Detached before echo goes out of scope; the screen keeps a plain pointer and its machine
  // outlives this local object.
  m_.con.screen().SetEcho(nullptr);
  // The "x", the "2" and the keys that removed them are missing: the line is echoed once, when
  // Enter finishes it. The refused line is followed by two carriage returns, the accepted one by a
  // single one.
  EXPECT_EQ(echo.bytes, "N: 1a\r\rRicominciare da capo\rN: 4\r");
  EXPECT_EQ(m_.Row(8), "    N: 1a");
}

// --- Interruption ---------------------------------------------------------

TEST_F(LineInputTest, CtrlCAndCtrlBreakInterruptAfterTheTypedText) {
  for (const Key interrupt : {Ctrl('C'), kCtrlBreakKey}) {
    SCOPED_TRACE(static_cast<int>(interrupt.character));
    Machine m;
    m.Start();
    // Home puts the cursor on the "1" with insert on, so the message appearing after "123" shows
    // that it goes to the end of the line and not to the cursor.
    m.Press(Script({"123", kHome, kIns, interrupt}));
    m.sim.AddKey(m.tick + 60, Key{'x', 0x2D});  // after the closing prompt's pause
    try {
      m.Ask("N: ");
      ADD_FAILURE() << "returned";
    } catch (const sim::Exited& exited) {
      EXPECT_EQ(exited.code, 130);
    }
    EXPECT_EQ(m.Row(8), "    N: 123*Interruzione*");
    EXPECT_EQ(m.Row(9), "Premere un tasto per tornare al sistema");
    // Insert mode was showing a block cursor, which has to be hidden again on this way out too.
    EXPECT_EQ(m.sim.cursor_shape(), CursorShape::Hidden);
  }
}

// --- Redirected standard input -------------------------------------------

TEST_F(LineInputTest, RedirectedInputEndingRaises62) {
  m_.sim.SetStdin("1");
  m_.Start();
  try {
    m_.Ask("N: ");
    ADD_FAILURE() << "returned";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, 62);
  }
  // The exception leaves in the middle of editing; the cursor must be hidden on that path as well.
  EXPECT_EQ(m_.sim.cursor_shape(), CursorShape::Hidden);
  EXPECT_EQ(m_.Row(8), "    N: 1");
}

TEST_F(LineInputTest, RedirectedInputBytesActAsKeys) {
  struct StdinCase {
    std::string bytes;
    float value;
  };
  // The case with the zero byte gives its length, 4, because the constructor without one would
  // stop at the zero. Its literal is split so that "\0" and the "2" after it are not read as one
  // octal escape.
  const std::vector<StdinCase> cases = {
      {"12\r", 12.0f},
      {"1\n2\r", 12.0f},   // a line feed is ignored
      {"19\b2\r", 12.0f},  // Backspace edits
      {"abc\r7\r", 7.0f},  // refused, then asked again
      {std::string("1\0"
                   "2\r",
                   4),
       12.0f},  // a zero byte is no Ctrl+Break
  };
  for (const StdinCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    Machine m;
    m.sim.SetStdin(c.bytes);
    m.Start();
    EXPECT_EQ(m.Ask("N: "), c.value);
  }
}

TEST_F(LineInputTest, RedirectedCtrlCInterruptsWithoutTheKeyPrompt) {
  m_.sim.SetStdin("12\x03");
  // Ctrl+C arrives as byte 3 and interrupts as the key does. The prompt is left out because stdin
  // is redirected.
  m_.Start();
  EXPECT_THROW(m_.Ask("N: "), sim::Exited);
  EXPECT_EQ(m_.Row(8), "    N: 12*Interruzione*");
  EXPECT_EQ(m_.Row(9), "");
}

// --- Redirected standard output -------------------------------------------

TEST_F(LineInputTest, RedirectedOutputGetsTheFinishedLineOnly) {
  m_.sim.SetStdoutRedirected(true);
  m_.Start();
  m_.Press(Script({"1", "3", kBackspace, "2", kEnter}));
  EXPECT_EQ(m_.Ask("N: ", {true, false}), 12.0f);
  // The "3" and the Backspace that removed it never reach stdout, since bytes already written
  // could not be taken back. The line is sent once, after Enter, with CR LF for the new line.
  EXPECT_EQ(m_.sim.stdout_bytes(), "N: 12\r\n");
  EXPECT_EQ(m_.Row(8), "");
}

}  // namespace
}  // namespace tavo
