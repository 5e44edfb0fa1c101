// The key buffer with its waiting keys: order, the bound, nothing lost, and
// when the keyboard watch sees each key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/key_buffer.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// The key the watch keeps for itself, as the pause key is kept.
constexpr Key kWatchKey{0x00, 0x45};

// The n-th key typed. Scan codes of 80h and above never meet kWatchKey.
Key Nth(std::size_t n) { return Key{static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(0x80 | ((n >> 8) & 0x7F))}; }

// Records what it sees; takes kWatchKey, and every key while paused (the
// first key of a pause ends it and is thrown away).
class Watch final : public InputHooks {
 public:
  void OnKeyDown() override {}
  bool OnKey(Key key) override {
    seen.push_back(key);
    if (paused) {
      paused = false;
      ended_pause = key;
      return false;
    }
    return key != kWatchKey;
  }
  bool TakesNextKey() const override { return paused; }
  void OnTick() override {}

  std::vector<Key> seen;
  bool paused = false;
  std::optional<Key> ended_pause;
};

enum class Op { Arrive, ArriveWatchKey, Take, Clear, Pause, MoveIn };

struct Step {
  Op op;
  std::size_t count = 1;  // keys for Arrive and Take
};

struct QueueCase {
  const char* name;
  std::vector<Step> steps;
  // After the steps (counted from the last Clear), before the rest is drained:
  std::size_t buffered;
  std::size_t waiting;
  std::size_t seen;          // keys the watch has seen
  std::size_t beyond_bound;  // arrivals refused
  std::size_t taken;         // keys the steps took
};
std::string Name(const QueueCase& c) { return c.name; }
void PrintTo(const QueueCase& c, std::ostream* out) { *out << Name(c); }

class KeyQueue : public testing::TestWithParam<QueueCase> {};

TEST_P(KeyQueue, KeepsOrderAndTheBoundAndLosesNothing) {
  const QueueCase& c = GetParam();
  Watch watch;
  KeyBuffer buffer;
  buffer.SetWatch(&watch);
  std::vector<Key> accepted, taken;
  std::size_t typed = 0, refused = 0;
  for (const Step& step : c.steps) {
    for (std::size_t i = 0; i < step.count; ++i) {
      switch (step.op) {
        case Op::Arrive:
        case Op::ArriveWatchKey: {
          const Key key = step.op == Op::Arrive ? Nth(typed++) : kWatchKey;
          if (buffer.Arrive(key)) {
            accepted.push_back(key);
          } else {
            ++refused;
          }
          break;
        }
        case Op::Take: {
          ASSERT_TRUE(buffer.Peek().has_value());
          const Key peeked = *buffer.Peek();
          taken.push_back(buffer.Take());
          EXPECT_EQ(taken.back(), peeked);
          break;
        }
        case Op::Clear:
          // The type-ahead is dropped on purpose: what counts starts again here.
          buffer.Clear();
          accepted.clear();
          taken.clear();
          watch.seen.clear();
          break;
        case Op::Pause: watch.paused = true; break;
        case Op::MoveIn: buffer.MoveIn(); break;
      }
    }
  }
  EXPECT_EQ(buffer.buffered(), c.buffered);
  EXPECT_EQ(buffer.waiting(), c.waiting);
  EXPECT_EQ(watch.seen.size(), c.seen);
  EXPECT_EQ(refused, c.beyond_bound);
  EXPECT_EQ(taken.size(), c.taken);
  EXPECT_LE(buffer.buffered(), kKeyBufferSlots);

  // The watch sees the keys in the order they came.
  EXPECT_TRUE(std::equal(watch.seen.begin(), watch.seen.end(), accepted.begin(),
                         accepted.begin() + static_cast<std::ptrdiff_t>(std::min(watch.seen.size(), accepted.size()))));
  while (buffer.Peek()) taken.push_back(buffer.Take());
  // Nothing is lost: every accepted key comes out, in order, but the keys
  // the watch kept (its own key, and the one that ended a pause).
  std::vector<Key> expected;
  for (const Key key : accepted) {
    if (key != kWatchKey && key != watch.ended_pause) expected.push_back(key);
  }
  EXPECT_EQ(taken.size(), expected.size());
  EXPECT_TRUE(taken == expected) << "a key was lost or came out of order";
}

const std::size_t kSlots = kKeyBufferSlots;

INSTANTIATE_TEST_SUITE_P(
    Table, KeyQueue,
    testing::Values(
        QueueCase{"FifteenFillTheBuffer", {{Op::Arrive, 15}}, 15, 0, 15, 0, 0},
        QueueCase{"TheSixteenthWaitsUnseen", {{Op::Arrive, 16}}, 15, 1, 15, 0, 0},
        QueueCase{"ThirtyAtOnceAllComeOutInOrder", {{Op::Arrive, 30}, {Op::Take, 30}}, 0, 0, 30, 0, 30},
        QueueCase{"ATakenKeyLetsTheNextOneIn", {{Op::Arrive, 20}, {Op::Take, 1}}, 15, 4, 16, 0, 1},
        QueueCase{"ArrivalsBetweenTakesKeepTheirPlace",
                  {{Op::Arrive, 20}, {Op::Take, 5}, {Op::Arrive, 10}, {Op::Take, 3}},
                  15,
                  7,
                  23,
                  0,
                  8},
        QueueCase{"AWaitingWatchKeyIsSeenOnlyWhenItMovesIn",
                  {{Op::Arrive, 15}, {Op::ArriveWatchKey}, {Op::Arrive, 2}},
                  15,
                  3,
                  15,
                  0,
                  0},
        QueueCase{"TheWatchKeyTakesNoSlot",
                  {{Op::Arrive, 15}, {Op::ArriveWatchKey}, {Op::Arrive, 2}, {Op::Take, 1}},
                  15,
                  1,
                  17,
                  0,
                  1},
        QueueCase{"ClearDropsTheWaitingKeysToo", {{Op::Arrive, 20}, {Op::Clear}, {Op::Arrive, 1}}, 1, 0, 1, 0, 0},
        QueueCase{"APauseSeesTheNextWaitingKeyThoughTheBufferIsFull",
                  {{Op::Arrive, 17}, {Op::Pause}, {Op::MoveIn}},
                  15,
                  1,
                  16,
                  0,
                  0},
        QueueCase{"NoPauseNoMoveWhileFull", {{Op::Arrive, 17}, {Op::MoveIn}}, 15, 2, 15, 0, 0},
        QueueCase{"OnlyWhatLiesBeyondTheBoundIsThrownAway",
                  {{Op::Arrive, kSlots + kWaitingKeysLimit + 3}},
                  15,
                  kWaitingKeysLimit,
                  15,
                  3,
                  0},
        QueueCase{"ARoomMadeAtTheBoundTakesTheNextArrival",
                  {{Op::Arrive, kSlots + kWaitingKeysLimit}, {Op::Take, 1}, {Op::Arrive, 2}},
                  15,
                  kWaitingKeysLimit,
                  16,
                  1,
                  1}),
    CaseName<QueueCase>);

}  // namespace
}  // namespace tavo
