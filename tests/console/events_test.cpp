// Timer events and error trapping: the timer trap's transitions for every
// state and event, the trap and delivery rules, then whole runs on the
// simulated machine in virtual ticks: the rhythm of deliveries, handlers that
// disable the event or run too long, errors while an event is pending or
// while the error handler runs, the pause key and the printer-echo key.
#include "console/events.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/runtime_error.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

using namespace std::string_literals;

// ---- Interval ----------------------------------------------------------------

struct IntervalCase {
  // Whole seconds, the unit that SetTimerEvent is given in the runs further down; the expected
  // interval beside it is in clock ticks.
  int32_t seconds;
  uint32_t ticks;
};

// CaseName builds each test's name from this overload, so two cases in one table must not produce
// the same text. PrintTo below reuses it for the value shown in a failure message.
std::string Name(const IntervalCase& c) { return "Seconds" + NamePart(c.seconds); }
void PrintTo(const IntervalCase& c, std::ostream* out) { *out << Name(c); }

class EventsInterval : public ::testing::TestWithParam<IntervalCase> {};

// The expected values are seconds times 18.2, rounded: 3 s is 54.6 and becomes 55, while 6 s is
// 109.2 and becomes 109.
TEST_P(EventsInterval, EighteenASecondPlusAFifthRoundedToNearest) {
  EXPECT_EQ(TimerIntervalTicks(GetParam().seconds), GetParam().ticks);
}

// The table mixes values that round down (1, 2, 6), values that round up (3, 4) and products that
// are already whole (5 s is 91, 15 s is 273). The last is the longest period that SetTimerEvent
// accepts.
INSTANTIATE_TEST_SUITE_P(Table, EventsInterval,
                         ::testing::Values(IntervalCase{1, 18}, IntervalCase{2, 36}, IntervalCase{3, 55},
                                           IntervalCase{4, 73}, IntervalCase{5, 91}, IntervalCase{6, 109},
                                           IntervalCase{15, 273}, IntervalCase{86400, 1572480}),
                         CaseName<IntervalCase>);

// ---- The timer trap: every state and event -----------------------------------

using State = TimerState;
// Name(TransitionCase) indexes an array of names with these values, so a new event or a new order
// must be matched there. LastTick is a tick taken with the countdown at 1, not a separate
// operation of the trap.
enum class Event { Tick, LastTick, Poll, Enable, Disable, Set, Return };

// The fields that the transitions change.
struct Fields {
  State state;
  bool occurred, fired, pending;
  uint32_t countdown;
  // Compares member by member, so a transition that alters a field it should leave alone fails as
  // well. The handler flag and the interval are not part of Fields; the plain tests below check
  // them.
  friend bool operator==(const Fields&, const Fields&) = default;
};

// The names stand in the order of TimerState's enumerators, and a state added there needs an entry
// here, or the index runs past the array.
const char* StateName(State state) {
  const char* names[] = {"Off", "On", "Running"};
  return names[static_cast<int>(state)];
}

// Lets a failed EXPECT_EQ print the fields by name.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
  return out << "{" << StateName(f.state) << " occurred " << f.occurred << " fired " << f.fired << " pending "
             << f.pending << " countdown " << f.countdown << "}";
}

// Aggregate initialization goes by position: the order here must follow the members of Fields. The
// three bools would swap without any complaint from the compiler.
Fields FieldsOf(const TimerTrap& t) { return {t.state, t.occurred, t.fired, t.pending, t.countdown}; }

// A trap with a handler and an interval of 18, 5 ticks into its count. An
// occurrence of an On trap stands in the pending queue.
TimerTrap Make(State state, bool occurred) {
  TimerTrap trap;
  trap.has_handler = true;
  trap.interval = 18;
  trap.countdown = 5;
  trap.state = state;
  trap.occurred = occurred;
  // Only an On trap queues its occurrence. An Off or Running trap may remember one in `occurred`
  // while `pending` stays false, so the starting states obey the rule that the table expects of
  // the results.
  trap.pending = occurred && state == State::On;
  return trap;
}

// Runs one event on the trap. Some events first change a field, so that the transition has
// something to act on; the expected fields in the table include those changes.
void Apply(TimerTrap& trap, Event event) {
  switch (event) {
    case Event::Tick: TickTimer(trap); break;
    case Event::LastTick:
      // Makes this tick the last of the count. An Off trap does not count, so its 1 is still there
      // afterwards, which is why the table expects With(kOff, 1).
      trap.countdown = 1;
      TickTimer(trap);
      break;
    case Event::Poll:
      // Gives the poller a firing to take. Every Poll row expects `fired` to be false afterwards,
      // even for an Off trap, where the firing is dropped without being recorded.
      trap.fired = true;
      PollTimer(trap);
      break;
    case Event::Enable: EnableTimer(trap); break;
    case Event::Disable:
      // A firing not yet polled must be cleared by Disable too; without this line the expected
      // `fired` of false would prove nothing.
      trap.fired = true;
      DisableTimer(trap);
      break;
    // 55 differs from both the running count of 5 and the old interval of 18, so the countdown
    // shows which value was loaded.
    case Event::Set: SetTimer(trap, 55); break;
    case Event::Return: ReturnFromTimerHandler(trap); break;
  }
}

