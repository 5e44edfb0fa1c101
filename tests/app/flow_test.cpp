// The whole program on the simulated machine: scripted keys, virtual time,
// the screen compared with golden dumps, and the bytes the printer received.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/author.h"
#include "app/flow.h"
#include "pc/cp437.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"
#include "support/golden_support.h"

namespace tavo {
namespace {

using golden::MatchesGolden;

// The simulated machine seen through a probe: the test can look at the
// screen whenever the program waits or the printer receives a byte, and can
// stop the run at a moment of virtual time.
class ProbePlatform final : public Platform {
 public:
  // Thrown out of Wait to unwind RunProgram. It is a type of its own, so Run can tell a stop by
  // the test from sim::Idle and sim::Exited.
  struct Stopped {};

  // Only a reference is kept, so the simulated machine must outlive its probe. Declare the machine
  // first wherever the two stand side by side.
  explicit ProbePlatform(sim::SimPlatform& sim) : sim_(sim) {}

  // Virtual seconds, compared only when the program waits: the run ends at the first wait at or
  // after this time, not at the exact moment. Empty means no stop by the test.
  std::optional<double> stop_at;
  // Runs before the simulated wait, so it sees the screen as the program left it, before virtual
  // time goes on. The wait that stops the run does not call it.
  std::function<void()> on_wait;
  std::function<void()> on_first_printer_byte;

  VideoMemory& Video() override { return sim_.Video(); }
  void SetCursor(int row, int column, CursorShape shape) override { sim_.SetCursor(row, column, shape); }
  int StartCursorRow() override { return sim_.StartCursorRow(); }
  int StartCursorColumn() override { return sim_.StartCursorColumn(); }
  void SetHooks(InputHooks* hooks) override { sim_.SetHooks(hooks); }
  void Pump() override { sim_.Pump(); }
  // Stops at the wait that stands at stop_at: the screen is then what it shows.
  void Wait() override {
    if (stop_at && (sim_.now_seconds() >= *stop_at || WakesAfter(*stop_at))) throw Stopped{};
    if (on_wait) on_wait();
    sim_.Wait();
  }
  void SetTickCounting(bool on) override { sim_.SetTickCounting(on); }
  bool WakesAfter(double seconds) const {
    const auto wake = sim_.NextWakeSeconds();
    return sim_.keys_waiting() == 0 && wake && *wake > seconds;
  }
  std::optional<Key> PeekKey() override { return sim_.PeekKey(); }
  Key TakeKey() override { return sim_.TakeKey(); }
  void FlushKeys() override { sim_.FlushKeys(); }
  DateTime Now() override { return sim_.Now(); }
  void Beep() override { sim_.Beep(); }
  bool StdinRedirected() override { return sim_.StdinRedirected(); }
  bool StdoutRedirected() override { return sim_.StdoutRedirected(); }
  std::optional<uint8_t> ReadStdinByte() override { return sim_.ReadStdinByte(); }
  void WriteStdout(std::string_view bytes) override { sim_.WriteStdout(bytes); }
  std::optional<std::string> Environment(std::string_view name) override { return sim_.Environment(name); }
  void Present() override { sim_.Present(); }
  void ShortPause(int milliseconds) override { sim_.ShortPause(milliseconds); }
  bool ReserveSoundQueue(std::size_t bytes) override { return sim_.ReserveSoundQueue(bytes); }
  void ReleaseSoundQueue() override { sim_.ReleaseSoundQueue(); }
  Error PrinterOpen() override { return sim_.PrinterOpen(); }
  Error PrinterWrite(uint8_t byte) override {
    if (on_first_printer_byte && !printer_written_) on_first_printer_byte();
    printer_written_ = true;
    return sim_.PrinterWrite(byte);
  }
  void PrinterClose() override { sim_.PrinterClose(); }

 protected:
  // Run expects the exit to come back as sim::Exited with the code in it, which takes the place of
  // a process that really ends.
  void ExitProcess(int code) override { sim_.Exit(code); }

