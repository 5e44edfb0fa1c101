// The web platform under the whole program, with the page around it played
// by this test in virtual time: the program sleeps with no timer while it
// waits for a key, wakes once a tick only while ticks are counted, hands
// each print job over when a spooler would cut it, refuses a print the
// browser cannot start (and the printer dialog opens), presents a frame
// only when it changed, and ends with its exit status.
#include "platform/web/web_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/flow.h"
#include "pc/cp437.h"
#include "platform/web/page_bridge.h"

namespace tavo::web {
namespace {

// Ends a run that would sleep for ever: nothing more is scripted.
struct SleepsForEver {};

// The page as the test plays it: virtual time that moves only while the
// program sleeps, key events at set times, and a record of the calls.
struct TestPage {
  struct Press {
    std::string code, key;
    bool down;
  };
  struct Sleep {
    double at_ms;
    int timeout_ms;
  };
  struct Job {
    std::vector<uint8_t> bytes;
    double at_ms;
  };

  double now_ms = 1000;
  std::multimap<double, Press> script;
  WebPlatform* platform = nullptr;
  std::vector<Sleep> sleeps;
  struct Frame {
    std::vector<uint8_t> cells;
    int row, column;
    CursorShape shape;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  std::vector<Frame> frames;
  int beeps = 0;
  bool can_print = true;
  bool shows_jobs = true;
  std::vector<Job> jobs;

  // A key pressed and let go at a time (ms from the start of the run).
  void Type(double at_ms, const std::string& code, const std::string& key) {
    script.emplace(1000 + at_ms, Press{code, key, true});
    script.emplace(1000 + at_ms + 1, Press{code, key, false});
  }

  void SleepFor(int timeout_ms) {
    sleeps.push_back(Sleep{now_ms, timeout_ms});

    const bool key_first = !script.empty() && (timeout_ms < 0 || script.begin()->first < now_ms + timeout_ms);
    if (!key_first) {
      if (timeout_ms < 0) throw SleepsForEver{};
      now_ms += timeout_ms;
      return;
    }
    now_ms = script.begin()->first;
    // Every event due now comes at once, as the browser's queue holds them.
    while (!script.empty() && script.begin()->first <= now_ms) {
      const Press& press = script.begin()->second;
      platform->QueueKey(KeyEvent{.code = press.code, .key = press.key, .down = press.down}, false);
      script.erase(script.begin());
    }
  }

  // Row 1-25 of the last frame, as UTF-8.
  std::string Row(int row) const {
    const std::vector<uint8_t>& frame = frames.back().cells;
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      text.push_back(static_cast<char>(frame[static_cast<std::size_t>(((row - 1) * kScreenColumns + column) * 2)]));
    }
    return cp437::ToUtf8(text);
  }

  // The sleeps from a time on.
  std::vector<Sleep> SleepsFrom(double at_ms) const {
    std::vector<Sleep> from;
    for (const Sleep& sleep : sleeps) {
      if (sleep.at_ms >= 1000 + at_ms) from.push_back(sleep);
    }
    return from;
  }
};

TestPage* page = nullptr;

}  // namespace

// The page bridge, played by the test page.
void PagePresent(std::span<const uint8_t> bytes, int row, int column, CursorShape shape) {
  page->frames.push_back(TestPage::Frame{{bytes.begin(), bytes.end()}, row, column, shape});
}
void PageBeep() { ++page->beeps; }
void PageSleep(int timeout_ms) { page->SleepFor(timeout_ms); }
double PageMonotonicMs() { return page->now_ms; }
// The clock goes with the virtual time (the printing wait reads it), from 14:05:09.
DateTime PageNow() {
  const auto hundredths = static_cast<int>(page->now_ms / 10);
  const int seconds = 9 + hundredths / 100;
  return DateTime{2024, 3, 7, 14, 5 + seconds / 60, seconds % 60, hundredths % 100};
}
bool PageCanPrint() { return page->can_print; }
bool PagePrintJob(std::span<const uint8_t> bytes) {
  page->jobs.push_back(TestPage::Job{{bytes.begin(), bytes.end()}, page->now_ms});
  return page->shows_jobs;
}
void PageEnded(int) {}

namespace {

class WebPlatformTest : public testing::Test {
 protected:
  WebPlatformTest() { page = &page_; }
  ~WebPlatformTest() override { page = nullptr; }

  // Runs the program until it ends (its exit status) or would sleep for ever (nullopt).
  std::optional<int> Run() {
    WebPlatform platform;
    page_.platform = &platform;
    try {
      RunProgram(platform);
    } catch (const Ended& ended) {
      return ended.code;
    } catch (const SleepsForEver&) {
    }
    return std::nullopt;
  }

  // From the menu: a calculation of 2000 W for 3 hours, then its printing.
  void TypeCalculationAndPrint(double from_ms) {
    const char* keys[][2] = {{"Digit1", "1"},    {"Digit2", "2"}, {"Digit0", "0"},    {"Digit0", "0"}, {"Digit0", "0"},
                             {"Enter", "Enter"}, {"Digit3", "3"}, {"Enter", "Enter"}, {"Digit3", "3"}, {"KeyX", "x"}};
    for (const auto& key : keys) {
      page_.Type(from_ms, key[0], key[1]);
      from_ms += 100;
    }
  }