struct TransitionCase {
  State state;
  bool occurred;
  Event event;
  Fields after;
};

// Produces names such as RunningOccurred_Poll. State, occurrence and event together are unique for
// each row of the table.
std::string Name(const TransitionCase& c) {
  const char* events[] = {"Tick", "LastTick", "Poll", "Enable", "Disable", "Set", "Return"};
  return std::string(StateName(c.state)) + (c.occurred ? "Occurred" : "") + "_" + events[static_cast<int>(c.event)];
}
void PrintTo(const TransitionCase& c, std::ostream* out) { *out << Name(c); }

class EventsTimerTrap : public ::testing::TestWithParam<TransitionCase> {};

// Each case starts from a fresh trap, applies a single event and compares the fields with the
// expected ones.
TEST_P(EventsTimerTrap, Transition) {
  const TransitionCase& c = GetParam();
  TimerTrap trap = Make(c.state, c.occurred);
  Apply(trap, c.event);
  EXPECT_EQ(FieldsOf(trap), c.after);
}

//                                  occurred fired pending countdown
constexpr Fields kOff{State::Off, false, false, false, 5};
// An occurrence remembered while Off is not queued: `pending` stays false until Enable turns the
// trap on.
constexpr Fields kOffOccurred{State::Off, true, false, false, 5};
constexpr Fields kOn{State::On, false, false, false, 5};
// The one constant with `pending` set. Polling an On trap, enabling one with a remembered
// occurrence and returning from a handler that missed a firing all lead here.
constexpr Fields kOnOccurred{State::On, true, false, true, 5};
constexpr Fields kRunning{State::Running, false, false, false, 5};
constexpr Fields kRunningOccurred{State::Running, true, false, false, 5};

// A copy of f with another countdown. `fired` is overwritten as well and becomes false unless it
// is passed, so the LastTick rows of counting traps must ask for it: With(kOn, 18, true).
constexpr Fields With(Fields f, uint32_t countdown, bool fired = false) {
  f.countdown = countdown;
  f.fired = fired;
  return f;
}

using S = State;
using E = Event;

// Covers all 42 combinations: three states, with and without an occurrence, times seven events.
// Since each trap starts at 5 with an interval of 18, a result of 5 means the count was untouched,
// 4 that it ticked and 18 that it was reloaded.
INSTANTIATE_TEST_SUITE_P(
    Table, EventsTimerTrap,
    ::testing::Values(
        // A tick counts down only while counting; the last one reloads the interval and fires.
        TransitionCase{S::Off, false, E::Tick, kOff}, TransitionCase{S::Off, true, E::Tick, kOffOccurred},
        TransitionCase{S::On, false, E::Tick, With(kOn, 4)}, TransitionCase{S::On, true, E::Tick, With(kOnOccurred, 4)},
        TransitionCase{S::Running, false, E::Tick, With(kRunning, 4)},
        TransitionCase{S::Running, true, E::Tick, With(kRunningOccurred, 4)},
        TransitionCase{S::Off, false, E::LastTick, With(kOff, 1)},
        TransitionCase{S::Off, true, E::LastTick, With(kOffOccurred, 1)},
        TransitionCase{S::On, false, E::LastTick, With(kOn, 18, true)},
        TransitionCase{S::On, true, E::LastTick, With(kOnOccurred, 18, true)},
        TransitionCase{S::Running, false, E::LastTick, With(kRunning, 18, true)},
        TransitionCase{S::Running, true, E::LastTick, With(kRunningOccurred, 18, true)},
        // The poller takes a firing: queued when on, remembered when held, absorbed when one waits.
        TransitionCase{S::Off, false, E::Poll, kOff}, TransitionCase{S::Off, true, E::Poll, kOffOccurred},
        TransitionCase{S::On, false, E::Poll, kOnOccurred}, TransitionCase{S::On, true, E::Poll, kOnOccurred},
        TransitionCase{S::Running, false, E::Poll, kRunningOccurred},
        TransitionCase{S::Running, true, E::Poll, kRunningOccurred},
        // Enable restarts the count only from Off; a remembered occurrence is queued.
        TransitionCase{S::Off, false, E::Enable, With(kOn, 18)},
        TransitionCase{S::Off, true, E::Enable, With(kOnOccurred, 18)}, TransitionCase{S::On, false, E::Enable, kOn},
        TransitionCase{S::On, true, E::Enable, kOnOccurred}, TransitionCase{S::Running, false, E::Enable, kOn},
        TransitionCase{S::Running, true, E::Enable, kOnOccurred},
        // Disable forgets everything, the firing and the queued occurrence included.
        TransitionCase{S::Off, false, E::Disable, kOff}, TransitionCase{S::Off, true, E::Disable, kOff},
        TransitionCase{S::On, false, E::Disable, kOff}, TransitionCase{S::On, true, E::Disable, kOff},
        TransitionCase{S::Running, false, E::Disable, kOff}, TransitionCase{S::Running, true, E::Disable, kOff},
        // Set restarts the count and leaves counting as it was.
        TransitionCase{S::Off, false, E::Set, With(kOff, 55)},
        TransitionCase{S::Off, true, E::Set, With(kOffOccurred, 55)},
        TransitionCase{S::On, false, E::Set, With(kOn, 55)}, TransitionCase{S::On, true, E::Set, With(kOnOccurred, 55)},
        TransitionCase{S::Running, false, E::Set, With(kRunning, 55)},
        TransitionCase{S::Running, true, E::Set, With(kRunningOccurred, 55)},
        // Return releases a held trap that is still on and queues what came meanwhile.
        TransitionCase{S::Off, false, E::Return, kOff}, TransitionCase{S::Off, true, E::Return, kOffOccurred},
        TransitionCase{S::On, false, E::Return, kOn}, TransitionCase{S::On, true, E::Return, kOnOccurred},
        TransitionCase{S::Running, false, E::Return, kOn}, TransitionCase{S::Running, true, E::Return, kOnOccurred}),
    CaseName<TransitionCase>);