 private:
  sim::SimPlatform& sim_;
  // Not reset between printings: a second report in the same run does not call the hook again.
  bool printer_written_ = false;
};

// How a run came to its end: the program waits and the script has no more keys, it exited, or
// stop_at was reached.
enum class End { Idle, Exited, Stopped };

// Lets a failed EXPECT_EQ on an End print words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, End end) {
  switch (end) {
    case End::Idle: return out << "waiting for a key";
    case End::Exited: return out << "ended";
    case End::Stopped: return out << "stopped by the test";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return out;
}

// The text of some cells of a row from a column on (1-based), as UTF-8.
std::string CellText(const sim::SimPlatform& sim, int row, int column, int length) {
  std::string text;
  // The length counts cells, not bytes: a box character is one cell but three bytes in the UTF-8
  // result.
  for (int c = column; c < column + length; ++c) cp437::AppendUtf8(text, cp437::ToUnicode(sim.CharAt(row, c)));
  return text;
}

// The program's own texts, written here as UTF-8.
std::string Cp437(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const cp437::Utf8Step step = cp437::DecodeUtf8(utf8);
    // A step of length 0 has to end the loop, because removing nothing from the text would repeat
    // it forever.
    if (step.length == 0) break;
    // A character that code page 437 does not have becomes '?', so a wrong expected text shows up
    // as a mismatch and not as a shorter line.
    out.push_back(static_cast<char>(cp437::FromUnicode(step.ch).value_or('?')));
    utf8.remove_prefix(step.length);
  }
  return out;
}

// n must not be negative: the cast would make it a huge size and the string constructor would
// throw.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The screen cells a UTF-8 text takes.
int CellsOf(std::string_view utf8) {
  int cells = 0;
  // Counts the bytes that begin a character; UTF-8 continuation bytes have the form 10xxxxxx and
  // are passed over. "£.0 " is five bytes but four cells, as the pound sign takes two bytes.
  for (const char c : utf8) cells += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return cells;
}

int Count(std::string_view text, std::string_view part) {
  int count = 0;
  // The search goes on one byte after each match, so overlapping matches count too: "aa" is found
  // twice in "aaa". The part must not be empty, or every position would count.
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The character comes first, then the scan code. An extended key such as F1 has character 0 and is
// told apart by its scan code alone.
constexpr Key kEnter{13, 0x1C};
constexpr Key kEsc{27, 0x01};
constexpr Key kF1{0, 59};
constexpr Key kCursorUp{0, 72};

// The home screen pauses for 2 seconds; keys come well after it.
constexpr double kAfterHome = 3.0;
// The printing wait is 15 seconds.
constexpr double kAfterPrinting = 17.0;
// Between keys on a screen that waits for them.
constexpr double kShortly = 0.5;

// Each test gets a machine of its own. The script is laid down first with Type, Press and
// Calculate, along with any printer failure, and Run then plays the program against it; the
// screen, the paper and the beeps are read after Run returns.
class FlowTest : public ::testing::Test {
 protected:
  // The home screen draws the date and the time, so a fixed clock keeps its golden dump the same
  // from day to day.
  FlowTest() { sim.SetClock({2024, 3, 7, 14, 5, 9, 0}); }

  // Types a text some seconds after the previous one; returns its time in seconds.
  double Type(double gap, std::string_view text) {
    // Gaps add up on one running tick, so the calls must stand in the order in which the keys are
    // to come.
    tick_ += sim::TicksIn(gap);
    // The time returned is that of the first character, taken before the text's own ticks are
    // added.
    const double at = static_cast<double>(tick_) / kTicksPerSecond;
    sim.AddText(tick_, text);
    // One tick is set aside for each character: "100\r" moves the script on by four, and the next
    // gap counts from there.
    tick_ += text.size();
    return at;
  }
  // For single keys given with their scan code, such as extended keys and Esc, which a text does
  // not express. It shares the running tick with Type, so the two can be mixed freely.
  double Press(double gap, Key key) {
    tick_ += sim::TicksIn(gap);
    const double at = static_cast<double>(tick_) / kTicksPerSecond;
    sim.AddKey(tick_, key);
    ++tick_;
    return at;
  }
  // A calculation from the menu: "1", the watts and the hours.
  void Calculate(double gap, std::string_view watts, std::string_view hours) {
    // The gap applies to the menu choice only; the two numbers follow half a second apart, each
    // closed by Enter.
    Type(gap, "1");
    Type(kShortly, std::string(watts) + "\r");
    Type(kShortly, std::string(hours) + "\r");
  }

  // Turns the exception that ends the program into a value. The machine is a member of the
  // fixture, so what it shows and has printed can still be read after the unwinding.
  End Run(std::optional<double> stop_at = std::nullopt) {
    // Set on every run, so that leaving the argument out also clears an earlier stop.
    probe.stop_at = stop_at;
    try {
      RunProgram(probe);
    } catch (const sim::Exited& exited) {
      // Stays empty at the other two ends, so a check for code 0 also fails when the program did
      // not exit at all.
      exit_code = exited.code;
      return End::Exited;
    } catch (const sim::Idle&) {
      return End::Idle;
    } catch (const ProbePlatform::Stopped&) {
      return End::Stopped;
    }
  }

  std::string TextAt(int row, int column, int length) const { return CellText(sim, row, column, length); }

  // Stands before the probe, which refers to it: members are built in this order and destroyed in
  // reverse.
  sim::SimPlatform sim;
  ProbePlatform probe{sim};
  std::optional<int> exit_code;

 private:
  // The first tick the script has not used yet.
  uint64_t tick_ = 0;
};

// ---------------------------------------------------------------------------
// Home screen and menu

TEST_F(FlowTest, HomeScreenShowsCreditBoxDuringThePause) {
  // One second lies inside the two-second pause, before the menu covers the box.
  EXPECT_EQ(Run(1.0), End::Stopped);
  EXPECT_TRUE(MatchesGolden("home_screen", sim.ScreenDump()));
  // The real year, in day-month-year order; hours and minutes only.
  EXPECT_EQ(TextAt(23, 1, 16), "Data: 07-03-2024");
  EXPECT_EQ(TextAt(23, 68, 10), "Ora: 14:05");
}

// Each wait is a wake-up on a real machine: the pause takes one, not one a tick.
TEST_F(FlowTest, HomeScreensPauseIsOneWait) {
  std::vector<double> waits_at;
  probe.on_wait = [&] { waits_at.push_back(sim.now_seconds()); };
  EXPECT_EQ(Run(), End::Idle);
  // The pause, then the menu's wait for a key at its 36th tick.
  ASSERT_EQ(waits_at.size(), 2u);
  EXPECT_EQ(waits_at[0], 0.0);
  EXPECT_DOUBLE_EQ(waits_at[1], 36 / kTicksPerSecond);
}

TEST_F(FlowTest, MenuCoversTheCreditBoxAfterTwoSeconds) {
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("menu", sim.ScreenDump()));
  // 36 ticks of the pause.
  EXPECT_NEAR(sim.now_seconds(), 36 / kTicksPerSecond, 0.06);
}

struct MenuNoticeCase {
  std::string_view key;
  // Empty: only the text is checked.
  std::string_view golden;
  // 1-based, where the centred text begins: 18 characters from column 30 end at 47, 13 characters
  // from column 33 end at 45.
  int column;
  std::string_view text;
};

TEST_F(FlowTest, MenuNoticesBeepAndShowTheirText) {
  const MenuNoticeCase cases[] = {
      {"2", "menu_notice_inactive", 30, "Opzione non attiva"},
      {"5", "menu_notice_wrong", 33, "Scelta errata"},
      {"a", "", 33, "Scelta errata"},
      {"\r", "", 33, "Scelta errata"},
  };
  for (const MenuNoticeCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case on a machine of its own, stopped during the notice's second.
    sim::SimPlatform fresh;
    // The fixture's Type and Run work on its own machine, so the loop writes its script and its
    // stop straight to the fresh one.
    ProbePlatform fresh_probe(fresh);
    const uint64_t at = sim::TicksIn(kAfterHome);
    fresh.AddText(at, c.key);
    // Half a second after the key, halfway through the notice, which is gone again after a second.
    fresh_probe.stop_at = static_cast<double>(at) / kTicksPerSecond + kShortly;
    EXPECT_THROW(RunProgram(fresh_probe), ProbePlatform::Stopped);
    EXPECT_EQ(fresh.beeps(), 1);
    std::string shown;
    for (int column = c.column; column < c.column + static_cast<int>(c.text.size()); ++column) {
      // The raw code page bytes can be compared directly, since the notices are plain ASCII.
      shown.push_back(static_cast<char>(fresh.CharAt(18, column)));
    }
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(fresh.AttributeAt(18, c.column), 0x31);
    if (!c.golden.empty()) {
      EXPECT_TRUE(MatchesGolden(std::string(c.golden), fresh.ScreenDump()));
    }
  }
}

TEST_F(FlowTest, MenuIsDrawnAgainAfterANotice) {
  Type(kAfterHome, "5");
  EXPECT_EQ(Run(), End::Idle);
  // The same dump as for a menu that never showed a notice, so the notice may leave no trace
  // behind.
  EXPECT_TRUE(MatchesGolden("menu", sim.ScreenDump()));
  EXPECT_EQ(sim.beeps(), 1);
}

TEST_F(FlowTest, KeyDuringANoticeIsReadWhenTheMenuIsBack) {
  const double notice = Type(kAfterHome, "2");
  // Three tenths of a second fall inside the notice's second, so the key arrives before the menu
  // is back.
  Type(0.3, "3");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("info_screen", sim.ScreenDump()));
  // The key ended the second's pause.
  EXPECT_LT(sim.now_seconds(), notice + 0.5);
}

