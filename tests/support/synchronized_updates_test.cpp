// The test terminal shows a synchronized update whole, however the reads cut
// it, so that a screen is never judged half drawn.
#include "support/synchronized_updates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace tavo::pty {
namespace {

// The two lists run in parallel: shown[i] is what Arrive must return for reads[i], "" when all of
// it is held back. The test indexes shown by the size of reads, so shown must be at least as long.
struct ArriveCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> shown;  // after each read
  bool inside_at_end;
};
std::string Name(const ArriveCase& c) { return c.name; }
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ArriveCase; failures then print the case's name.
void PrintTo(const ArriveCase& c, std::ostream* out) { *out << Name(c); }

// Macros, not constants, so that they join with neighbouring string literals at compile time.
#define BSU "\x1b[?2026h"
#define ESU "\x1b[?2026l"

class SynchronizedUpdatesArrive : public testing::TestWithParam<ArriveCase> {};

TEST_P(SynchronizedUpdatesArrive, ShowsEachUpdateOnlyWhole) {
  const ArriveCase& c = GetParam();
  // One object takes all the reads of a case, since held bytes and the inside state must carry
  // over between them.
  SynchronizedUpdates updates;
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    EXPECT_EQ(updates.Arrive(c.reads[i]), c.shown[i]) << "after read " << i + 1;
  }
  EXPECT_EQ(updates.inside(), c.inside_at_end);
}

// In BeginMarkerCutAcrossReads the first read returns "a" and holds five bytes; "26hx" completes
// the marker, so nothing shows until ESU arrives.
INSTANTIATE_TEST_SUITE_P(
    Reads, SynchronizedUpdatesArrive,
    testing::Values(ArriveCase{"PlainBytesAtOnce", {"ab\x1b[1;1H"}, {"ab\x1b[1;1H"}, false},
                    ArriveCase{"WholeUpdateInOneRead", {"a" BSU "xy" ESU "b"}, {"a" BSU "xy" ESU "b"}, false},
                    ArriveCase{"UpdateCutInTwo", {BSU "row 1 ", "row 2" ESU}, {"", BSU "row 1 row 2" ESU}, false},
                    ArriveCase{"BytesBeforeTheUpdateShownAtOnce", {"q" BSU "x"}, {"q"}, true},
                    ArriveCase{"BeginMarkerCutAcrossReads", {"a\x1b[?20", "26hx", ESU}, {"a", "", BSU "x" ESU}, false},
                    ArriveCase{"EndMarkerCutAcrossReads", {BSU "x\x1b[?2", "026l", "z"}, {"", BSU "x" ESU, "z"}, false},
                    ArriveCase{"EscapeThatIsNoMarkerGoesOn", {"\x1b[", "2J"}, {"", "\x1b[2J"}, false},
                    ArriveCase{"TwoUpdatesSecondUnfinished", {BSU "1" ESU BSU "2"}, {BSU "1" ESU}, true}),
    CaseName<ArriveCase>);

TEST(SynchronizedUpdatesRelease, HandsOverAnUnfinishedUpdate) {
  SynchronizedUpdates updates;
  EXPECT_EQ(updates.Arrive(BSU "half"), "");
  EXPECT_EQ(updates.Release(), BSU "half");
  EXPECT_FALSE(updates.inside());
  // Had Release left the update open, "next" would be held, waiting for an end marker.
  EXPECT_EQ(updates.Arrive("next"), "next");
}

}  // namespace
}  // namespace tavo::pty
