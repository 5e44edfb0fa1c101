// Keyboard polling, pauses and the clock: which keys PollKey hands back and
// which it drops, the Ctrl+Break word, the tick count of a pause and what ends
// it early, the date and time texts, the clock in seconds, and PollKey on a
// redirected stdin.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/single.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

using namespace std::string_literals;

// ---- KeyStringOf -----------------------------------------------------------

struct KeyCase {
  const char* name;
  Key key;
  // A std::string and not a C string, because extended keys give a leading zero byte. The literals
  // with the s suffix keep their full length; without it "\0\x03" would end at the zero and look
  // the same as a dropped key.
  std::string text;
};

std::string Name(const KeyCase& c) { return c.name; }
void PrintTo(const KeyCase& c, std::ostream* out) { *out << Name(c); }

class KeyboardKeyString : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardKeyString, IsTheCodeTheZeroAndScanOrNothing) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(KeyStringOf(c.key), c.text);
}

// A key with a character gives that one character whatever its scan code: {13, 0x1C} and {13,
// 0xE0} both give "\r". 252 and 255 pass, while 253 is dropped with or without a scan code.
INSTANTIATE_TEST_SUITE_P(
    Ordinary, KeyboardKeyString,
    ::testing::Values(KeyCase{"Digit", {'1', 0x02}, "1"}, KeyCase{"Esc", {27, 0x01}, "\x1b"},
                      KeyCase{"Enter", {13, 0x1C}, "\r"}, KeyCase{"Backspace", {8, 0x0E}, "\b"},
                      KeyCase{"Tab", {9, 0x0F}, "\t"}, KeyCase{"CtrlA", {1, 0x1E}, "\x01"},
                      KeyCase{"GreyEnter", {13, 0xE0}, "\r"}, KeyCase{"GreySlash", {'/', 0xE0}, "/"},
                      KeyCase{"AltNumpad252", {252, 0}, "\xFC"}, KeyCase{"AltNumpad255", {255, 0}, "\xFF"},
                      // E0h and F0h mark the grey keys, so as characters they are dropped.
                      KeyCase{"Code224Dropped", {0xE0, 0}, ""}, KeyCase{"Code240Dropped", {0xF0, 0}, ""},
                      KeyCase{"Code253Dropped", {253, 0}, ""}, KeyCase{"Code253WithAScanDropped", {253, 0x10}, ""}),
    CaseName<KeyCase>);

// Scan codes at the edges of every returned range, and the gaps between them.
INSTANTIATE_TEST_SUITE_P(
    Extended, KeyboardKeyString,
    ::testing::Values(
        KeyCase{"CtrlBreakWord", {0, 0}, ""}, KeyCase{"AltEsc", {0, 1}, ""}, KeyCase{"Ctrl2", {0, 3}, "\0\x03"s},
        KeyCase{"AltBackspace", {0, 14}, ""}, KeyCase{"ShiftTab", {0, 15}, "\0\x0f"s},
        KeyCase{"AltQ", {0, 16}, "\0\x10"s}, KeyCase{"AltP", {0, 25}, "\0\x19"s}, KeyCase{"AltBracket", {0, 26}, ""},
        KeyCase{"AltEnter", {0, 28}, ""}, KeyCase{"AltA", {0, 30}, "\0\x1e"s}, KeyCase{"AltL", {0, 38}, "\0\x26"s},
        KeyCase{"AltSemicolon", {0, 39}, ""}, KeyCase{"AltZ", {0, 44}, "\0\x2c"s}, KeyCase{"AltM", {0, 50}, "\0\x32"s},
        KeyCase{"AltComma", {0, 51}, ""}, KeyCase{"F1", {0, 59}, "\0\x3b"s}, KeyCase{"F10", {0, 68}, "\0\x44"s},
        KeyCase{"Scan69", {0, 69}, ""}, KeyCase{"Scan70", {0, 70}, ""}, KeyCase{"Home", {0, 71}, "\0\x47"s},
        KeyCase{"Up", {0, 72}, "\0\x48"s}, KeyCase{"PageUp", {0, 73}, "\0\x49"s},
        KeyCase{"AltKeypadMinus", {0, 74}, ""}, KeyCase{"Left", {0, 75}, "\0\x4b"s},
        KeyCase{"KeypadCentre", {0, 76}, ""}, KeyCase{"Right", {0, 77}, "\0\x4d"s},
        KeyCase{"AltKeypadPlus", {0, 78}, ""}, KeyCase{"End", {0, 79}, "\0\x4f"s},
        KeyCase{"Delete", {0, 83}, "\0\x53"s}, KeyCase{"ShiftF1", {0, 84}, "\0\x54"s},
        KeyCase{"AltF10", {0, 113}, "\0\x71"s}, KeyCase{"CtrlPrtSc", {0, 114}, "\0\x72"s},
        KeyCase{"CtrlLeft", {0, 115}, "\0\x73"s}, KeyCase{"CtrlHome", {0, 119}, "\0\x77"s},
        KeyCase{"Alt1", {0, 120}, "\0\x78"s}, KeyCase{"AltEquals", {0, 131}, "\0\x83"s},
        KeyCase{"CtrlPageUp", {0, 132}, "\0\x84"s}, KeyCase{"F11", {0, 133}, "\0\x85"s},
        KeyCase{"AltF12", {0, 140}, "\0\x8c"s}, KeyCase{"CtrlUp", {0, 141}, ""}, KeyCase{"Scan255", {0, 255}, ""}),
    CaseName<KeyCase>);