TEST_F(FlowTest, KeyDuringTheCreditPauseGoesStraightOn) {
  Type(0.5, "3");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("info_screen", sim.ScreenDump()));
  // Had the two-second pause run its course, the clock would stand well past one second.
  EXPECT_LT(sim.now_seconds(), 1.0);
}

TEST_F(FlowTest, ExtendedKeysDoNothingOnTheMenu) {
  Press(kAfterHome, kF1);
  Press(kShortly, kCursorUp);
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("menu", sim.ScreenDump()));
  // An ordinary wrong key would have beeped; the dump alone could not show this, as the menu is
  // redrawn the same after a notice.
  EXPECT_EQ(sim.beeps(), 0);
}

// ---------------------------------------------------------------------------
// Information screen

TEST_F(FlowTest, InformationScreen) {
  Type(kAfterHome, "3");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("info_screen", sim.ScreenDump()));
  // The prompt replaces the bottom border, from column 18 to column 67.
  EXPECT_EQ(TextAt(17, 18, 50), "Premere un tasto per ritornare al menu' principale");
  // The cells on either side of the 50-character prompt still belong to the border, so the prompt
  // is neither too long nor shifted.
  EXPECT_EQ(TextAt(17, 17, 1), "█");
  EXPECT_EQ(TextAt(17, 68, 1), "█");
  EXPECT_EQ(sim.AttributeAt(12, 40), 0x4A);
  EXPECT_EQ(sim.AttributeAt(9, 23), 0x0D);
}

TEST_F(FlowTest, InformationScreenIgnoresExtendedKeys) {
  Type(kAfterHome, "3");
  Press(kShortly, kF1);
  Press(kShortly, kCursorUp);
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("info_screen", sim.ScreenDump()));
}