// Covers two ways into the queue: a firing polled while On, and an occurrence remembered while Off
// and then enabled. Without a handler both leave `pending` false, though the poll still records
// the occurrence.
TEST(EventsTimerTrapPlain, WithoutAHandlerNothingIsQueued) {
  TimerTrap on = Make(State::On, false);
  on.has_handler = false;
  Apply(on, Event::Poll);
  EXPECT_TRUE(on.occurred);
  EXPECT_FALSE(on.pending);

  TimerTrap off = Make(State::Off, true);
  off.has_handler = false;
  Apply(off, Event::Enable);
  EXPECT_FALSE(off.pending);
}

// Checks the two fields that the transition table leaves out of its comparison.
TEST(EventsTimerTrapPlain, SetGivesTheTrapItsHandler) {
  TimerTrap trap;
  EXPECT_FALSE(trap.has_handler);
  SetTimer(trap, 18);
  EXPECT_TRUE(trap.has_handler);
  EXPECT_EQ(trap.interval, 18u);
}

// In 60 ticks an interval of 18 fits three times, with 6 ticks left over. The reload happens on
// the firing tick itself, so no tick is lost between periods.
TEST(EventsTimerTrapPlain, FiringsKeepTheirRhythm) {
  TimerTrap trap;
  SetTimer(trap, 18);
  EnableTimer(trap);
  std::vector<int> firings;
  for (int tick = 1; tick <= 60; ++tick) {
    TickTimer(trap);
    if (trap.fired) {
      firings.push_back(tick);
      // Stands in for the poller. TickTimer never clears the flag, so without this every tick
      // after the 18th would be recorded as a firing.
      trap.fired = false;
    }
  }
  EXPECT_EQ(firings, (std::vector<int>{18, 36, 54}));
}

struct TrapCase {
  uint16_t number;
  // `armed` says that an error handler is set, `handling` that it is running now; `trapped` is the
  // expected answer.
  bool armed, handling, trapped;
};

std::string Name(const TrapCase& c) {
  return "Error" + NamePart(c.number) + (c.armed ? "Armed" : "Unarmed") + NamePart(c.handling, "InHandler");
}
void PrintTo(const TrapCase& c, std::ostream* out) { *out << Name(c); }

class EventsIsTrapped : public ::testing::TestWithParam<TrapCase> {};

TEST_P(EventsIsTrapped, OnlyNumbersUpTo255WithAnArmedHandlerThatIsNotRunning) {
  const TrapCase& c = GetParam();
  EXPECT_EQ(IsTrapped(c.number, c.armed, c.handling), c.trapped);
}

// Error 6 goes through all four combinations of armed and handling. The other rows keep the
// handler armed and idle and vary only the number, with 255 and 256 on either side of the limit.
INSTANTIATE_TEST_SUITE_P(Table, EventsIsTrapped,
                         ::testing::Values(TrapCase{6, false, false, false}, TrapCase{6, true, false, true},
                                           TrapCase{6, true, true, false}, TrapCase{6, false, true, false},
                                           TrapCase{1, true, false, true}, TrapCase{255, true, false, true},
                                           TrapCase{256, true, false, false}, TrapCase{0x9A00, true, false, false}),
                         CaseName<TrapCase>);