// The enhanced keyboard's grey keys carry E0h or F0h instead of 0.
INSTANTIATE_TEST_SUITE_P(GreyKeys, KeyboardKeyString,
                         ::testing::Values(KeyCase{"GreyUp", {0xE0, 72}, "\0\x48"s},
                                           KeyCase{"GreyDelete", {0xE0, 83}, "\0\x53"s},
                                           KeyCase{"GreyF0Home", {0xF0, 71}, "\0\x47"s},
                                           KeyCase{"CtrlGreyUpDropped", {0xE0, 141}, ""},
                                           KeyCase{"GreyKeypadCentreDropped", {0xE0, 76}, ""}),
                         CaseName<KeyCase>);

// ---- PollKey on the simulated machine --------------------------------------

class KeyboardSim : public ::testing::Test {
 protected:
  // Runs after both members below are built, so each test begins on a started console at tick 0. A
  // test that must prepare the machine before start-up cannot use this fixture.
  KeyboardSim() { con.StartUp(); }
  // Declared before con, which is built on it: members are constructed in this order and destroyed
  // in reverse.
  sim::SimPlatform sim;
  Console con{sim};
  Keyboard& keyboard() { return con.keyboard(); }
};

// Both keys arrive on tick 0 and come out in the order they were added. "\0;" is F1 written
// another way, since ';' is 3Bh, or 59.
TEST_F(KeyboardSim, PollKeyTakesOneKeyAtATime) {
  sim.AddKey(0, Key{'1', 0x02});
  sim.AddKey(0, Key{0, 59});
  EXPECT_EQ(keyboard().PollKey(), "1");
  EXPECT_EQ(keyboard().PollKey(), "\0;"s);
  EXPECT_FALSE(sim.PeekKey().has_value());
}

// A dropped key uses up its call: the first PollKey gives an empty string although '2' is already
// waiting behind it.
TEST_F(KeyboardSim, DroppedExtendedKeyIsTakenOutAndTheNextCallReturnsTheFollowingKey) {
  sim.AddKey(0, Key{0, 28});  // Alt+Enter
  sim.AddKey(0, Key{'2', 0x03});
  EXPECT_EQ(keyboard().PollKey(), "");
  EXPECT_EQ(keyboard().PollKey(), "2");
}

// Unlike a dropped extended key, the Ctrl+Break word does not use up a call when another key waits
// behind it. The first call passes over the word and gives "5" at once; the second takes the other
// word out and finds nothing to return.
TEST_F(KeyboardSim, CtrlBreakWordIsSkippedAndTheNextWaitingKeyReturned) {
  sim.AddKey(0, kCtrlBreakKey);
  sim.AddKey(0, Key{'5', 0x06});
  sim.AddKey(1, kCtrlBreakKey);
  EXPECT_EQ(keyboard().PollKey(), "5");
  EXPECT_EQ(keyboard().PollKey(), "");  // nothing after the second one
  EXPECT_FALSE(sim.PeekKey().has_value());
}

