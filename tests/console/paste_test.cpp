// Keys that come faster than the program takes them, on the simulated
// machine: a long burst into the line input, the pause key and the exit
// status among waiting keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/lifecycle.h"
#include "console/messages.h"
#include "platform/sim/sim_platform.h"

namespace tavo {
namespace {

class PasteRun : public ::testing::Test {
 protected:
  PasteRun() { con.StartUp(); }

  // Every character of a text as a key, all at the same tick.
  void Burst(uint64_t tick, std::string_view text) {
    for (const char c : text) sim.AddKey(tick, Key{static_cast<uint8_t>(c), 0});
  }

  sim::SimPlatform sim;
  Console con{sim};
};

TEST_F(PasteRun, ThirtyEightDigitsAtOnceAreAllEnteredWithoutABeep) {
  con.MoveCursor(8, 5);
  Burst(5, std::string(37, '1') + "2\r");
  const float value = con.InputNumber("N: ", {.no_question_mark = true, .stay_on_line = true});
  EXPECT_FLOAT_EQ(value, 1.1111111e37f);
  EXPECT_EQ(sim.beeps(), 0);
  // Three characters of prompt from column 5, then the 38 digits.
  EXPECT_EQ(sim.RowText(8).substr(4, 42), "N: " + std::string(37, '1') + "2 ");
  EXPECT_EQ(sim.keys_waiting(), 0u);
}

TEST_F(PasteRun, WhileTheBufferIsFullKeysWaitAndNoneIsRefused) {
  Burst(5, std::string(40, '7'));
  con.MoveCursor(1, 1);  // a statement boundary after the burst
  EXPECT_EQ(con.PollKey(), "7");
  EXPECT_EQ(sim.keys_waiting(), 40u - kKeyBufferSlots - 1);
  EXPECT_EQ(sim.beeps(), 0);
}

TEST_F(PasteRun, APauseAmongWaitingKeysIsEndedByTheNextOfThem) {
  // 17 keys, the pause key, 3 more: the pause key waits behind the paste
  // and is seen in its turn. The key after it moves in with it, since the
  // pause begins at the next statement boundary; the next one ends the
  // pause at once and is thrown away.
  Burst(5, std::string(17, 'a'));
  sim.AddKey(5, kPauseKey);
  Burst(5, "bcd");
  std::string polled;
  while (polled.size() < 19) {
    const std::string key = con.PollKey();  // Idle is thrown if the program would wait for ever
    polled += key;
  }
  EXPECT_EQ(polled, std::string(17, 'a') + "bd");
  EXPECT_FALSE(con.events().paused());
  EXPECT_EQ(sim.now_tick(), 5u);
}

TEST(PasteInterrupt, CtrlCOrCtrlBreakBehindALongPasteEndsTheLineInputInItsTurnWithStatus130) {
  for (const Key interrupt : {Key{0x03, 0x2E}, kCtrlBreakKey}) {
    SCOPED_TRACE(interrupt == kCtrlBreakKey ? "Ctrl+Break" : "Ctrl+C");
    sim::SimPlatform sim;
    Console con{sim};
    con.StartUp();
    con.MoveCursor(3, 1);
    for (int i = 0; i < 100; ++i) sim.AddKey(5, Key{'9', 0x0A});
    sim.AddKey(5, interrupt);
    sim.AddKey(200, Key{'x', 0x2D});  // the closing prompt's key
    try {
      con.InputNumber("N: ", {.no_question_mark = true, .stay_on_line = true});
      ADD_FAILURE() << "returned";
    } catch (const sim::Exited& exited) {
      EXPECT_EQ(exited.code, kInterruptedStatus);
    }
    // The 100 digits from column 4 of row 3 end in column 23 of row 4.
    EXPECT_EQ(sim.RowText(4).substr(0, 37), std::string(23, '9') + "*Interruzione*");
  }
}

}  // namespace
}  // namespace tavo