struct DeliverCase {
  // The first three are the arguments of MayDeliver in their order, and `deliver` is the expected
  // result.
  bool pending, handling_error, ending, deliver;
};

std::string Name(const DeliverCase& c) {
  return std::string(c.pending ? "Pending" : "NonePending") + NamePart(c.handling_error, "InErrorHandler") +
         NamePart(c.ending, "Ending");
}
void PrintTo(const DeliverCase& c, std::ostream* out) { *out << Name(c); }

class EventsMayDeliver : public ::testing::TestWithParam<DeliverCase> {};

TEST_P(EventsMayDeliver, OnlyAPendingEventOutsideTheErrorHandlerAndBeforeTheEnd) {
  const DeliverCase& c = GetParam();
  EXPECT_EQ(MayDeliver(c.pending, c.handling_error, c.ending), c.deliver);
}

// Starting from the one row that delivers, the next three each change a single condition, so each
// is shown to prevent delivery by itself. The last row sets both blockers together.
INSTANTIATE_TEST_SUITE_P(Table, EventsMayDeliver,
                         ::testing::Values(DeliverCase{true, false, false, true},
                                           DeliverCase{false, false, false, false},
                                           DeliverCase{true, true, false, false}, DeliverCase{true, false, true, false},
                                           DeliverCase{true, true, true, false}),
                         CaseName<DeliverCase>);

// ---- Whole runs on the simulated machine -------------------------------------

constexpr LabelId kHandler{50};
// Differs from kHandler so that the label returned by Step tells which of two armed handlers was
// chosen.
constexpr LabelId kOtherHandler{51};
constexpr LabelId kResume{60};

class EventsRun : public ::testing::Test {
 protected:
  EventsRun() { con.StartUp(); }

  // Statement boundaries, one PollKey pass each, up to and including the
  // boundary at virtual tick `tick`: the passes wake for the timer events
  // and once after that tick. Keys polled are kept.
  void RunThrough(uint64_t tick) {
    sim.AddWakeUp(tick + 1);
    while (sim.now_tick() <= tick) {
      std::string key = con.PollKey();
      if (!key.empty()) keys.push_back(key);
    }
  }
  // A timer handler that notes the tick of each delivery and returns.
  std::function<void()> Recorder() {
    return [this] {
      deliveries.push_back(sim.now_tick());
      con.ReturnFromHandler();
    };
  }
  // Runs a step; a raised error goes where Console::Trap sends it.
  template <typename Statements>
  std::optional<LabelId> Step(Statements statements) {
    try {
      statements();
    } catch (const RuntimeError& error) {
      return con.Trap(error);
    }
    return std::nullopt;
  }

  // Must be declared before `con`, which is built on it: members are constructed in this order and
  // destroyed in the reverse order.
  sim::SimPlatform sim;
  Console con{sim};
  std::vector<uint64_t> deliveries;
  std::vector<std::string> keys;
};

// The count starts at tick 0, so deliveries fall on multiples of 18. The run ends at 80, before
// the next one at 90.
TEST_F(EventsRun, FirstEventOnThe18thTickThenEvery18) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  RunThrough(80);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18, 36, 54, 72}));
}

TEST_F(EventsRun, FirstEventComes17To18TickTimesAfterEnable) {
  sim.AddKeyDownOnly(3);  // Enable falls between two ticks
  con.Sleep(0);
  std::vector<double> at;
  con.SetTimerEvent(1, [&] {
    at.push_back(sim.now_seconds());
    con.ReturnFromHandler();
  });
  const double enabled = sim.now_seconds();
  con.EnableTimerEvent();
  RunThrough(60);
  ASSERT_EQ(at.size(), 3u);
  // Converts seconds to ticks. Enable falls inside a tick, so the first of the 18 counted ticks
  // arrives after less than a full tick's time, and the wait lies between 17 and 18. Later gaps
  // are whole and need only a tolerance for floating-point arithmetic.
  const double first = (at[0] - enabled) * kTicksPerSecond;
  EXPECT_GT(first, 17.0);
  EXPECT_LE(first, 18.0);
  EXPECT_NEAR((at[1] - at[0]) * kTicksPerSecond, 18.0, 1e-6);
  EXPECT_NEAR((at[2] - at[1]) * kTicksPerSecond, 18.0, 1e-6);
}

// Fifteen seconds are 273 ticks. The 15th event comes at 270 and the 16th at 288, which is 288 /
// 18.2 = 15.82 seconds.
TEST_F(EventsRun, FifteenSecondsHold15EventsAndThe16thComesAt15Point8) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  while (sim.now_seconds() < 15.0) con.PollKey();
  EXPECT_EQ(deliveries.size(), 15u);
  RunThrough(300);
  // Must stop the test on failure, since the next line reads element 15.
  ASSERT_GE(deliveries.size(), 16u);
  EXPECT_EQ(deliveries[15], 288u);
  EXPECT_NEAR(288 / kTicksPerSecond, 15.82, 0.01);
}