// ---- Sleep -------------------------------------------------------------------

struct TicksCase {
  int32_t seconds;
  uint32_t ticks;
};

// A gtest case name may hold only letters, digits and underscores, so a number such as -1 goes
// through NamePart and not straight into the name.
std::string Name(const TicksCase& c) { return "Seconds" + NamePart(c.seconds); }
void PrintTo(const TicksCase& c, std::ostream* out) { *out << Name(c); }

class KeyboardSleepTicks : public ::testing::TestWithParam<TicksCase> {};

TEST_P(KeyboardSleepTicks, EighteenASecondPlusAFifthRoundedToNearest) {
  EXPECT_EQ(SleepTicks(GetParam().seconds), GetParam().ticks);
}

// 18.2 ticks a second, rounded: 3 seconds are 54.6 and give 55, 4 are 72.8 and give 73, 131071 are
// 2385492.2 and give 2385492. Zero, negative values and everything tested from 131072 up give 0,
// which Sleep takes as a pause without a countdown.
INSTANTIATE_TEST_SUITE_P(Table, KeyboardSleepTicks,
                         ::testing::Values(TicksCase{1, 18}, TicksCase{2, 36}, TicksCase{3, 55}, TicksCase{4, 73},
                                           TicksCase{5, 91}, TicksCase{15, 273}, TicksCase{3600, 65520},
                                           TicksCase{131071, 2385492}, TicksCase{0, 0}, TicksCase{-1, 0},
                                           TicksCase{-131071, 0}, TicksCase{131072, 0}, TicksCase{2147483647, 0}),
                         CaseName<TicksCase>);

// KeyboardSim is already a testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class KeyboardSleep : public KeyboardSim, public ::testing::WithParamInterface<TicksCase> {};

TEST_P(KeyboardSleep, EndsOnItsLastTickWithNoKey) {
  const TicksCase& c = GetParam();
  con.Sleep(c.seconds);
  // The pause begins at tick 0, so the tick it ends on is also its length.
  EXPECT_EQ(sim.now_tick(), c.ticks);
}

INSTANTIATE_TEST_SUITE_P(Seconds, KeyboardSleep,
                         ::testing::Values(TicksCase{1, 18}, TicksCase{2, 36}, TicksCase{3, 55}, TicksCase{15, 273}),
                         CaseName<TicksCase>);

TEST_F(KeyboardSim, BackToBackPausesEachLastTheirFullCount) {
  // Each pause starts exactly on the tick that ended the one before.
  for (uint64_t i = 1; i <= 100; ++i) {
    // The comparison is exact, so a fraction of a tick lost or gained in one pause would show
    // within the 100 rounds, which must end on tick 1800.
    con.Sleep(1);
    ASSERT_EQ(sim.now_tick(), 18 * i) << i;
  }
}

TEST_F(KeyboardSim, SleepFromTheMiddleOfATickLastsBetweenTMinus1AndTTicks) {
  sim.AddKeyDownOnly(3);  // Shift at 3.5 ticks
  // Without a countdown this pause ends at the key-down, which leaves the clock between two ticks
  // for the pause that is measured.
  con.Sleep(0);
  const double start = sim.now_seconds();
  con.Sleep(1);
  // Starting from 3.5, the eighteenth tick boundary is tick 21, so the pause lasts 17.5 ticks: the
  // part of a tick already gone counts as the first one.
  const double lasted = (sim.now_seconds() - start) * kTicksPerSecond;
  EXPECT_GT(lasted, 17.0);
  EXPECT_LE(lasted, 18.0);
}

// The two seconds would run to tick 36; the key ends them at tick 10. Sleep notices the key
// without taking it out of the buffer, so the program can still read which one it was.
TEST_F(KeyboardSim, KeyDuringSleepEndsItAndStaysForPollKey) {
  sim.AddKey(10, Key{'4', 0x05});
  con.Sleep(2);
  EXPECT_EQ(sim.now_tick(), 10u);
  EXPECT_EQ(con.PollKey(), "4");
}