TEST_F(FlowTest, OrdinaryKeysLeaveTheInformationScreenForTheMenu) {
  // Enter, space and a letter stand for the ordinary keys, those whose character is not 0.
  for (const std::string_view key : {"\r", " ", "x"}) {
    SCOPED_TRACE(key);
    sim::SimPlatform fresh;
    ProbePlatform fresh_probe(fresh);
    fresh.AddText(sim::TicksIn(kAfterHome), "3");
    fresh.AddText(sim::TicksIn(kAfterHome + kShortly), key);
    EXPECT_THROW(RunProgram(fresh_probe), sim::Idle);
    // The menu box covers the information box completely.
    EXPECT_TRUE(MatchesGolden("menu", fresh.ScreenDump()));
  }
}

TEST_F(FlowTest, EscOnTheInformationScreenEndsTheProgram) {
  Type(kAfterHome, "3");
  Press(kShortly, kEsc);
  EXPECT_EQ(Run(), End::Exited);
  EXPECT_EQ(exit_code, 0);
  // The simulated cursor counts rows from 0, while the rows in these tests count from 1.
  EXPECT_EQ(sim.cursor_row() + 1, 24);
  // The title is still there after the exit: ending the program does not clear the screen.
  EXPECT_EQ(TextAt(9, 23, 4), "Tavo");
}

// ---------------------------------------------------------------------------
// Cost calculation

struct CostCase {
  std::string_view golden;
  // What is typed, without the Enter that Calculate adds.
  std::string_view watts, hours;
  // What stands from column 43 of rows 15 to 17, and from column 42 of row 18.
  std::string_view watt_text, time_text, kwh_text, cost_text;
};

// "Watts100Hours5", "WattsMinus100Hours5", "Watts60Hours2_5".
std::string Name(const CostCase& c) { return "Watts" + NamePart(c.watts) + "Hours" + NamePart(c.hours); }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CostCase.
void PrintTo(const CostCase& c, std::ostream* out) { *out << Name(c); }

class FlowCostTest : public FlowTest, public ::testing::WithParamInterface<CostCase> {};

// The cost is watts / 1000 * hours * 251: 60 W for 2.5 hours are .15 kWh and 37.65 lire. On row 18
// "£." takes columns 42 and 43, so the digits still begin at column 44 as in the rows above, but
// the minus sign of a negative cost is hidden.
TEST_P(FlowCostTest, ResultsStandFromColumn43) {
  const CostCase& c = GetParam();
  Calculate(kAfterHome, c.watts, c.hours);
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden(std::string(c.golden), sim.ScreenDump()));
  // The length is taken in cells because the byte count of the cost text is one too many: "£" is
  // two bytes in UTF-8.
  EXPECT_EQ(TextAt(15, 43, CellsOf(c.watt_text)), c.watt_text);
  EXPECT_EQ(TextAt(16, 43, CellsOf(c.time_text)), c.time_text);
  EXPECT_EQ(TextAt(17, 43, CellsOf(c.kwh_text)), c.kwh_text);
  EXPECT_EQ(TextAt(18, 42, CellsOf(c.cost_text)), c.cost_text);
}

INSTANTIATE_TEST_SUITE_P(FlowCost, FlowCostTest,
                         ::testing::Values(
                             // The sign position leads each number; on row 18 "£." covers it.
                             CostCase{"cost_100_5", "100", "5", " 100 ", " 5 ", " .5 ", "£.125.5 "},
                             CostCase{"cost_2000_3", "2000", "3", " 2000 ", " 3 ", " 6 ", "£.1506 "},
                             CostCase{"cost_60_2_5", "60", "2.5", " 60 ", " 2.5 ", " .15 ", "£.37.65 "},
                             CostCase{"cost_1000_1", "1000", "1", " 1000 ", " 1 ", " 1 ", "£.251 "},
                             CostCase{"cost_0_0", "0", "0", " 0 ", " 0 ", " 0 ", "£.0 "},
                             CostCase{"cost_minus100_5", "-100", "5", "-100 ", " 5 ", "-.5 ", "£.125.5 "}),
                         CaseName<CostCase>);

TEST_F(FlowTest, RefusedLineIsAskedForAgainBelow) {
  Type(kAfterHome, "1");
  // Not a number as a whole, so the line is refused although it begins with digits.
  Type(kShortly, "12abc\r");
  Type(kShortly, "100\r");
  Type(kShortly, "5\r");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("cost_refused_line", sim.ScreenDump()));
  // The result shows the second entry, with nothing kept of the 12 that was refused.
  EXPECT_EQ(TextAt(15, 43, 5), " 100 ");
}

struct OverflowCase {
  std::string_view watts, hours;
};

