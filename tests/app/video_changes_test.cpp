// Every store into video memory notes what it changed: through whole
// sessions on the simulated machine, each cell that differs at a wait from
// what it was at the wait before lies inside the changes noted meanwhile,
// which is all that the frames visit.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "app/flow.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// Checks the changes at every moment a frame would be sent.
class ChangeChecker : public sim::SimPlatform {
 public:
  int checks = 0;
  std::string missed;  // the first cells changed without being noted

  void Wait() override {
    Check();
    SimPlatform::Wait();
  }
  void ShortPause(int milliseconds) override {
    Check();
    SimPlatform::ShortPause(milliseconds);
  }

 protected:
  void ExitProcess(int code) override {
    Check();
    SimPlatform::ExitProcess(code);
  }

 private:
  void Check() {
    ++checks;
    const auto bytes = Video().bytes();
    for (std::size_t cell = 0; cell < kShownBytes / 2; ++cell) {
      const bool differs = bytes[cell * 2] != shown_[cell * 2] || bytes[cell * 2 + 1] != shown_[cell * 2 + 1];
      const ChangedColumns noted = Video().changes()[cell / kScreenColumns];
      const auto column = static_cast<uint8_t>(cell % kScreenColumns);
      if (differs && (column < noted.first || column >= noted.end) && missed.size() < 200) {
        missed += "row " + std::to_string(cell / kScreenColumns + 1) + " column " + std::to_string(column + 1) + "; ";
      }
    }
    std::copy(bytes.begin(), bytes.begin() + kShownBytes, shown_.begin());
    Video().ForgetChanges();
  }

  std::array<uint8_t, kShownBytes> shown_ = InitialScreen();
  static std::array<uint8_t, kShownBytes> InitialScreen() {
    std::array<uint8_t, kShownBytes> cells{};
    for (std::size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = 0x20;
      cells[i + 1] = 0x07;
    }
    return cells;
  }
};

struct SessionCase {
  const char* name;
  std::function<void(sim::SimPlatform&)> script;
};
std::string Name(const SessionCase& c) { return c.name; }
void PrintTo(const SessionCase& c, std::ostream* out) { *out << Name(c); }

// Keys one tick apart from a time in seconds.
void TypeAt(sim::SimPlatform& sim, double seconds, std::string_view text) { sim.AddText(sim::TicksIn(seconds), text); }

const SessionCase kSessions[] = {
    // The screens, the typing, the results, the printing band and its blinking notice.
    {"CalculationPrintedThenInformation",
     [](sim::SimPlatform& sim) {
       TypeAt(sim, 3, "1");
       TypeAt(sim, 4, "2000\r");
       TypeAt(sim, 5, "3\r");
       TypeAt(sim, 6, "3");
       TypeAt(sim, 7, " ");
       TypeAt(sim, 25, "3");
       TypeAt(sim, 26, " ");
       TypeAt(sim, 27, "\x1b");
     }},
    // The dialog drawn straight into video memory, with its blinking title.
    {"PrinterFailureDialog",
     [](sim::SimPlatform& sim) {
       sim.FailPrinterOpen(Error::kDeviceUnavailable);
       TypeAt(sim, 3, "1");
       TypeAt(sim, 4, "5\r");
       TypeAt(sim, 5, "5\r");
       TypeAt(sim, 6, "3");
       TypeAt(sim, 7, " ");
       TypeAt(sim, 10, " ");
     }},
    // A line long enough to wrap and scroll the window, edited, then the
    // function-key labels on row 25.
    {"LongLineScrollsTheWindow",
     [](sim::SimPlatform& sim) {
       TypeAt(sim, 3, "1");
       TypeAt(sim, 4, std::string(250, '7'));
       TypeAt(sim, 30, "\x08\x08\x14\x14\x1b");
     }},
    // A number too large: the error report, written as a teletype writes.
    {"OverflowReport",
     [](sim::SimPlatform& sim) {
       TypeAt(sim, 3, "1");
       TypeAt(sim, 4, "9e38\r");
       TypeAt(sim, 5, "9e38\r");
       TypeAt(sim, 8, " ");
     }},
    // Ctrl+C at the line input: the interruption and the closing prompt.
    {"Interrupted",
     [](sim::SimPlatform& sim) {
       TypeAt(sim, 3, "1");
       TypeAt(sim, 4, "12\x03");
       TypeAt(sim, 6, " ");
     }},
};

class VideoChangesTest : public ::testing::TestWithParam<SessionCase> {};
INSTANTIATE_TEST_SUITE_P(Sessions, VideoChangesTest, ::testing::ValuesIn(kSessions), CaseName<SessionCase>);

TEST_P(VideoChangesTest, EveryChangedCellIsNoted) {
  ChangeChecker sim;
  GetParam().script(sim);
  try {
    RunProgram(sim);
  } catch (const sim::Exited&) {
  } catch (const sim::Idle&) {
  }
  EXPECT_GT(sim.checks, 5);
  EXPECT_EQ(sim.missed, "");
}

}  // namespace
}  // namespace tavo
