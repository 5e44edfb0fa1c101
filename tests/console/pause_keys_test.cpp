// The user's pause (the Pause key, Ctrl+NumLock) against every kind of key
// event a full keyboard gives, on the simulated machine: which keys leave
// the pause in force and which end it, pressed or released; and what a
// release does to a Sleep.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/console.h"
#include "pc/pc_keys.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

enum class Move { Word, DownOnly, Release };

struct PauseCase {
  const char* name;
  Move move;
  PcKey key;
  Modifiers modifiers;  // for a word
  bool ends_pause;
};
std::string Name(const PauseCase& c) { return c.name; }
void PrintTo(const PauseCase& c, std::ostream* out) { *out << Name(c); }

constexpr uint64_t kPausedAt = 5;
constexpr uint64_t kEventAt = 20;
constexpr uint64_t kDigitAt = 60;

void Script(sim::SimPlatform& sim, const PauseCase& c, uint64_t at_tick) {
  switch (c.move) {
    case Move::Word: sim.AddKey(at_tick, *KeyFor(c.key, c.modifiers)); break;
    case Move::DownOnly: sim.AddKeyDownOnly(at_tick, c.key); break;
    case Move::Release: sim.AddKeyRelease(at_tick, c.key); break;
  }
}

class PauseKeys : public ::testing::TestWithParam<PauseCase> {
 protected:
  PauseKeys() { con.StartUp(); }
  sim::SimPlatform sim;
  Console con{sim};
};

// Paused at tick 5, the event at 20, a "1" at 60: the program goes on at 20
// when the event ends the pause (and the "1" is polled later), at 60 when it
// does not (the "1" then ends the pause and is thrown away).
TEST_P(PauseKeys, EndThePauseOrLeaveItInForce) {
  const PauseCase& c = GetParam();
  sim.AddKey(kPausedAt, kPauseKey);
  Script(sim, c, kEventAt);
  sim.AddKey(kDigitAt, *KeyFor(PcKey::Digit1, kNoModifiers));
  EXPECT_EQ(con.PollKey(), "");  // the pause key itself is never polled
  con.MoveCursor(3, 3);          // the boundary waits while paused
  EXPECT_FALSE(con.events().paused());
  if (c.ends_pause) {
    EXPECT_EQ(sim.now_tick(), kEventAt);
    EXPECT_EQ(con.PollKey(), "1");
  } else {
    EXPECT_EQ(sim.now_tick(), kDigitAt);
    sim.AddKey(kDigitAt + 5, *KeyFor(PcKey::Digit2, kNoModifiers));
    EXPECT_EQ(con.PollKey(), "2");
  }
}

INSTANTIATE_TEST_SUITE_P(KeptBy, PauseKeys,
                         ::testing::Values(PauseCase{"ShiftDown", Move::DownOnly, PcKey::LeftShift, 0, false},
                                           PauseCase{"ShiftUp", Move::Release, PcKey::LeftShift, 0, false},
                                           PauseCase{"RightShiftUp", Move::Release, PcKey::RightShift, 0, false},
                                           PauseCase{"CtrlDown", Move::DownOnly, PcKey::LeftCtrl, 0, false},
                                           PauseCase{"RightCtrlUp", Move::Release, PcKey::RightCtrl, 0, false},
                                           PauseCase{"AltDown", Move::DownOnly, PcKey::LeftAlt, 0, false},
                                           PauseCase{"AltGrUp", Move::Release, PcKey::RightAlt, 0, false},
                                           PauseCase{"InsDown", Move::Word, PcKey::Insert, 0, false},
                                           PauseCase{"InsUp", Move::Release, PcKey::Insert, 0, false},
                                           PauseCase{"CapsLockDown", Move::DownOnly, PcKey::CapsLock, 0, false},
                                           PauseCase{"NumLockUp", Move::Release, PcKey::NumLock, 0, false},
                                           PauseCase{"ScrollLockDown", Move::DownOnly, PcKey::ScrollLock, 0, false},
                                           PauseCase{"PauseUp", Move::Release, PcKey::Pause, 0, false},
                                           PauseCase{"PauseAgain", Move::Word, PcKey::Pause, 0, false}),
                         CaseName<PauseCase>);

INSTANTIATE_TEST_SUITE_P(EndedBy, PauseKeys,
                         ::testing::Values(PauseCase{"LetterDown", Move::Word, PcKey::X, 0, true},
                                           PauseCase{"LetterUp", Move::Release, PcKey::X, 0, true},
                                           PauseCase{"EscUp", Move::Release, PcKey::Escape, 0, true},
                                           PauseCase{"F1Down", Move::Word, PcKey::F1, 0, true},
                                           PauseCase{"KeypadDigitUp", Move::Release, PcKey::Keypad7, 0, true},
                                           PauseCase{"PrintScreenAloneDown", Move::DownOnly, PcKey::PrintScreen, 0,
                                                     true},
                                           PauseCase{"CtrlPrintScreen", Move::Word, PcKey::PrintScreen, kCtrl, true},
                                           PauseCase{"CtrlOneWithoutWord", Move::DownOnly, PcKey::Digit1, 0, true}),
                         CaseName<PauseCase>);

class ReleaseDuringSleep : public ::testing::Test {
 protected:
  ReleaseDuringSleep() { con.StartUp(); }
  sim::SimPlatform sim;
  Console con{sim};
};

// A key coming up is no key-down: the Sleep runs its 18 ticks, and nothing
// waits for PollKey afterwards.
TEST_F(ReleaseDuringSleep, DoesNotEndIt) {
  sim.AddKeyRelease(5, PcKey::X);
  sim.AddKeyRelease(6, PcKey::LeftShift);
  con.Sleep(1);
  EXPECT_EQ(sim.now_tick(), 18u);
  EXPECT_FALSE(sim.PeekKey().has_value());
}

// Any key going down ends it, even one that gives no word.
TEST_F(ReleaseDuringSleep, AKeyDownAfterItStillEndsIt) {
  sim.AddKeyRelease(5, PcKey::LeftCtrl);
  sim.AddKeyDownOnly(9, PcKey::RightAlt);
  con.Sleep(1);
  EXPECT_EQ(sim.now_tick(), 9u);
  EXPECT_FALSE(sim.PeekKey().has_value());
}

}  // namespace
}  // namespace tavo