// The limit is that of single precision, about 3.4E38. In the first case 1E37 kWh still fits, but
// times 251 it is 2.51E39, which a double would hold.
TEST_F(FlowTest, OverflowInTheCalculationAsksForTheHoursAgain) {
  // The cost overflows (1E+37 kWh at 251 lire), or the energy does (1E+35 kW for 1E+38 hours).
  const OverflowCase cases[] = {{"1E30", "1E10"}, {"1E38", "1E38"}};
  for (const OverflowCase& c : cases) {
    SCOPED_TRACE(c.watts);
    sim::SimPlatform fresh;
    ProbePlatform fresh_probe(fresh);
    const uint64_t at = sim::TicksIn(kAfterHome);
    fresh.AddText(at, "1");
    fresh.AddText(at + 10, std::string(c.watts) + "\r");
    fresh.AddText(at + 20, std::string(c.hours) + "\r");
    // Two hours fit even with the greater watts: 1E35 kW * 2 * 251 is 5.02E37, so both cases get
    // as far as the result screen.
    fresh.AddText(at + 30, "2\r");
    EXPECT_THROW(RunProgram(fresh_probe), sim::Idle);
    // Below the typed hours, in the input colours; the watts are kept.
    EXPECT_EQ(CellText(fresh, 10, 1, 8), "Overflow");
    EXPECT_EQ(CellText(fresh, 11, 1, 20), "Ricominciare da capo");
    // The prompt's 39 characters, 19 blanks and ": 2" make the 61 cells.
    EXPECT_EQ(CellText(fresh, 12, 1, 61), "Inserisci il tempo di utilizzo (in ore)" + Blanks(19) + ": 2");
    EXPECT_EQ(fresh.AttributeAt(10, 1), 0x0B);
    EXPECT_EQ(fresh.AttributeAt(12, 1), 0x0B);
    // Only the part both cases share is compared, as their exponents differ.
    EXPECT_EQ(CellText(fresh, 15, 43, 4), " 1E+");
    EXPECT_EQ(CellText(fresh, 16, 43, 3), " 2 ");
    // The message is drawn on the screen and does not go to standard output.
    EXPECT_EQ(fresh.stdout_bytes(), "");
    // The dump contains the typed numbers, so one golden file can serve only one of the cases.
    if (c.hours == "1E10") {
      EXPECT_TRUE(MatchesGolden("cost_overflow", fresh.ScreenDump()));
    }
  }
}

TEST_F(FlowTest, OverflowAfterAPrintingPromptDoesNotOpenTheDialog) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  // Seventeen seconds take the script past the printing wait, so that the "1" reaches the menu.
  Calculate(kAfterPrinting, "1E30", "1E10");
  Type(kShortly, "2\r");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("cost_overflow_after_print", sim.ScreenDump()));
  // The failure dialog beeps when it opens, so silence shows that the overflow was handled by
  // asking again, even after a printing.
  EXPECT_EQ(sim.beeps(), 0);
}

TEST_F(FlowTest, WrongChoiceOnTheResultScreen) {
  Calculate(kAfterHome, "100", "5");
  const double wrong = Type(kShortly, "x");
  EXPECT_EQ(Run(wrong + kShortly), End::Stopped);
  EXPECT_TRUE(MatchesGolden("result_wrong_choice", sim.ScreenDump()));
  EXPECT_EQ(TextAt(19, 33, 13), "Scelta errata");
  EXPECT_EQ(sim.AttributeAt(19, 33), 0x2E);
  EXPECT_EQ(sim.beeps(), 1);
}

TEST_F(FlowTest, WrongChoiceOnTheResultScreenGoesBackToTheMenu) {
  Calculate(kAfterHome, "100", "5");
  // Enter counts as a wrong choice here, and once its notice is over the program goes to the menu
  // and not back to the results.
  Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  // Rows 21 and 22 keep the blue of the cost screen.
  EXPECT_TRUE(MatchesGolden("menu_after_cost", sim.ScreenDump()));
}

TEST_F(FlowTest, ExtendedKeysDoNothingOnTheResultScreen) {
  Calculate(kAfterHome, "100", "5");
  Press(kShortly, kF1);
  Press(kShortly, kCursorUp);
  EXPECT_EQ(Run(), End::Idle);
  // The same dump as for the calculation without these keys, so they change nothing on the screen.
  EXPECT_TRUE(MatchesGolden("cost_100_5", sim.ScreenDump()));
  EXPECT_EQ(sim.beeps(), 0);
}

TEST_F(FlowTest, NewCalculationAsksForBothNumbersAnew) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "1");
  Type(kShortly, "2000\r");
  Type(kShortly, "3\r");
  EXPECT_EQ(Run(), End::Idle);
  // The dump is shared with the calculation made straight from the menu, so nothing of the first
  // one may remain on the screen.
  EXPECT_TRUE(MatchesGolden("cost_2000_3", sim.ScreenDump()));
}

TEST_F(FlowTest, EscOnTheResultScreenEndsTheProgram) {
  Calculate(kAfterHome, "100", "5");
  Press(kShortly, kEsc);
  EXPECT_EQ(Run(), End::Exited);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(sim.cursor_row() + 1, 24);
}

// ---------------------------------------------------------------------------
// Printed report