TEST_F(EventsRun, DisableInsideTheHandlerStopsFurtherEvents) {
  con.SetTimerEvent(1, [&] {
    deliveries.push_back(sim.now_tick());
    // Disable comes before the return on purpose: returning must not switch the trap on again. In
    // the table, Off followed by Return stays Off.
    con.DisableTimerEvent();
    con.ReturnFromHandler();
  });
  con.EnableTimerEvent();
  sim.AddKeyDownOnly(19);  // the ticks stop with the timer: this ends the last key poll
  RunThrough(18);
  const uint64_t start = sim.now_tick();
  con.Sleep(5);  // not cut short by any event
  // Five seconds are 91 ticks. With the timer still on, a firing would have ended the sleep
  // earlier.
  EXPECT_EQ(sim.now_tick(), start + 91);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18}));
  EXPECT_EQ(con.events().timer().state, TimerState::Off);
}

// Delivery at 18 plus a sleep of 55 ticks brings the clock to 73. The firing at 36 is remembered
// and those at 54 and 72 are absorbed by it, so one late delivery follows. The count ran on
// throughout, so the next ones are at 90 and 108, not 18 ticks after the late one.
TEST_F(EventsRun, HandlerLongerThanItsIntervalGetsOneOccurrenceRightAfterAndLosesTheRest) {
  bool first = true;
  con.SetTimerEvent(1, [&] {
    deliveries.push_back(sim.now_tick());
    // Only the first delivery sleeps; otherwise each later one would overrun as well and hide the
    // return to the normal rhythm.
    if (first) {
      first = false;
      con.Sleep(3);  // 55 ticks: firings at 36, 54 and 72 come meanwhile
    }
    con.ReturnFromHandler();
  });
  con.EnableTimerEvent();
  RunThrough(110);
  // Back at tick 73; the next boundary (after that PollKey pass) is at 74.
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18, 74, 90, 108}));
}

// The sleep would last 36 ticks, but the firing at 18 ends it. The handler waits for the PollKey
// that follows.
TEST_F(EventsRun, TimerEventEndsASleepWhileOn) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  con.Sleep(2);
  EXPECT_EQ(sim.now_tick(), 18u);
  EXPECT_TRUE(deliveries.empty());  // delivered at the next boundary, not inside the pause
  con.PollKey();
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18}));
}

// The second Enable comes at tick 10. Had it restarted the count, the first delivery would be at
// 28 instead of 18.
TEST_F(EventsRun, EnableTwiceDoesNotRestartTheCount) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  RunThrough(9);
  con.EnableTimerEvent();
  RunThrough(40);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18, 36}));
}

// The restart is at tick 10, with 8 ticks left in the old count. Going through Off discards them,
// so deliveries come at 28 and 46.
TEST_F(EventsRun, DisableThenEnableStartsAgainFromTheFullInterval) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  RunThrough(9);
  const uint64_t restart = sim.now_tick();
  con.DisableTimerEvent();
  con.EnableTimerEvent();
  RunThrough(restart + 40);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{restart + 18, restart + 36}));
}

// Unlike a second Enable, setting the event again reloads the count even while the timer is on:
// the delivery due at 18 moves to 28.
TEST_F(EventsRun, SetTimerEventRestartsACountInProgress) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  RunThrough(9);
  const uint64_t restart = sim.now_tick();
  con.SetTimerEvent(1, Recorder());
  RunThrough(restart + 20);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{restart + 18}));
}

// Enabling is allowed without a handler and raises no error, but nothing can be queued.
TEST_F(EventsRun, EnableWithoutSetTimerEventDeliversNothing) {
  con.EnableTimerEvent();
  RunThrough(200);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_FALSE(con.events().timer().pending);
}

// Setting the event alone does not start the count. The time spent before Enable is not credited:
// the first delivery comes a full 18 ticks after it.
TEST_F(EventsRun, DisabledTimerCountsNothingAndRemembersNothing) {
  con.SetTimerEvent(1, Recorder());
  sim.AddKeyDownOnly(100);
  con.Sleep(0);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_FALSE(con.events().timer().counting());
  con.EnableTimerEvent();
  const uint64_t enabled = sim.now_tick();
  RunThrough(enabled + 18);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{enabled + 18}));
}

struct PeriodCase {
  int32_t seconds;
  // The expected error number, or nullopt when the period is accepted.
  std::optional<uint16_t> error;
};

std::string Name(const PeriodCase& c) { return "Seconds" + NamePart(c.seconds); }
void PrintTo(const PeriodCase& c, std::ostream* out) { *out << Name(c); }

// EventsRun already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class EventsPeriod : public EventsRun, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(EventsPeriod, PeriodOutside1To86400IsError5) {
  EXPECT_EQ(ErrorOf([&] { con.SetTimerEvent(GetParam().seconds, Recorder()); }), GetParam().error);
}