// A key-down that yields no character still ends a pause. The buffer stays empty, so a caller
// cannot tell from PollKey what ended it.
TEST_F(KeyboardSim, ShiftAloneEndsSleepAndLeavesNothingToPoll) {
  sim.AddKeyDownOnly(5);
  con.Sleep(1);
  EXPECT_EQ(sim.now_tick(), 5u);
  EXPECT_FALSE(sim.PeekKey().has_value());
  // PollKey waits for the next thing to happen in virtual time: another key-down.
  sim.AddKeyDownOnly(30);
  EXPECT_EQ(keyboard().PollKey(), "");
}

TEST_F(KeyboardSim, KeyAlreadyWaitingDoesNotShortenSleep) {
  sim.AddKey(0, Key{'1', 0x02});
  // Needed to move the key from the script into the buffer before the measured pause begins.
  con.Sleep(0);  // ended by that key, which stays in the buffer
  ASSERT_TRUE(sim.PeekKey().has_value());
  const uint64_t start = sim.now_tick();
  con.Sleep(1);
  // What ends a pause is a new key-down and not a filled buffer; otherwise the key left over from
  // the first call would end this one at once.
  EXPECT_EQ(sim.now_tick(), start + 18);
  EXPECT_EQ(con.PollKey(), "1");
}

TEST_F(KeyboardSim, KeyTypedBeforeTheSleepBeganDoesNotShortenIt) {
  con.Sleep(1);
  // A key pressed while the program was busy drawing, before the pause.
  sim.AddKey(5, Key{'7', 0x08});
  // The clock stands at 18 when the key for tick 5 is added, so that key lies in the past. The
  // pause still runs its full count, 18 + 18 = 36.
  con.Sleep(1);
  EXPECT_EQ(sim.now_tick(), 36u);
  EXPECT_EQ(con.PollKey(), "7");
}

TEST_F(KeyboardSim, SleepWithoutACountdownWaitsForAKey) {
  // These three values have a tick count of 0, so the pause is open-ended. The key-down is set
  // relative to start because the clock runs on from one round to the next.
  for (const int32_t seconds : {0, -5, 131072}) {
    const uint64_t start = sim.now_tick();
    sim.AddKeyDownOnly(start + 500);
    con.Sleep(seconds);
    EXPECT_EQ(sim.now_tick(), start + 500) << seconds;
  }
}

// The key is scripted for tick 2 when the clock already stands at 18. Wait must deliver it late
// and leave the time where it is or later, as the pauses are measured against a clock that never
// runs backwards.
TEST_F(KeyboardSim, LateScriptedKeyDoesNotTurnVirtualTimeBack) {
  con.Sleep(1);
  const double now = sim.now_seconds();
  sim.AddKey(2, Key{'a', 0x1E});
  sim.Wait();
  EXPECT_GE(sim.now_seconds(), now);
  EXPECT_TRUE(sim.PeekKey().has_value());
}

// ---- Date, time and clock --------------------------------------------------

struct ClockCase {
  DateTime now;
  const char* date;
  const char* time;
  float seconds;
};

// The moment the case reads, as "1999_12_21_at_09_05_07_49".
std::string Name(const ClockCase& c) {
  const DateTime& t = c.now;
  // The name takes 25 characters and its closing zero; snprintf keeps to the array size in any
  // case.
  char name[40];
  std::snprintf(name, sizeof name, "%04d_%02d_%02d_at_%02d_%02d_%02d_%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.hundredths);
  return name;
}
void PrintTo(const ClockCase& c, std::ostream* out) { *out << Name(c); }

class KeyboardClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(KeyboardClock, TextsAndSecondsOfTheTimeOfDay) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(DateTextOf(c.now), c.date);
  EXPECT_EQ(TimeTextOf(c.now), c.time);
  // Compared exactly, not with EXPECT_FLOAT_EQ, because the rounding to single precision is itself
  // under test.
  EXPECT_EQ(ClockSecondsOf(c.now), c.seconds);
}

