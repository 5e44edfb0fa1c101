// When a wait must return although no key comes: every waiter against the
// ticks it may sleep through, and how far a clock loop may sleep.
#include "console/wake_deadline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "console/platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

constexpr std::optional<uint32_t> kNoTick = std::nullopt;

struct WakeCase {
  const char* name;
  WakeState state;
  std::optional<uint32_t> ticks;
};

std::string Name(const WakeCase& c) { return c.name; }
void PrintTo(const WakeCase& c, std::ostream* out) { *out << Name(c); }

class WakeTicksTable : public ::testing::TestWithParam<WakeCase> {};

TEST_P(WakeTicksTable, IsTheSoonestTickTheWaiterNeeds) { EXPECT_EQ(WakeTicks(GetParam().state), GetParam().ticks); }

// The state x event table: each waiter with nothing, a pause's countdown, the
// timer on, an event already due, a watched clock, and their combinations.
INSTANTIATE_TEST_SUITE_P(Key, WakeTicksTable,
                         ::testing::Values(WakeCase{"Nothing", {.waiter = Waiter::Key}, kNoTick},
                                           WakeCase{"TimerOn", {.waiter = Waiter::Key, .timer_ticks = 7}, kNoTick},
                                           WakeCase{"EventDue", {.waiter = Waiter::Key, .event_due = true}, kNoTick},
                                           WakeCase{"Countdown", {.waiter = Waiter::Key, .pause_ticks = 3}, kNoTick}),
                         CaseName<WakeCase>);
INSTANTIATE_TEST_SUITE_P(
    Poll, WakeTicksTable,
    ::testing::Values(
        WakeCase{"Nothing", {.waiter = Waiter::Poll}, kNoTick},
        WakeCase{"TimerOnFiresIn18", {.waiter = Waiter::Poll, .timer_ticks = 18}, 18},
        WakeCase{"EventDueNextTick", {.waiter = Waiter::Poll, .event_due = true}, 1},
        WakeCase{"EventDueBeforeTheTimer", {.waiter = Waiter::Poll, .timer_ticks = 9, .event_due = true}, 1},
        WakeCase{"PauseCountdownIgnored", {.waiter = Waiter::Poll, .pause_ticks = 3}, kNoTick},
        WakeCase{"ClockIgnored", {.waiter = Waiter::Poll, .clock_ticks = 4}, kNoTick}),
    CaseName<WakeCase>);
INSTANTIATE_TEST_SUITE_P(
    Pause, WakeTicksTable,
    ::testing::Values(WakeCase{"NoCountdownNoTimer", {.waiter = Waiter::Pause}, kNoTick},
                      WakeCase{"CountdownAlone", {.waiter = Waiter::Pause, .pause_ticks = 36}, 36},
                      WakeCase{"TimerAlone", {.waiter = Waiter::Pause, .timer_ticks = 18}, 18},
                      WakeCase{"TimerBeforeTheEnd", {.waiter = Waiter::Pause, .pause_ticks = 36, .timer_ticks = 5}, 5},
                      WakeCase{"EndBeforeTheTimer", {.waiter = Waiter::Pause, .pause_ticks = 2, .timer_ticks = 5}, 2},
                      WakeCase{"LastTick", {.waiter = Waiter::Pause, .pause_ticks = 1}, 1},
                      // A firing before the pause began does not end it.
                      WakeCase{"EventDueIgnored", {.waiter = Waiter::Pause, .pause_ticks = 36, .event_due = true}, 36},
                      WakeCase{"EventDueAloneWaitsForAKey", {.waiter = Waiter::Pause, .event_due = true}, kNoTick}),
    CaseName<WakeCase>);
INSTANTIATE_TEST_SUITE_P(
    Clock, WakeTicksTable,
    ::testing::Values(
        WakeCase{"NextTick", {.waiter = Waiter::Clock}, 1},
        WakeCase{"WatchedReading", {.waiter = Waiter::Clock, .clock_ticks = 250}, 250},
        WakeCase{"TimerBeforeTheReading", {.waiter = Waiter::Clock, .timer_ticks = 18, .clock_ticks = 250}, 18},
        WakeCase{"ReadingBeforeTheTimer", {.waiter = Waiter::Clock, .timer_ticks = 18, .clock_ticks = 4}, 4},
        WakeCase{"EventDueNextTick", {.waiter = Waiter::Clock, .event_due = true, .clock_ticks = 250}, 1},
        WakeCase{"ZeroReadsAsOne", {.waiter = Waiter::Clock, .clock_ticks = 0}, 1},
        WakeCase{"PauseCountdownIgnored", {.waiter = Waiter::Clock, .pause_ticks = 3, .clock_ticks = 9}, 9}),
    CaseName<WakeCase>);

// ---- The clock -------------------------------------------------------------

struct ElapsedCase {
  const char* name;
  float from, to;
  double elapsed;
};

std::string Name(const ElapsedCase& c) { return c.name; }
void PrintTo(const ElapsedCase& c, std::ostream* out) { *out << Name(c); }

class ClockElapsedTable : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ClockElapsedTable, CountsAcrossMidnight) {
  EXPECT_DOUBLE_EQ(ClockElapsed(GetParam().from, GetParam().to), GetParam().elapsed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockElapsedTable,
                         ::testing::Values(ElapsedCase{"SameReading", 50709.5f, 50709.5f, 0},
                                           ElapsedCase{"Later", 50709.5f, 50724.5f, 15},
                                           ElapsedCase{"AcrossMidnight", 86390.0f, 5.0f, 15},
                                           ElapsedCase{"FromMidnight", 0.0f, 15.0f, 15}),
                         CaseName<ElapsedCase>);

// A loop that wants r more seconds wakes at a tick before the reading gets
// there, however the reading lies within its tick: readings cut to
// hundredths, rounded to single precision, taken anywhere in the tick.
TEST(ClockWaitTicks, NeverSleepsPastTheReadingItWaitsFor) {
  for (double remaining = 0; remaining < 20; remaining += 0.0037) {
    const uint32_t ticks = ClockWaitTicks(remaining);
    ASSERT_GE(ticks, 1u) << remaining;
    if (ticks == 1) continue;  // the next tick is as soon as a wait can end
    // The last tick it sleeps through comes at most (ticks - 1) periods after
    // a reading taken at the very start of its tick; a hundredth may have
    // been cut from each reading and half a step of single precision near
    // midnight (1/256 s) added to or taken from each.
    const double latest_before = (ticks - 1) / kTicksPerSecond + 0.01 + 2.0 / 256;
    EXPECT_LT(latest_before, remaining) << remaining;
  }
}

TEST(ClockWaitTicks, SleepsToWithinTwoTicksOfTheReading) {
  for (const double remaining : {0.5, 1.0, 14.99, 15.0, 3600.0}) {
    const double slept = ClockWaitTicks(remaining) / kTicksPerSecond;
    EXPECT_LT(slept, remaining + 1 / kTicksPerSecond) << remaining;
    EXPECT_GT(slept, remaining - 2 / kTicksPerSecond) << remaining;
  }
  EXPECT_EQ(ClockWaitTicks(0), 1u);
  EXPECT_EQ(ClockWaitTicks(-3), 1u);
  EXPECT_EQ(ClockWaitTicks(1e12), UINT32_MAX);
}

}  // namespace
}  // namespace tavo