// Both limits are tested from inside and outside. The smallest int32_t is written as a subtraction
// because 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(Cases, EventsPeriod,
                         ::testing::Values(PeriodCase{0, 5}, PeriodCase{-1, 5}, PeriodCase{86401, 5},
                                           PeriodCase{-2147483647 - 1, 5}, PeriodCase{1, std::nullopt},
                                           PeriodCase{86400, std::nullopt}),
                         CaseName<PeriodCase>);

// The period must be checked before anything is changed. The delivery at 18 shows that the
// handler, the count and the On state all survived the refused call.
TEST_F(EventsRun, RefusedPeriodLeavesTheTimerAsItWas) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  EXPECT_EQ(ErrorOf([&] { con.SetTimerEvent(0, [] {}); }), 5);
  RunThrough(20);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18}));
}

TEST_F(EventsRun, LongestPeriodIsItsTickCount) {
  con.SetTimerEvent(86400, Recorder());
  EXPECT_EQ(con.events().timer().interval, 1572480u);
}

// Returning with no timer handler running is error 3; leaving an error handler that was never
// entered is error 20.
TEST_F(EventsRun, MisusedHandlerEndsRaiseTheirErrors) {
  EXPECT_EQ(ErrorOf([&] { con.ReturnFromHandler(); }), 3);
  EXPECT_EQ(ErrorOf([&] { con.LeaveHandlerAt(kResume); }), 20);
  con.ArmErrorHandler(kHandler);
  EXPECT_EQ(ErrorOf([&] { con.LeaveHandlerAt(kResume); }), 20);  // armed, but no error taken
}

TEST_F(EventsRun, ReturnFromHandlerAfterTheHandlerReturnedIsError3) {
  std::optional<uint16_t> second;
  con.SetTimerEvent(1, [&] {
    deliveries.push_back(sim.now_tick());
    con.ReturnFromHandler();
    // The second return is tried inside the handler, after the first has already released the
    // trap. ErrorOf catches the error there, so it does not escape through the delivery, and
    // `second` keeps its number for the check below.
    second = ErrorOf([&] { con.ReturnFromHandler(); });
  });
  con.EnableTimerEvent();
  RunThrough(18);
  EXPECT_EQ(second, 3);
}

// Taking an error sets `handling` and stores its number; LeaveHandlerAt clears both and hands back
// the label to resume at. The arming itself is untouched.
TEST_F(EventsRun, TrappedErrorGoesToTheHandlerAndLeaveHandlerAtResumes) {
  con.ArmErrorHandler(kHandler);
  EXPECT_EQ(Step([] { RaiseError(Error::kOutOfPaper); }), kHandler);
  EXPECT_TRUE(con.events().error_trap().handling);
  EXPECT_EQ(con.events().error_trap().current_error, 27);
  EXPECT_EQ(con.LeaveHandlerAt(kResume), kResume);
  EXPECT_FALSE(con.events().error_trap().handling);
  EXPECT_EQ(con.events().error_trap().current_error, 0);
  // Still armed: a second error enters it again.
  EXPECT_EQ(Step([] { RaiseError(Error::kOverflow); }), kHandler);
}

// Arming does not end the handler that is running. The new label counts from the next trapped
// error, after LeaveHandlerAt.
TEST_F(EventsRun, ArmingAgainReplacesTheLabelEvenInsideTheHandler) {
  con.ArmErrorHandler(kHandler);
  EXPECT_EQ(Step([] { RaiseError(Error::kOverflow); }), kHandler);
  con.ArmErrorHandler(kOtherHandler);
  EXPECT_TRUE(con.events().error_trap().handling);
  con.LeaveHandlerAt(kResume);
  EXPECT_EQ(Step([] { RaiseError(Error::kOverflow); }), kOtherHandler);
}

TEST_F(EventsRun, ErrorWhileAnEventIsPendingRunsTheErrorHandlerFirst) {
  con.ArmErrorHandler(kHandler);
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  // Leaves the clock at 17, so the PollKey in the step starts before the firing and ends on it,
  // with no boundary in between to deliver the event.
  RunThrough(16);
  // The step that fails waits past the 18th tick before failing.
  const auto label = Step([&] {
    con.PollKey();
    // Returns from the lambda only, not from the test. Step would then yield nullopt, and the
    // ASSERT_EQ on the label stops the test.
    ASSERT_EQ(sim.now_tick(), 18u);
    RaiseError(Error::kOverflow);
  });
  ASSERT_EQ(label, kHandler);
  con.MoveCursor(10, 1);  // a handler statement: its boundary sees the event, but holds it
  EXPECT_TRUE(con.events().timer().pending);
  EXPECT_TRUE(deliveries.empty());
  // Leaving the handler is not a boundary by itself, so the held event is still waiting after it.
  con.LeaveHandlerAt(kResume);
  EXPECT_TRUE(deliveries.empty());
  con.EnterLabel(10, LabelId{0});  // the resume label's boundary
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{18}));
}

