// The tick source both real platforms keep: ticks from the clock, delivered
// in order after a sleep, and the moment a wait must end for the tick the
// program asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "pc/tick_source.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// Counts the ticks it is given and asks to be woken after `wake` of them;
// turns counting off at the tick numbered `stop_at` when set.
class Counter final : public InputHooks {
 public:
  void OnKeyDown() override {}
  bool OnKey(Key) override { return true; }
  void OnTick() override {
    ++ticks;
    if (stop_at && ticks == *stop_at && source != nullptr) source->SetCounting(false, 0);
  }
  std::optional<uint32_t> TicksUntilWake() const override { return wake; }

  int ticks = 0;
  std::optional<uint32_t> wake;
  std::optional<int> stop_at;
  TickSource* source = nullptr;
};

TEST(TickClock, TicksAndTheirStartsAgree) {
  for (uint64_t tick : {uint64_t{0}, uint64_t{1}, uint64_t{18}, uint64_t{273}, uint64_t{1573040}}) {
    const int64_t start_ms = TickStartMs(tick);
    EXPECT_EQ(TickAt(start_ms), tick) << tick;
    if (tick > 0) {
      EXPECT_EQ(TickAt(start_ms - 1), tick - 1) << tick;
    }
  }
  EXPECT_EQ(TickAt(1000), 18u);          // 18.2 a second
  EXPECT_EQ(TickAt(3'600'000), 65543u);  // an hour
}

TEST(TickSource, DeliversEveryTickBegunSinceCountingStartedAndNoOther) {
  TickSource source;
  Counter hooks;
  source.SetCounting(true, 100);  // tick 1 is under way: counting begins with tick 2
  source.Deliver(TickStartMs(2) - 1, &hooks);
  EXPECT_EQ(hooks.ticks, 0);
  source.Deliver(TickStartMs(2), &hooks);
  EXPECT_EQ(hooks.ticks, 1);
  source.Deliver(TickStartMs(40), &hooks);  // a long sleep: all of them, once each
  EXPECT_EQ(hooks.ticks, 39);
  source.Deliver(TickStartMs(40), &hooks);
  EXPECT_EQ(hooks.ticks, 39);
}

TEST(TickSource, AHookThatStopsCountingGetsNoFurtherTicks) {
  TickSource source;
  Counter hooks;
  hooks.source = &source;
  hooks.stop_at = 3;
  source.SetCounting(true, 0);
  source.Deliver(TickStartMs(20), &hooks);
  EXPECT_EQ(hooks.ticks, 3);
  EXPECT_FALSE(source.counting());
  EXPECT_FALSE(source.anchor_tick().has_value());
}

TEST(TickSource, AWaitAfterALongStopIsNotHoursOfTicks) {
  TickSource source;
  Counter hooks;
  source.SetCounting(true, 0);
  source.Deliver(int64_t{400} * 24 * 3'600'000, &hooks);  // 400 days stopped
  EXPECT_LE(hooks.ticks, 1 << 23);
  EXPECT_GT(hooks.ticks, 0);
}

struct WakeCase {
  const char* name;
  bool counting;
  std::optional<uint32_t> wake;      // what the hooks ask for
  std::optional<int64_t> expect_ms;  // from TickStartMs(1) - 5, with counting begun at 0
};
std::string Name(const WakeCase& c) { return c.name; }
void PrintTo(const WakeCase& c, std::ostream* out) { *out << Name(c); }

class TickSourceWake : public testing::TestWithParam<WakeCase> {};

TEST_P(TickSourceWake, EndsTheWaitJustAfterTheAwaitedTickBegins) {
  const WakeCase& c = GetParam();
  TickSource source;
  Counter hooks;
  hooks.wake = c.wake;
  if (c.counting) source.SetCounting(true, 0);
  const int64_t now_ms = TickStartMs(1) - 5;
  EXPECT_EQ(source.WakeInMs(now_ms, &hooks), c.expect_ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickSourceWake,
                         testing::Values(WakeCase{"NotCountingNoTickMatters", false, 1, std::nullopt},
                                         WakeCase{"NothingAwaited", true, std::nullopt, std::nullopt},
                                         WakeCase{"DueAlreadyAtOnce", true, 0, 0},
                                         WakeCase{"TheNextTick", true, 1, 6},  // 1 ms past its start
                                         WakeCase{"TwoSecondsOfTicks", true, 36, TickStartMs(36) - TickStartMs(1) + 6},
                                         WakeCase{"AWholeTimerPeriod", true, 18, TickStartMs(18) - TickStartMs(1) + 6}),
                         CaseName<WakeCase>);

TEST(TickSource, NoHooksNoTickDeadline) {
  TickSource source;
  source.SetCounting(true, 0);
  EXPECT_EQ(source.WakeInMs(0, nullptr), std::nullopt);
}

}  // namespace
}  // namespace tavo
