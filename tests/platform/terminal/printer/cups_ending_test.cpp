// The job an ending settles: which of the listed jobs is our own, as a
// table, and the cancelling itself against a real scheduler, by id, by the
// search for our own, at a scheduler that does not answer, and through the
// thread that the forced end asks.
#include "platform/terminal/printer/cups_ending.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "pc/monotonic_clock.h"
#include "support/case_name.h"
#include "support/cupsd_fixture.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using cups_test::Cupsd;

// ---------------------------------------------------------------------------
// Which job is ours

constexpr int64_t kAskedAt = 1'800'000'000;

struct OwnJobCase {
  const char* name;
  std::vector<ListedJob> jobs;
  int expected;
};
std::string Name(const OwnJobCase& c) { return c.name; }
void PrintTo(const OwnJobCase& c, std::ostream* out) { *out << Name(c); }

const OwnJobCase kOwnJobCases[] = {
    {"None", {}, 0},
    {"Ours", {{7, "TAVO", "anna", kAskedAt, 0}}, 7},
    {"DocumentsNotGiven", {{7, "TAVO", "anna", kAskedAt, -1}}, 7},
    {"MadeASecondLater", {{7, "TAVO", "anna", kAskedAt + 1, 0}}, 7},
    {"ClockABitBehind", {{7, "TAVO", "anna", kAskedAt - 2, 0}}, 7},
    {"MadeBeforeTheAsking", {{7, "TAVO", "anna", kAskedAt - 60, 0}}, 0},
    {"AnotherName", {{7, "lp", "anna", kAskedAt, 0}}, 0},
    {"AnotherUser", {{7, "TAVO", "marco", kAskedAt, 0}}, 0},
    {"WithItsDocument", {{7, "TAVO", "anna", kAskedAt, 1}}, 0},
    {"NoNameGiven", {{7, nullptr, "anna", kAskedAt, 0}}, 0},
    {"NoUserGiven", {{7, "TAVO", nullptr, kAskedAt, 0}}, 0},
    {"TheNewestOfTwo", {{8, "TAVO", "anna", kAskedAt, 0}, {9, "TAVO", "anna", kAskedAt, 0}}, 9},
    {"OursAmongOthers",
     {{3, "TAVO", "anna", kAskedAt, 1}, {4, "TAVO", "marco", kAskedAt, 0}, {5, "TAVO", "anna", kAskedAt, 0}},
     5},
};

class OwnJobTest : public testing::TestWithParam<OwnJobCase> {};

TEST_P(OwnJobTest, IsThisUsersTavoJobMadeSinceTheAskingWithNoDocument) {
  EXPECT_EQ(OwnJobAmong(GetParam().jobs, "anna", kAskedAt), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cups, OwnJobTest, testing::ValuesIn(kOwnJobCases), CaseName<OwnJobCase>);

// ---------------------------------------------------------------------------
// Settling against a real scheduler

class SettleJobTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cupsd.Start()) << cupsd.error();
    ASSERT_TRUE(cupsd.AddQueue("Ufficio")) << cupsd.error();
    cupsd.UseInThisProcess();
    ASSERT_NE(cups, nullptr) << "libcups did not load";
  }

  // A job created as the program creates it, with no document (so it waits
  // for one); its id.
  int CreateJob(const char* title) { return cupsCreateJob(CUPS_HTTP_DEFAULT, "Ufficio", title, 0, nullptr); }

  int StateOf(int id) {
    for (const auto& job : cupsd.Jobs()) {
      if (job.id == id) return job.state;
    }
    return 0;
  }

  Cupsd cupsd;
  const CupsLibrary* cups = LoadCups();
  UnsettledJob job;
};

TEST_F(SettleJobTest, CancelsTheJobByItsId) {
  job.Asked(std::time(nullptr));
  job.id = CreateJob("TAVO");
  ASSERT_NE(job.id.load(), 0) << cupsLastErrorString();
  const int id = job.id;
  EXPECT_TRUE(SettleJob(*cups, job, MonotonicMs() + 5000));
  EXPECT_FALSE(job.pending());
  EXPECT_EQ(StateOf(id), cups_test::kJobCanceled);
}

// The answer to Create-Job never came: our own job is found and cancelled,
// and none of the others is touched, not even a TAVO job with its document.
TEST_F(SettleJobTest, FindsItsOwnJobWhenTheIdNeverCame) {
  ASSERT_TRUE(cupsd.Command({"cupsdisable", "Ufficio"})) << cupsd.error();  // jobs wait in the queue
  const std::string document = cupsd.directory() + "/report.txt";
  std::ofstream(document) << "Resoconto\r\n";
  const int printed = cupsPrintFile("Ufficio", document.c_str(), "TAVO", 0, nullptr);
  const int other = CreateJob("Altro");
  job.Asked(std::time(nullptr));
  const int ours = CreateJob("TAVO");
  ASSERT_TRUE(printed != 0 && other != 0 && ours != 0) << cupsLastErrorString();
  EXPECT_TRUE(SettleJob(*cups, job, MonotonicMs() + 5000));
  EXPECT_FALSE(job.pending());
  EXPECT_EQ(StateOf(ours), cups_test::kJobCanceled);
  EXPECT_NE(StateOf(printed), cups_test::kJobCanceled);
  EXPECT_NE(StateOf(other), cups_test::kJobCanceled);
}

// Asked for, and the scheduler made nothing: nothing to cancel, and settled.
TEST_F(SettleJobTest, NoJobMadeIsSettledToo) {
  job.Asked(std::time(nullptr));
  EXPECT_TRUE(SettleJob(*cups, job, MonotonicMs() + 5000));
  EXPECT_FALSE(job.pending());
  EXPECT_TRUE(cupsd.Jobs().empty());
}

// A scheduler that takes the connection and never answers: given up at the
// deadline, with the job still to settle, whether it was to be cancelled by
// its id or looked for (an unanswered search is no "none there").
TEST_F(SettleJobTest, GivesUpAtTheDeadlineWhenTheSchedulerDoesNotAnswer) {
  job.Asked(std::time(nullptr));
  const int id = CreateJob("TAVO");
  ASSERT_NE(id, 0) << cupsLastErrorString();
  cupsd.Freeze();
  for (const bool by_id : {true, false}) {
    SCOPED_TRACE(by_id ? "by its id" : "by the search");
    job.id = by_id ? id : 0;
    const auto started = MonotonicClock::now();
    EXPECT_FALSE(SettleJob(*cups, job, MonotonicMs() + 200));
    EXPECT_LT(MonotonicClock::now() - started, 2s) << "the deadline held";
    EXPECT_TRUE(job.pending());
  }
  cupsd.Thaw();
}

// The forced end writes a byte and waits for the answer; the thread has
// settled the job by then.
TEST_F(SettleJobTest, TheHelperSettlesTheJobWhenAsked) {
  EndingHelper helper(*cups, job, 5000);  // a loaded machine's time, not the forced end's
  ASSERT_TRUE(helper.running());
  job.Asked(std::time(nullptr));
  const int id = CreateJob("TAVO");
  ASSERT_NE(id, 0) << cupsLastErrorString();
  const char byte = 1;
  ASSERT_EQ(::write(helper.request_fd(), &byte, 1), 1);
  pollfd done{helper.done_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&done, 1, 10'000), 1) << "no answer from the helper";
  EXPECT_FALSE(job.pending());
  EXPECT_EQ(StateOf(id), cups_test::kJobCanceled);
}

}  // namespace
}  // namespace tavo