// The firing at 18 waits, and those at 36, 54 and 72 are absorbed by it. RunThrough(80) leaves the
// clock at 81, where the resume label delivers the one event; the next falls on 90, five intervals
// after the start.
TEST_F(EventsRun, TimerEventsWaitWhileTheErrorHandlerRuns) {
  con.ArmErrorHandler(kHandler);
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  RunThrough(10);
  ASSERT_EQ(Step([] { RaiseError(Error::kDeviceTimeout); }), kHandler);
  RunThrough(80);  // the handler's key loop: firings at 18, 36, 54 and 72
  EXPECT_TRUE(deliveries.empty());
  con.LeaveHandlerAt(kResume);
  con.EnterLabel(10, LabelId{0});
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{81}));  // one, remembered
  RunThrough(100);
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{81, 90}));  // the rhythm is kept
}

TEST_F(EventsRun, ErrorInTheErrorHandlerIsUntrappedAndEndsTheProgram) {
  con.ArmErrorHandler(kHandler);
  con.EnterLabel(101, LabelId{7});
  ASSERT_EQ(Step([] { RaiseError(Error::kDeviceTimeout); }), kHandler);
  con.EnterLabel(101, LabelId{9});
  // The key that ends the closing prompt; its time is relative to the clock because the run has
  // already used some ticks.
  sim.AddKey(sim.now_tick() + 20, Key{'x', 0x2D});
  try {
    Step([] { RaiseError(Error::kOverflow); });
    // Reached only if Step returned normally. An untrapped error has to leave it as sim::Exited.
    FAIL() << "the error in the handler was trapped";
  } catch (const sim::Exited& exited) {
    // The exit status is the number of the untrapped overflow error, not that of the timeout that
    // the handler was dealing with.
    EXPECT_EQ(exited.code, 6);
  }
  // Compares the start of the row only, up to the blank after the line number given to EnterLabel.
  EXPECT_EQ(sim.RowText(2).substr(0, 22), "Overflow nel riga 101 ");
}

// Same ending as above, but here no handler was ever armed.
TEST_F(EventsRun, UntrappedErrorWithoutAHandlerEndsTheProgram) {
  con.EnterLabel(80, LabelId{3});
  sim.AddKey(20, Key{'x', 0x2D});
  try {
    Step([] { RaiseError(Error::kOverflow); });
    FAIL() << "the error was trapped";
  } catch (const sim::Exited& exited) {
    EXPECT_EQ(exited.code, 6);
  }
  EXPECT_EQ(sim.RowText(2).substr(0, 21), "Overflow nel riga 80 ");
}

// The handler is armed and idle, so the number alone decides: 256 is just past the range that can
// be trapped.
TEST_F(EventsRun, FatalNumbersAreNeverTrapped) {
  con.ArmErrorHandler(kHandler);
  sim.AddKey(20, Key{'x', 0x2D});
  try {
    Step([] { throw RuntimeError{256}; });
    FAIL() << "the error was trapped";
  } catch (const sim::Exited& exited) {
    EXPECT_EQ(exited.code, 255);  // a number that fits no exit status
  }
}

// The prompt lasts until the key at tick 100, so firings at 18 to 90 pass while the program is
// ending. None may run the handler.
TEST_F(EventsRun, NoEventIsDeliveredOnceTheProgramHasBegunToEnd) {
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  con.EnterLabel(55, LabelId{1});
  RunThrough(10);
  // The closing prompt waits past several firings.
  sim.AddKey(100, Key{'x', 0x2D});
  EXPECT_THROW(Step([] { RaiseError(Error::kOverflow); }), sim::Exited);
  EXPECT_GT(sim.now_tick(), 90u);
  EXPECT_TRUE(deliveries.empty());
}

// ---- Special keys ----------------------------------------------------------

TEST_F(EventsRun, PauseKeyStopsAtTheNextBoundaryUntilAnotherKeyAndKeepsCounting) {
  // The timer keeps firing through the pause. The event from 18 waits until the key at 100 ends
  // the pause, the firings at 36 to 90 are absorbed, and the next deliveries fall on 108 and 126
  // as if there had been no pause.
  con.SetTimerEvent(1, Recorder());
  con.EnableTimerEvent();
  sim.AddKey(5, kPauseKey);
  sim.AddKey(50, Key{0, 0x52});     // Ins: thrown away, the pause goes on
  sim.AddKeyDownOnly(60);           // Shift: works as usual, the pause goes on
  sim.AddKey(100, Key{'x', 0x2D});  // ends the pause and is thrown away
  sim.AddKey(120, Key{'y', 0x15});
  RunThrough(130);
  // Firings at 18 ... 90 during the pause: one remembered, delivered after it.
  EXPECT_EQ(deliveries, (std::vector<uint64_t>{100, 108, 126}));
  // Neither the pause key nor the keys pressed during the pause reach the program; only the one
  // pressed after it does.
  EXPECT_EQ(keys, (std::vector<std::string>{"y"}));
  EXPECT_FALSE(con.events().paused());
}