// The 14 lines of the report, with the text of the four numbers.
std::string Report(std::string_view watts, std::string_view hours, std::string_view kwh, std::string_view cost) {
  std::string dashes;
  // 44 dashes and the two corners make a line of 46 characters. Each dash is three bytes here and
  // a single byte once converted.
  for (int i = 0; i < 44; ++i) dashes += "─";
  const std::vector<std::string> lines = {
      "┌" + dashes + "┐",
      "│" + Blanks(19) + "TAVO" + Blanks(21) + "│",
      "├" + dashes + "┤",
      "│Resoconto del consumo di energia elettrica: │",
      "│" + Blanks(44) + "│",
      "│Potenza - Watt:" + Blanks(4) + Blanks(8) + std::string(watts) + Blanks(11) + "│",
      "│Tempo d'impiego:" + Blanks(3) + Blanks(8) + std::string(hours) + Blanks(11) + "│",
      "│Kilowattora:" + Blanks(7) + Blanks(8) + std::string(kwh) + Blanks(7) + "│",
      "│Costo:" + Blanks(11) + "£." + Blanks(8) + std::string(cost) + Blanks(3) + "│",
      "│" + Blanks(44) + "│",
      "│Questo programma è stato ideato e realizzato│",
      "│da: Quarvenzio Sandorio - Borvento (QX) -" + Blanks(3) + "│",
      "│Per info Cell." + std::string(author::author_phone) + Blanks(18) + "│",
      "└" + dashes + "┘",
  };
  std::string bytes;
  // Each line is converted as a whole, so characters and bytes are the same in number on paper;
  // the line ends are added afterwards.
  for (const std::string& line : lines) bytes += Cp437(line) + "\r\n";
  return bytes;
}

// Lengths leave out the line end, and text after the last CR LF is not counted.
std::vector<std::size_t> LineLengths(const std::string& printed) {
  std::vector<std::size_t> lengths;
  std::size_t start = 0;
  for (auto end = printed.find("\r\n"); end != std::string::npos; end = printed.find("\r\n", start)) {
    lengths.push_back(end - start);
    // Goes past both characters of the line end, so the next length starts at the next line's
    // first character.
    start = end + 2;
  }
  return lengths;
}

TEST_F(FlowTest, PrintingPrompt) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  // An extended key does not answer the prompt: it stays on the screen and nothing is printed.
  Press(kShortly, kF1);
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("print_prompt", sim.ScreenDump()));
  EXPECT_EQ(sim.printed(), "");
}

TEST_F(FlowTest, ReportIsFourteenLinesInCodePage437) {
  Calculate(kAfterHome, "1500", "2");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  // 1500 W for 2 hours are 3 kWh, and 3 * 251 is 753. Each number brings its sign position and a
  // trailing blank with it.
  const std::string expected = Report(" 1500 ", " 2 ", " 3 ", " 753 ");
  EXPECT_EQ(sim.printed(), expected);
  const std::vector<std::size_t> lengths = LineLengths(sim.printed());
  // Ends the test on a wrong count, before the indexes below could reach past the end.
  ASSERT_EQ(lengths.size(), 14u);
  EXPECT_EQ(lengths[0], 46u);
  EXPECT_EQ(lengths[5], 46u);
  // The right edge moves with the number's length. The number follows 28 characters; " 2 " adds 3,
  // the blanks 11 and the edge 1, which makes 43.
  EXPECT_EQ(lengths[6], 43u);
  EXPECT_EQ(lengths[7], 39u);
  EXPECT_EQ(lengths[8], 37u);
  // The report sends no form feed.
  EXPECT_EQ(sim.printed().find('\f'), std::string::npos);
  // The closing line ends with CR LF and nothing after it.
  EXPECT_EQ(sim.printed().substr(sim.printed().size() - 2), "\r\n");
}

TEST_F(FlowTest, ReportKeepsTheMinusSignOfANegativeCost) {
  Calculate(kAfterHome, "-1500", "2");
  Type(kShortly, "3");
  Type(kShortly, " ");
  EXPECT_EQ(Run(), End::Idle);
  // On paper "£." stands apart from the number, so the minus sign that the screen covers is kept
  // here.
  EXPECT_EQ(sim.printed(), Report("-1500 ", " 2 ", "-3 ", "-753 "));
}

TEST_F(FlowTest, AnyOrdinaryKeyAtThePromptPrints) {
  // The last key is a control character: with a character other than 0 it is ordinary as well,
  // unlike F1 or the cursor keys.
  for (const Key key : {kEnter, Key{' ', 0x39}, Key{'q', 0x10}, Key{'7', 0x08}, Key{1, 0x1E}}) {
    SCOPED_TRACE(key.character);
    sim::SimPlatform fresh;
    ProbePlatform fresh_probe(fresh);
    const uint64_t at = sim::TicksIn(kAfterHome);
    fresh.AddText(at, "1");
    fresh.AddText(at + 10, "100\r");
    fresh.AddText(at + 20, "5\r");
    fresh.AddText(at + 30, "3");
    fresh.AddKey(at + 40, key);
    EXPECT_THROW(RunProgram(fresh_probe), sim::Idle);
    EXPECT_EQ(fresh.printed(), Report(" 100 ", " 5 ", " .5 ", " 125.5 "));
  }
}

TEST_F(FlowTest, EscAtThePrintingPromptEndsWithNothingPrinted) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Press(kShortly, kEsc);
  EXPECT_EQ(Run(), End::Exited);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(sim.printed(), "");
  // The printer is not even opened until the prompt has been answered with a key that prints.
  EXPECT_EQ(sim.printer_opens(), 0);
}

TEST_F(FlowTest, BandHidesThePromptWhileThePrinterWorks) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  std::string during;
  // Taken when the first byte is on its way. If nothing were printed the text would stay empty and
  // the comparison would fail.
  probe.on_first_printer_byte = [&] { during = sim.ScreenDump(); };
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("printing_band", during));
}

