// When the software blink changes phase: by its own clock, and in step with
// the ticks while they are counted, where a one-second timer event falls on
// a phase change.
#include "platform/terminal/blink_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "console/platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

struct BlinkCase {
  const char* name;
  int64_t now_ms;
  std::optional<uint64_t> anchor_tick;
  int64_t phase;
  int64_t next_change_ms;
};

std::string Name(const BlinkCase& c) { return c.name; }
void PrintTo(const BlinkCase& c, std::ostream* out) { *out << Name(c); }

class BlinkClockTable : public ::testing::TestWithParam<BlinkCase> {};

TEST_P(BlinkClockTable, PhaseAndNextChange) {
  const BlinkCase& c = GetParam();
  EXPECT_EQ(BlinkPhase(c.now_ms, c.anchor_tick), c.phase);
  EXPECT_EQ(NextBlinkChangeMs(c.now_ms, c.anchor_tick), c.next_change_ms);
}

// 4.5 ticks from tick 100 (5492.5 ms): changes at ticks 104.5 (5739.7 ms),
// 109 (5986.9 ms) and 113.5 (6234.0 ms), each shown from the millisecond
// after the one it falls in.
INSTANTIATE_TEST_SUITE_P(Cases, BlinkClockTable,
                         ::testing::Values(BlinkCase{"OwnClockStart", 0, std::nullopt, 0, 250},
                                           BlinkCase{"OwnClockJustBeforeAChange", 249, std::nullopt, 0, 250},
                                           BlinkCase{"OwnClockOnAChange", 250, std::nullopt, 1, 500},
                                           BlinkCase{"OwnClockLater", 10'123, std::nullopt, 40, 10'250},
                                           BlinkCase{"TicksAtTheAnchor", 5493, 100, 0, 5741},
                                           BlinkCase{"TicksJustBeforeHalfATick", 5739, 100, 0, 5741},
                                           BlinkCase{"TicksOnHalfATick", 5741, 100, 1, 5988},
                                           BlinkCase{"TicksOnAWholeTick", 5988, 100, 2, 6236}),
                         CaseName<BlinkCase>);

// A one-second timer event enabled with the counting fires on its 18th tick
// and every 18 after: each time exactly where the blink changes phase, so
// the two share their wake-ups.
TEST(BlinkClock, OneSecondTimerEventsFallOnPhaseChanges) {
  for (const uint64_t anchor : {0ull, 1ull, 17ull, 4321ull}) {
    for (uint64_t firing = anchor + 18; firing < anchor + 18 * 20; firing += 18) {
      const auto tick_ms = static_cast<int64_t>(std::ceil(static_cast<double>(firing) * 1000.0 / kTicksPerSecond));
      EXPECT_EQ(NextBlinkChangeMs(tick_ms - 1, anchor), tick_ms + 1) << anchor << " " << firing;
    }
  }
}

TEST(BlinkClock, PhasesLastFourAndAHalfTicks) {
  int64_t ms = 1000;
  for (int i = 0; i < 100; ++i) {
    const int64_t next = NextBlinkChangeMs(ms, 3);
    EXPECT_EQ(BlinkPhase(next, 3), BlinkPhase(ms, 3) + 1);
    EXPECT_EQ(BlinkPhase(next - 2, 3), BlinkPhase(ms, 3));
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(next - ms), 4.5 * 1000.0 / kTicksPerSecond, 1.5);
    }
    ms = next;
  }
}

}  // namespace
}  // namespace tavo