// The time text rounds at 50 hundredths: 07.49 gives "09:05:07" and 07.50 gives "09:05:08". The
// carry runs through minutes and hours, and 23:59:59.50 becomes "24:00:00" with the date
// unchanged. The seconds are not rounded that way: 9 * 3600 + 5 * 60 + 7.49 = 32707.49.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardClock,
    ::testing::Values(ClockCase{{1999, 12, 21, 9, 5, 7, 49}, "12-21-1999", "09:05:07", 32707.49f},
                      ClockCase{{2001, 3, 5, 9, 5, 7, 50}, "03-05-2001", "09:05:08", 32707.5f},
                      ClockCase{{1980, 1, 1, 0, 0, 0, 0}, "01-01-1980", "00:00:00", 0.0f},
                      ClockCase{{2099, 12, 31, 0, 0, 1, 50}, "12-31-2099", "00:00:02", 1.5f},
                      ClockCase{{2024, 3, 7, 23, 59, 59, 50}, "03-07-2024", "24:00:00", 86399.5f},
                      ClockCase{{2024, 3, 7, 23, 59, 59, 49}, "03-07-2024", "23:59:59", 86399.4921875f},
                      ClockCase{{2024, 3, 7, 10, 15, 59, 50}, "03-07-2024", "10:16:00", 36959.5f},
                      ClockCase{{2024, 3, 7, 10, 59, 59, 99}, "03-07-2024", "11:00:00", 39599.99f},
                      // Above 65,536 seconds single precision keeps 1/128 of a second.
                      ClockCase{{2024, 3, 7, 18, 12, 16, 1}, "03-07-2024", "18:12:16", 65536.0078125f},
                      ClockCase{{2024, 3, 7, 18, 12, 16, 99}, "03-07-2024", "18:12:17", 65536.9921875f},
                      ClockCase{{2024, 3, 7, 23, 59, 59, 99}, "03-07-2024", "24:00:00", 86399.9921875f},
                      // Just below 65,536: steps of 1/256.
                      ClockCase{{2024, 3, 7, 18, 12, 15, 99}, "03-07-2024", "18:12:16", 65535.98828125f}),
    CaseName<ClockCase>);

TEST_F(KeyboardSim, ClockReadsTheSystemTime) {
  sim.SetClock(DateTime{2001, 3, 5, 23, 59, 59, 40});
  EXPECT_EQ(con.DateText(), "03-05-2001");
  EXPECT_EQ(con.TimeText(), "23:59:59");
  EXPECT_FLOAT_EQ(con.ClockSeconds(), 86399.4f);
  sim.AddKeyDownOnly(sim::TicksIn(1.0));  // past midnight
  // Lets virtual time run to the key-down about one second later. Midnight is 0.6 seconds away, so
  // the date moves on and the seconds start again near 0.4.
  con.Sleep(0);
  EXPECT_EQ(con.DateText(), "03-06-2001");
  EXPECT_LT(con.ClockSeconds(), 1.0f);
}

// ---- A loop that reads the clock --------------------------------------------

// The printing wait's loop: read the clock until seconds have passed since
// the first reading, across a midnight, with a one-second timer event on.
struct ClockLoopCase {
  const char* name;
  DateTime start;
  uint64_t begin_tick;  // the loop begins half a tick after it
  float seconds;
};

std::string Name(const ClockLoopCase& c) { return c.name; }
void PrintTo(const ClockLoopCase& c, std::ostream* out) { *out << Name(c); }

struct ClockLoopEnd {
  uint64_t tick = 0;                 // the tick of the reading that ended it
  std::vector<uint64_t> deliveries;  // the ticks of the timer events
  int waits = 0;
};

ClockLoopEnd RunClockLoop(const ClockLoopCase& c, bool watched) {
  sim::SimPlatform sim;
  sim.SetClock(c.start);
  Console con(sim);
  con.StartUp();
  sim.AddKeyDownOnly(c.begin_tick);
  con.Sleep(0);
  ClockLoopEnd end;
  con.SetTimerEvent(1, [&] {
    end.deliveries.push_back(sim.now_tick());
    con.ReturnFromHandler();
  });
  con.EnableTimerEvent();
  const int waits_before = sim.waits();
  const float start = con.ClockSeconds();
  if (watched) con.WatchClock(start, c.seconds);
  float elapsed = 0;
  while (elapsed < c.seconds) {
    elapsed = SingleSubtract(con.ClockSeconds(), start);
    if (elapsed < 0) elapsed = SingleAdd(elapsed, 86400);
  }
  end.tick = sim.now_tick();
  end.waits = sim.waits() - waits_before;
  return end;
}