TEST_F(FlowTest, BarsStandBeforeTheFirstNotice) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  const double print = Type(kShortly, "\r");
  // The first notice comes a second after printing begins, so at half a second only the bars are
  // there.
  EXPECT_EQ(Run(print + 0.5), End::Stopped);
  EXPECT_TRUE(MatchesGolden("printing_bars", sim.ScreenDump()));
}

TEST_F(FlowTest, NoticeBlinksOnTheBand) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  const double print = Type(kShortly, "\r");
  EXPECT_EQ(Run(print + 2.5), End::Stopped);
  EXPECT_TRUE(MatchesGolden("printing_notice", sim.ScreenDump()));
  EXPECT_EQ(TextAt(20, 30, 18), "Stampa in corso...");
  // The top bit of a PC text attribute is the blink bit, and it is set in 0x90.
  EXPECT_EQ(sim.AttributeAt(20, 30), 0x90);
}

TEST_F(FlowTest, NoticeIsDrawnFifteenTimesInFifteenSeconds) {
  Calculate(kAfterHome, "100", "5");
  // Echo to printer makes every drawing of the notice countable on paper.
  Press(kShortly, kCtrlPrtScKey);
  Type(kShortly, "3");
  const double print = Type(kShortly, "\r");
  // The screen shows each drawing: the probe takes it off again each time.
  std::vector<double> shown;
  probe.on_wait = [&] {
    if (sim.CharAt(20, 30) == 'S' && sim.AttributeAt(20, 30) == 0x90) {
      shown.push_back(sim.now_seconds());
      sim.Video().Store((19 * 80 + 29) * 2, '?');
    }
  };
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_EQ(Count(sim.printed(), "Stampa in corso..."), 15);
  ASSERT_EQ(shown.size(), 15u);
  // One a second from the first second on; the wait ends before a 16th is due.
  EXPECT_GT(shown.front(), print + 0.9);
  EXPECT_LT(shown.back(), print + 15.0);
  EXPECT_GE(sim.now_seconds(), print + 15.0);
  EXPECT_LT(sim.now_seconds(), print + 15.8);
}

TEST_F(FlowTest, MenuAfterThePrintingWait) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  const double print = Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  // Rows 21 and 22 stay blue.
  EXPECT_TRUE(MatchesGolden("menu_after_printing", sim.ScreenDump()));
  // The wait is measured from the key that started the printing, not from the start of the run.
  EXPECT_GE(sim.now_seconds(), print + 15.0);
  EXPECT_LT(sim.now_seconds(), print + 16.0);
}

TEST_F(FlowTest, SecondPrintingWaitsFromItsOwnStart) {
  Calculate(kAfterHome, "1500", "2");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  Calculate(kAfterPrinting, "100", "5");
  Type(kShortly, "3");
  const double second = Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_EQ(sim.printed(), Report(" 1500 ", " 2 ", " 3 ", " 753 ") + Report(" 100 ", " 5 ", " .5 ", " 125.5 "));
  // The printer stays open after the first report, and the second one uses it as it is.
  EXPECT_EQ(sim.printer_opens(), 1);
  EXPECT_GE(sim.now_seconds(), second + 15.0);
  EXPECT_LT(sim.now_seconds(), second + 16.0);
}

// The printing wait wakes for each of its 15 notices and for its end (a
// few waits near it, as the clock closes in), where a wait a tick would be 273.
TEST_F(FlowTest, PrintingWaitWakesForTheNoticesAndItsEndOnly) {
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  const double print = Type(kShortly, "\r");
  int waits = 0;
  probe.on_wait = [&] { waits += sim.now_seconds() > print && sim.now_seconds() < print + 15.0 ? 1 : 0; };
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_GE(waits, 15);
  EXPECT_LE(waits, 15 + 3);
}

TEST_F(FlowTest, PrintingWaitAcrossMidnightEndsAfterFifteenSeconds) {
  sim.SetClock({2024, 3, 7, 23, 59, 40, 0});
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  const double print = Type(kShortly, "\r");
  // Midnight comes 20 seconds into the run. The printing has to start before it and, being 15
  // seconds long, after second 5, or the wait would not cross midnight and the test would prove
  // nothing.
  ASSERT_GT(print, 5.0);
  ASSERT_LT(print, 20.0);
  // A wait that went on to the same time tomorrow is stopped long before.
  EXPECT_EQ(Run(print + 60.0), End::Idle);
  EXPECT_GE(sim.now_seconds(), print + 15.0);
  EXPECT_LT(sim.now_seconds(), print + 16.0);
}

// ---------------------------------------------------------------------------
// Printer failure dialog

TEST_F(FlowTest, PrinterFailureShowsTheDialogOverTheCostScreen) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("failure_dialog", sim.ScreenDump()));
  EXPECT_EQ(sim.printed(), "");
  // The dialog's own beep; other tests use this count to tell whether the dialog opened.
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(sim.AttributeAt(11, 29), 0xB1);
  EXPECT_EQ(sim.AttributeAt(13, 28), 0x31);
  EXPECT_EQ(sim.AttributeAt(10, 23), 0x73);
  EXPECT_EQ(sim.AttributeAt(18, 60), 0x10);
  // The three trailing blanks check that the panel is filled to the end of the text's field. "è"
  // is one cell.
  EXPECT_EQ(TextAt(14, 28, 29), "in linea e se è collegata.   ");
}

