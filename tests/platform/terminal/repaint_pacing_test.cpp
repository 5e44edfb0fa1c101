// The pacing of requested repaints: every state against every event, then a
// storm of resizes in virtual time.
#include "platform/terminal/repaint_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace tavo {
namespace {

constexpr int64_t kNowMs = 100;

// How long before now the last repaint was done.
enum class LastRepaint { Never, Recently, OneIntervalAgo };
constexpr int64_t kRecentlyMs = 5;

struct PacingCase {
  bool pending;
  LastRepaint last;
  bool asked;  // the event: a request comes, or only the time is checked
  bool repaints;
  bool pending_after;
  std::optional<int64_t> due_in_ms_after;
};

std::string Name(const PacingCase& c) {
  const char* last[] = {"NeverRepainted", "RepaintedRecently", "RepaintedOneIntervalAgo"};
  return std::string(c.pending ? "Pending" : "Idle") + last[static_cast<int>(c.last)] + (c.asked ? "Asked" : "Checked");
}
void PrintTo(const PacingCase& c, std::ostream* out) { *out << Name(c); }

constexpr std::optional<int64_t> kNone = std::nullopt;
constexpr int64_t kRestOfTheInterval = kRepaintIntervalMs - kRecentlyMs;

const PacingCase kPacingCases[] = {
    {false, LastRepaint::Never, false, false, false, kNone},
    {false, LastRepaint::Never, true, true, false, kNone},
    {false, LastRepaint::Recently, false, false, false, kNone},
    {false, LastRepaint::Recently, true, false, true, kRestOfTheInterval},
    {false, LastRepaint::OneIntervalAgo, false, false, false, kNone},
    {false, LastRepaint::OneIntervalAgo, true, true, false, kNone},
    {true, LastRepaint::Never, false, true, false, kNone},
    {true, LastRepaint::Never, true, true, false, kNone},
    {true, LastRepaint::Recently, false, false, true, kRestOfTheInterval},
    {true, LastRepaint::Recently, true, false, true, kRestOfTheInterval},
    {true, LastRepaint::OneIntervalAgo, false, true, false, kNone},
    {true, LastRepaint::OneIntervalAgo, true, true, false, kNone},
};

class RepaintPacingTest : public testing::TestWithParam<PacingCase> {};

INSTANTIATE_TEST_SUITE_P(Terminal, RepaintPacingTest, testing::ValuesIn(kPacingCases), CaseName<PacingCase>);

TEST_P(RepaintPacingTest, RepaintsWhenDueAndWaitsOtherwise) {
  const PacingCase& c = GetParam();
  RepaintPacing pacing;
  if (c.last != LastRepaint::Never) {
    pacing.Asked();
    ASSERT_TRUE(pacing.TakeDue(kNowMs - (c.last == LastRepaint::Recently ? kRecentlyMs : kRepaintIntervalMs)));
  }
  if (c.pending) pacing.Asked();
  if (c.asked) pacing.Asked();
  EXPECT_EQ(pacing.TakeDue(kNowMs), c.repaints);
  EXPECT_EQ(pacing.Pending(), c.pending_after);
  EXPECT_EQ(pacing.DueInMs(kNowMs), c.due_in_ms_after);
}

TEST(RepaintPacingEndingTest, TakesAWaitingRepaintBeforeItIsDue) {
  RepaintPacing pacing;
  pacing.Asked();
  ASSERT_TRUE(pacing.TakeDue(kNowMs));
  pacing.Asked();
  EXPECT_TRUE(pacing.TakePending());
  EXPECT_FALSE(pacing.Pending());
  EXPECT_EQ(pacing.DueInMs(kNowMs), kNone) << "no deadline is left behind";
  EXPECT_FALSE(pacing.TakePending());
}

// Resizes every 3 ms for 120 ms, the program checking whenever its deadline
// comes and at every request, as the terminal platform does: repaints at
// least an interval apart, the last one after the last request and within
// an interval of it, and no deadline once it is done.
TEST(RepaintPacingStormTest, AtMostOneRepaintAnIntervalAndOneAfterTheLast) {
  constexpr int64_t kStormEndMs = 120;
  RepaintPacing pacing;
  std::vector<int64_t> repaints_ms;
  int64_t last_request_ms = 0;
  for (int64_t now_ms = 0; now_ms <= kStormEndMs + 100; ++now_ms) {
    const bool request = now_ms <= kStormEndMs && now_ms % 3 == 0;
    if (request) {
      pacing.Asked();
      last_request_ms = now_ms;
    }
    const auto due_ms = pacing.DueInMs(now_ms);
    if ((request || (due_ms && *due_ms == 0)) && pacing.TakeDue(now_ms)) repaints_ms.push_back(now_ms);
  }
  ASSERT_FALSE(repaints_ms.empty());
  EXPECT_EQ(repaints_ms.front(), 0) << "the first request of a quiet spell is served at once";
  for (std::size_t i = 1; i < repaints_ms.size(); ++i) {
    EXPECT_GE(repaints_ms[i] - repaints_ms[i - 1], kRepaintIntervalMs) << "repaint " << i;
  }
  EXPECT_GE(repaints_ms.back(), last_request_ms);
  EXPECT_LE(repaints_ms.back(), last_request_ms + kRepaintIntervalMs);
  EXPECT_FALSE(pacing.Pending());
  EXPECT_EQ(pacing.DueInMs(kStormEndMs + 100), kNone);
}

}  // namespace
}  // namespace tavo