class KeyboardClockLoop : public ::testing::TestWithParam<ClockLoopCase> {};

// Told what it watches for, the loop sleeps through the ticks between the
// timer events, yet ends on the very tick a loop reading every tick ends on.
TEST_P(KeyboardClockLoop, WatchedEndsOnTheSameTickWithAWaitForEachEvent) {
  const ClockLoopCase& c = GetParam();
  const ClockLoopEnd every_tick = RunClockLoop(c, false);
  const ClockLoopEnd watched = RunClockLoop(c, true);
  EXPECT_EQ(watched.tick, every_tick.tick);
  EXPECT_EQ(watched.deliveries, every_tick.deliveries);
  EXPECT_GE(every_tick.waits, static_cast<int>(c.seconds * 18));
  // One wait for each timer event and one to the end, a few more near it.
  EXPECT_LE(watched.waits, static_cast<int>(watched.deliveries.size()) + 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardClockLoop,
                         ::testing::Values(ClockLoopCase{"Afternoon15Seconds", {2024, 3, 7, 14, 5, 9, 0}, 3, 15},
                                           ClockLoopCase{"OnTheHundredth", {2024, 3, 7, 14, 5, 9, 37}, 0, 15},
                                           ClockLoopCase{"LateStart", {2024, 3, 7, 9, 0, 0, 0}, 1234, 15},
                                           ClockLoopCase{"OneSecond", {2024, 3, 7, 14, 5, 9, 0}, 7, 1},
                                           ClockLoopCase{"HalfASecond", {2024, 3, 7, 14, 5, 9, 0}, 7, 0.5f},
                                           // Single precision keeps only 1/128 of a second here.
                                           ClockLoopCase{"CoarseSinglePrecision", {2024, 3, 7, 18, 12, 20, 0}, 5, 15},
                                           ClockLoopCase{"AcrossMidnight", {2024, 3, 7, 23, 59, 50, 0}, 2, 15},
                                           ClockLoopCase{"EndingAtMidnight", {2024, 3, 7, 23, 59, 44, 99}, 0, 15}),
                         CaseName<ClockLoopCase>);

TEST_F(KeyboardSim, AnErrorAbandonsTheWatchedClock) {
  con.SetTimerEvent(1, [&] { con.ReturnFromHandler(); });
  con.EnableTimerEvent();
  con.WatchClock(con.ClockSeconds(), 15);
  con.ArmErrorHandler(LabelId{3});
  con.Trap(RuntimeError{NumberOf(Error::kOverflow)});
  // A later loop that watches nothing reads the clock again on the next tick.
  const uint64_t before = sim.now_tick();
  con.ClockSeconds();
  EXPECT_EQ(sim.now_tick(), before + 1);
}

// ---- Redirected standard input --------------------------------------------

TEST(KeyboardRedirected, PollKeyReadsBytesAndTheEndOfInputEndsTheProgram) {
  // Built here and not by KeyboardSim, whose constructor starts the console before a test could
  // redirect stdin.
  sim::SimPlatform sim;
  sim.SetStdin("1\x1b\xE0");
  Console con(sim);
  con.StartUp();
  EXPECT_EQ(con.PollKey(), "1");
  EXPECT_EQ(con.PollKey(), "\x1b");
  EXPECT_EQ(con.PollKey(), "\xE0");  // a byte, not a marker of the grey keys
  try {
    // The fourth call finds no bytes left. The simulated machine reports the end of the program as
    // a sim::Exited exception, which carries the exit code back to the test.
    con.PollKey();
    FAIL() << "the program went on after the end of its input";
  } catch (const sim::Exited& exited) {
    EXPECT_EQ(exited.code, 0);
  }
  EXPECT_EQ(sim.stdout_bytes(), "");  // ended as by EndProgram: nothing written
}

}  // namespace
}  // namespace tavo