TEST_F(FlowTest, KeyAtTheDialogResumesAtTheHomeScreen) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  // "1" is taken by the dialog: the menu does not see it.
  const double resume = Type(kShortly, "1");
  // One second after the key falls inside the home screen's pause, which runs again from the
  // start.
  EXPECT_EQ(Run(resume + 1.0), End::Stopped);
  EXPECT_TRUE(MatchesGolden("failure_resume_home", sim.ScreenDump()));
}

TEST_F(FlowTest, MenuAfterTheResumeTakesNoKeyFromTheDialog) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  // On the menu this key would open the cost calculation; ending on the menu shows that the dialog
  // kept it.
  Type(kShortly, "1");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("failure_resume_menu", sim.ScreenDump()));
}

TEST_F(FlowTest, ExtendedKeyEndsTheDialogToo) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  // The other screens ignore an extended key, but the dialog accepts one and resumes just as it
  // does for an ordinary key.
  Press(kShortly, kCursorUp);
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("failure_resume_menu", sim.ScreenDump()));
}

TEST_F(FlowTest, SecondFailureInTheSameRunShowsTheDialogAgain) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  Type(kShortly, " ");
  // The simulated failure stays in force, so the second printing tries to open the printer again
  // and fails again.
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("failure_dialog_second", sim.ScreenDump()));
  EXPECT_EQ(sim.beeps(), 2);
  EXPECT_EQ(sim.printed(), "");
}

TEST_F(FlowTest, PrinterColumnCarriesOverToTheNextPrinting) {
  // Out of paper after 10 characters of the first line.
  sim.FailPrinterByte(10, Error::kOutOfPaper);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  Type(kShortly, " ");
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  EXPECT_EQ(Run(), End::Idle);
  const std::string report = Report(" 100 ", " 5 ", " .5 ", " 125.5 ");
  // The 46 characters still fit after the 10 printed: the report goes on in the same line.
  EXPECT_EQ(sim.printed(), report.substr(0, 10) + report);
  EXPECT_EQ(sim.beeps(), 1);
}

TEST_F(FlowTest, LaterErrorAfterAPrintingOpensTheDialog) {
  Calculate(kAfterHome, "1500", "2");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  // Echo to printer on, and the printer stops answering at the next byte.
  const std::string report = Report(" 1500 ", " 2 ", " 3 ", " 753 ");
  // Bytes count from 0, so this index is the first byte after the whole report.
  sim.FailPrinterByte(report.size(), Error::kDeviceTimeout);
  Press(kAfterPrinting, kCtrlPrtScKey);
  Type(kShortly, "1");
  EXPECT_EQ(Run(), End::Idle);
  EXPECT_TRUE(MatchesGolden("failure_dialog_echo", sim.ScreenDump()));
  EXPECT_EQ(sim.beeps(), 1);
  // The panel's edges went to the printer after the failing byte.
  EXPECT_EQ(sim.printed().substr(0, report.size()), report);
  EXPECT_EQ(sim.printed().substr(report.size(), 2), "\xDE\xDD");
}

TEST_F(FlowTest, PrinterFailureInsideTheDialogIsReportedFromThePanel) {
  sim.FailPrinterOpen(Error::kDeviceUnavailable);
  Calculate(kAfterHome, "100", "5");
  Type(kShortly, "3");
  Type(kShortly, "\r");
  // Answers the first dialog, so that the program resumes and the next failure starts from a menu.
  Type(kShortly, " ");
  // Echo to printer on: the cost screen's first block fails and opens the
  // dialog, whose panel edge then fails again inside the handler.
  Press(kAfterHome, kCtrlPrtScKey);
  Type(kShortly, "1");
  // The closing prompt's key.
  Type(kShortly, " ");
  // A failure inside the handler is not handled a second time: the program shows the error, waits
  // for a key and exits.
  EXPECT_EQ(Run(), End::Exited);
  EXPECT_EQ(exit_code, 68);
  std::string screen;
  // The rows are joined with nothing between them, so a message that runs over the end of a row is
  // still found.
  for (int row = 1; row <= kScreenRows; ++row) screen += sim.RowText(row);
  EXPECT_NE(screen.find("Periferica non disponibile nel riga 99 del modulo TAVO     all'indirizzo "), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Premere un tasto per tornare al sistema"), std::string::npos);
  // Only the first failure beeps; the one that ends the program adds no beep.
  EXPECT_EQ(sim.beeps(), 1);
}

TEST_F(FlowTest, EchoToPrinterCopiesANoticeWithItsLineEnd) {
  Press(kAfterHome, kCtrlPrtScKey);
  Type(kShortly, "x");
  // Off again during the notice's second, before the menu is drawn.
  Press(0.3, kCtrlPrtScKey);
  EXPECT_EQ(Run(), End::Idle);
  // The whole paper is compared, so nothing drawn before the echo went on or after it went off may
  // have been copied.
  EXPECT_EQ(sim.printed(), "Scelta errata\r\n");
}

}  // namespace
}  // namespace tavo