TEST_F(EventsRun, PauseHoldsTheProgramAtTheBoundary) {
  sim.AddKey(5, kPauseKey);
  sim.AddKey(40, Key{'x', 0x2D});
  // The poll returns at tick 5, when the pause key arrives, but the program is not held yet: that
  // happens at the next boundary.
  EXPECT_EQ(con.PollKey(), "");  // the pause key itself is not polled
  EXPECT_EQ(sim.now_tick(), 5u);
  sim.AddKey(60, Key{'1', 0x02});
  con.MoveCursor(3, 3);  // the boundary of this statement waits for the end of the pause
  EXPECT_EQ(sim.now_tick(), 40u);
  EXPECT_EQ(con.PollKey(), "1");
}

TEST_F(EventsRun, CtrlPrtScDuringThePauseOnlyEndsIt) {
  sim.AddKey(5, kPauseKey);
  sim.AddKey(40, kCtrlPrtScKey);
  sim.AddKey(60, Key{'1', 0x02});
  EXPECT_EQ(con.PollKey(), "");
  con.MoveCursor(3, 3);
  EXPECT_EQ(sim.now_tick(), 40u);
  EXPECT_EQ(con.PollKey(), "1");  // the key that ended the pause was thrown away
  // One more boundary, where a pending echo switch would take effect; echo staying off shows that
  // the key was used up by the pause.
  con.MoveCursor(3, 3);
  EXPECT_FALSE(con.events().echo_on());
}

TEST_F(EventsRun, CtrlPrtScTogglesEchoAtTheNextBoundaryAndIsPolledToo) {
  sim.AddKey(2, kCtrlPrtScKey);
  // The `s` suffix keeps the leading NUL, giving a string of two characters. Compared as a plain C
  // string, the expected text would be empty.
  EXPECT_EQ(con.PollKey(), "\0\x72"s);
  // The poll has returned the key, but echo changes only at the boundary of the next statement.
  EXPECT_FALSE(con.events().echo_on());
  con.MoveCursor(4, 1);
  EXPECT_TRUE(con.events().echo_on());
  con.Print({{std::string_view("eco"), ItemSeparator::EndOfLine}});
  EXPECT_EQ(sim.printed(), "eco\r\n");
  sim.AddKey(sim.now_tick() + 2, kCtrlPrtScKey);
  EXPECT_EQ(con.PollKey(), "\0\x72"s);
  // The boundary of Print comes before its output, so the switch is already made and this line is
  // not echoed; the printer still holds only the first text.
  con.Print({{std::string_view("muto"), ItemSeparator::EndOfLine}});
  EXPECT_FALSE(con.events().echo_on());
  EXPECT_EQ(sim.printed(), "eco\r\n");
}

// Each poll takes one of the two keys with no boundary after the second, so MoveCursor is the
// first to see both presses, and they cancel out.
TEST_F(EventsRun, CtrlPrtScTwiceBeforeABoundaryLeavesEchoAsItWas) {
  sim.AddKey(2, kCtrlPrtScKey);
  sim.AddKey(2, kCtrlPrtScKey);
  con.PollKey();
  con.PollKey();
  con.MoveCursor(4, 1);
  EXPECT_FALSE(con.events().echo_on());
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

// Only the tick on which the countdown runs out reports a firing, even while
// an earlier firing still waits for EventCheck: a pause ends on that tick only.
TEST(EventsTickTimer, ReportsAFiringOnlyOnTheTickItHappens) {
  // No poller runs here, so `fired` stays set after the third tick. The return value must
  // therefore come from the countdown and not from the flag: with an interval of 3, only ticks 3
  // and 6 report a firing.
  TimerTrap trap;
  SetTimer(trap, 3);
  EnableTimer(trap);
  // The elements of a braced list are evaluated from left to right, so index 0 is the first tick.
  const bool ticks[] = {TickTimer(trap), TickTimer(trap), TickTimer(trap),
                        TickTimer(trap), TickTimer(trap), TickTimer(trap)};
  EXPECT_FALSE(ticks[0]);
  EXPECT_FALSE(ticks[1]);
  EXPECT_TRUE(ticks[2]);
  EXPECT_FALSE(ticks[3]) << "fired is still set, but this tick did not fire";
  EXPECT_FALSE(ticks[4]);
  EXPECT_TRUE(ticks[5]);
  EXPECT_TRUE(trap.fired);
}

}  // namespace
}  // namespace tavo
