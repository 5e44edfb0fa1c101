// The exit status for each way the program ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "console/lifecycle.h"
#include "console/messages.h"
#include "support/case_name.h"

namespace tavo {
namespace {

// Checks the mapping from the current error at the end of a run to the status the system is given.
// Each table row pairs the two, and one parameterised test passes the first through ExitStatusOf.
// No console or simulated machine is started.
struct StatusCase {
  const char* name;
  uint16_t current_error;
  int status;
};
std::string Name(const StatusCase& c) { return c.name; }
void PrintTo(const StatusCase& c, std::ostream* out) { *out << Name(c); }

class ExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, ForTheCurrentErrorAtTheEnd) { EXPECT_EQ(ExitStatusOf(GetParam().current_error), GetParam().status); }

// An error numbered up to 255 above kErrorClass gives its own number. kErrorClass + 256 is held at
// 255; cut to a byte it would become 0 and read as a normal end.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    testing::Values(StatusCase{"NormalEnd", 0, 0}, StatusCase{"Interruption", kInterrupted, 130},
                    StatusCase{"FirstErrorNumber", kErrorClass + 1, 1}, StatusCase{"Overflow", kErrorClass + 6, 6},
                    StatusCase{"OutOfMemory", kErrorClass + 7, 7}, StatusCase{"EndOfInput", kErrorClass + 62, 62},
                    StatusCase{"DeviceUnavailable", kErrorClass + 68, 68},
                    StatusCase{"LastErrorNumber", kErrorClass + 255, 255},
                    StatusCase{"NumberBeyondAByte", kErrorClass + 256, 255},
                    StatusCase{"RestartNotice", kRestartNotice, 255}, StatusCase{"StackOverflow", kStackOverflow, 255}),
    CaseName<StatusCase>);

}  // namespace
}  // namespace tavo