  TestPage page_;
};

TEST_F(WebPlatformTest, AtTheMenuSleepsWithNoTimer) {
  EXPECT_EQ(Run(), std::nullopt);
  EXPECT_NE(page_.Row(7).find("MENU' PRINCIPALE"), std::string::npos) << page_.Row(7);
  // The home screen's two seconds are one sleep to the pause's last tick;
  // then nothing wakes.
  const auto during_home = page_.SleepsFrom(0);
  ASSERT_EQ(during_home.size(), 2u);
  EXPECT_NEAR(during_home[0].timeout_ms, 2000, 60);
  EXPECT_EQ(during_home[1].timeout_ms, -1);
}

TEST_F(WebPlatformTest, PrintingWakesForTheNoticeAndHandsTheJobOverWhenIdle) {
  TypeCalculationAndPrint(3000);
  EXPECT_EQ(Run(), std::nullopt);
  ASSERT_EQ(page_.jobs.size(), 1u);
  const std::string job(page_.jobs[0].bytes.begin(), page_.jobs[0].bytes.end());
  std::size_t lines = 0;
  for (std::size_t at = job.find("\r\n"); at != std::string::npos; at = job.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 14u);
  // Printed at about 3.9 s: the job goes over once it has been idle 2 s.
  EXPECT_NEAR(page_.jobs[0].at_ms - 1000, 3900 + 2000, 100);
  // The 15 s of the printing wait wake the program for the notice once a
  // second (the page blinks it by itself), not once a tick.
  std::size_t wakes = 0;
  for (const auto& sleep : page_.SleepsFrom(4000)) {
    if (sleep.at_ms < 1000 + 18000) ++wakes;
  }
  EXPECT_GE(wakes, 14u);
  EXPECT_LE(wakes, 17u);
  EXPECT_EQ(page_.sleeps.back().timeout_ms, -1);
  EXPECT_NE(page_.Row(7).find("MENU' PRINCIPALE"), std::string::npos) << page_.Row(7);
}

TEST_F(WebPlatformTest, APrintTheBrowserCannotStartOpensThePrinterDialog) {
  page_.can_print = false;
  TypeCalculationAndPrint(3000);
  EXPECT_EQ(Run(), std::nullopt);
  EXPECT_TRUE(page_.jobs.empty());
  EXPECT_NE(page_.Row(11).find("Stampante non risponde!!!"), std::string::npos) << page_.Row(11);
}

TEST_F(WebPlatformTest, AJobThePageCouldNotShowRefusesTheNextPrinting) {
  page_.shows_jobs = false;
  TypeCalculationAndPrint(3000);
  // After the printing wait, the menu: the same calculation and print again.
  TypeCalculationAndPrint(20000);
  EXPECT_EQ(Run(), std::nullopt);
  EXPECT_EQ(page_.jobs.size(), 1u);
  EXPECT_NE(page_.Row(11).find("Stampante non risponde!!!"), std::string::npos) << page_.Row(11);
}

TEST_F(WebPlatformTest, EscEndsWithStatusZero) {
  page_.Type(3000, "Escape", "Escape");
  EXPECT_EQ(Run(), 0);
}

TEST_F(WebPlatformTest, EveryFrameDiffersFromTheOneBefore) {
  TypeCalculationAndPrint(3000);
  Run();
  ASSERT_GE(page_.frames.size(), 3u);
  for (std::size_t i = 1; i < page_.frames.size(); ++i) EXPECT_FALSE(page_.frames[i] == page_.frames[i - 1]) << i;
}

// What the keyboard watch is told, in order.
class RecordingHooks : public InputHooks {
 public:
  void OnKeyDown() override { log.push_back("down"); }
  bool OnKey(Key key) override {
    log.push_back("key " + std::to_string(key.character) + "/" + std::to_string(key.scan));
    return true;
  }
  void OnKeyStroke(uint8_t code) override { log.push_back("stroke " + std::to_string(code)); }
  void OnTick() override { log.push_back("tick"); }
  std::vector<std::string> log;
};

TEST_F(WebPlatformTest, KeysReachTheWatchInOrderAtThePump) {
  WebPlatform platform;
  RecordingHooks hooks;
  platform.SetHooks(&hooks);
  platform.QueueKey(KeyEvent{.code = "ShiftLeft", .key = "Shift", .shift = true}, false);
  platform.QueueKey(KeyEvent{.code = "KeyA", .key = "A", .shift = true}, false);
  platform.QueueKey(KeyEvent{.code = "ShiftLeft", .key = "Shift", .down = false}, false);
  platform.QueueKey(KeyEvent{.code = "AltLeft", .key = "Alt", .alt = true}, false);
  platform.QueueKey(KeyEvent{.code = "Numpad6", .key = "ArrowRight", .alt = true}, false);
  platform.QueueKey(KeyEvent{.code = "Numpad5", .key = "Clear", .alt = true}, false);
  platform.QueueKey(KeyEvent{.code = "AltLeft", .key = "Alt", .down = false}, false);
  platform.QueuePaste("1\n");
  EXPECT_TRUE(hooks.log.empty()) << "delivered before the program pumps";
  platform.Pump();
  const std::vector<std::string> expected = {
      "down", "stroke 42", "down",       "key 65/30", "stroke 170", "down",     "stroke 56", "down",      "stroke 77",
      "down", "stroke 76", "stroke 184", "key 65/0",  "down",       "key 49/2", "down",      "key 13/28",
  };
  EXPECT_EQ(hooks.log, expected);
  ASSERT_TRUE(platform.PeekKey().has_value());
  EXPECT_EQ(platform.TakeKey(), (Key{0x41, 0x1E}));
}

TEST_F(WebPlatformTest, BrowserKeysDoNotReachTheProgram) {
  WebPlatform platform;
  EXPECT_FALSE(platform.QueueKey(KeyEvent{.code = "KeyV", .key = "v", .ctrl = true}, false));
  EXPECT_FALSE(platform.QueueKey(KeyEvent{.code = "AudioVolumeUp", .key = "AudioVolumeUp"}, false));
  EXPECT_TRUE(platform.QueueKey(KeyEvent{.code = "KeyC", .key = "c", .ctrl = true}, false));
}

}  // namespace
}  // namespace tavo::web
