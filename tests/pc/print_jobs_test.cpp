// Where a spooled printer cuts its bytes into jobs: the decisions as a full
// phase x event table, and the whole program on the simulated machine with
// a spooled printer and virtual time.
#include "pc/print_jobs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/flow.h"
#include "platform/sim/sim_platform.h"
#include "support/case_name.h"
#include "support/error_of.h"

namespace tavo {
namespace {

// ---------------------------------------------------------------------------
// Decisions

struct PhaseCase {
  const char* name;
  bool open;
  int64_t last_byte_ms;
  int64_t now_ms;
  JobPhase expected;
};
std::string Name(const PhaseCase& c) { return c.name; }
void PrintTo(const PhaseCase& c, std::ostream* out) { *out << Name(c); }

const PhaseCase kPhaseCases[] = {
    {"NoJob", false, 0, 5000, JobPhase::None},
    {"JustWritten", true, 1000, 1000, JobPhase::Open},
    {"OneMillisecondShort", true, 1000, 2999, JobPhase::Open},
    {"IdleTimeReached", true, 1000, 3000, JobPhase::Expired},
    {"LongIdle", true, 1000, 60000, JobPhase::Expired},
};

class JobPhaseTest : public testing::TestWithParam<PhaseCase> {};

TEST_P(JobPhaseTest, FromTheLastByte) {
  const PhaseCase& c = GetParam();
  EXPECT_EQ(PhaseAt(c.open, c.last_byte_ms, c.now_ms), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobPhaseTest, testing::ValuesIn(kPhaseCases), CaseName<PhaseCase>);

struct PlanCase {
  const char* name;
  JobPhase phase;
  JobEvent event;
  JobPlan expected;  // end the open job, begin one, end after the byte
};
std::string Name(const PlanCase& c) { return c.name; }
void PrintTo(const PlanCase& c, std::ostream* out) { *out << Name(c); }

const PlanCase kPlanCases[] = {
    {"NoneByte", JobPhase::None, JobEvent::Byte, {false, true, false}},
    {"NoneFormFeed", JobPhase::None, JobEvent::FormFeed, {false, true, true}},
    {"NoneTime", JobPhase::None, JobEvent::Time, {false, false, false}},
    {"NoneClose", JobPhase::None, JobEvent::Close, {false, false, false}},
    {"OpenByte", JobPhase::Open, JobEvent::Byte, {false, false, false}},
    {"OpenFormFeed", JobPhase::Open, JobEvent::FormFeed, {false, false, true}},
    {"OpenTime", JobPhase::Open, JobEvent::Time, {false, false, false}},
    {"OpenClose", JobPhase::Open, JobEvent::Close, {true, false, false}},
    {"ExpiredByte", JobPhase::Expired, JobEvent::Byte, {true, true, false}},
    {"ExpiredFormFeed", JobPhase::Expired, JobEvent::FormFeed, {true, true, true}},
    {"ExpiredTime", JobPhase::Expired, JobEvent::Time, {true, false, false}},
    {"ExpiredClose", JobPhase::Expired, JobEvent::Close, {true, false, false}},
};

class JobPlanTest : public testing::TestWithParam<PlanCase> {};

TEST_P(JobPlanTest, ForEachPhaseAndEvent) {
  const PlanCase& c = GetParam();
  const JobPlan got = PlanFor(c.phase, c.event);
  EXPECT_EQ(got.end_open, c.expected.end_open);
  EXPECT_EQ(got.begin, c.expected.begin);
  EXPECT_EQ(got.end_after, c.expected.end_after);
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobPlanTest, testing::ValuesIn(kPlanCases), CaseName<PlanCase>);

TEST(PrintJobsTest, ADeadlineOnlyWhileAJobIsOpen) {
  PrintJobs jobs;
  EXPECT_EQ(jobs.DeadlineMs(), std::nullopt);
  jobs.Begun();
  jobs.Sent(500);
  EXPECT_EQ(jobs.DeadlineMs(), 2500);
  jobs.Sent(1200);
  EXPECT_EQ(jobs.DeadlineMs(), 3200) << "each byte puts the end off";
  jobs.Ended();
  EXPECT_EQ(jobs.DeadlineMs(), std::nullopt);
}

// ---------------------------------------------------------------------------
// The program with a spooled printer, in virtual time

constexpr Key kCtrlPrtSc = kCtrlPrtScKey;

class SpooledRun : public testing::Test {
 protected:
  SpooledRun() { sim.SetSpooledPrinter(true); }

  double Type(double at_s, std::string_view text) {
    const uint64_t tick = sim::TicksIn(at_s);
    sim.AddText(tick, text);
    return static_cast<double>(tick) / kTicksPerSecond;
  }
  // From the menu: a calculation, then "3" and a key to print; the time of that key.
  double PrintAt(double at_s, std::string_view watts, std::string_view hours) {
    Type(at_s, "1");
    Type(at_s + 0.5, std::string(watts) + "\r");
    Type(at_s + 1.0, std::string(hours) + "\r");
    Type(at_s + 1.5, "3");
    return Type(at_s + 2.0, "x");
  }
  void RunUntilIdle() { EXPECT_THROW(RunProgram(sim), sim::Idle); }

  sim::SimPlatform sim;
};

constexpr std::size_t kReportLines = 14;

TEST_F(SpooledRun, AReportIsOneJobEndingTwoSecondsAfterItsLastByteDuringTheWait) {
  const double key_s = PrintAt(3.0, "1500", "2");
  RunUntilIdle();
  ASSERT_EQ(sim.jobs().size(), 1u);
  const sim::SimJob& job = sim.jobs()[0];
  EXPECT_EQ(job.bytes, sim.printed());
  std::size_t lines = 0;
  for (std::size_t at = job.bytes.find("\r\n"); at != std::string::npos; at = job.bytes.find("\r\n", at + 1)) ++lines;
  EXPECT_EQ(lines, kReportLines);
  EXPECT_GE(job.begun_s, key_s);
  ASSERT_TRUE(job.ended_s.has_value());
  // The report goes out at once, so its job ends 2 seconds after the key,
  // long before the 15-second wait is over.
  EXPECT_NEAR(*job.ended_s, job.begun_s + 2.0, 0.01);
  EXPECT_LT(*job.ended_s, key_s + 15.0);
}

TEST_F(SpooledRun, TwoPrintingsAreTwoJobs) {
  PrintAt(3.0, "1500", "2");
  PrintAt(25.0, "100", "5");
  RunUntilIdle();
  ASSERT_EQ(sim.jobs().size(), 2u);
  EXPECT_EQ(sim.jobs()[0].bytes + sim.jobs()[1].bytes, sim.printed());
  EXPECT_NE(sim.jobs()[0].bytes, sim.jobs()[1].bytes);
  EXPECT_TRUE(sim.jobs()[1].ended_s.has_value());
}

// Echo to printer at the menu, where nothing else wakes the program: the
// job's end is the one wake it gets, and after it the program waits for a
// key only.
TEST_F(SpooledRun, AnEchoedNoticeIsAJobThatEndsWhileTheMenuWaits) {
  sim.AddKey(sim::TicksIn(3.0), kCtrlPrtSc);
  const double typed_s = Type(3.5, "x");
  sim.AddKey(sim::TicksIn(3.8), kCtrlPrtSc);
  RunUntilIdle();
  ASSERT_EQ(sim.jobs().size(), 1u);
  EXPECT_EQ(sim.jobs()[0].bytes, "Scelta errata\r\n");
  ASSERT_TRUE(sim.jobs()[0].ended_s.has_value());
  EXPECT_NEAR(*sim.jobs()[0].ended_s, sim.jobs()[0].begun_s + 2.0, 0.01);
  EXPECT_GT(*sim.jobs()[0].ended_s, typed_s);
  EXPECT_EQ(sim.now_seconds(), *sim.jobs()[0].ended_s) << "nothing woke the program after the job ended";

  // The same run with a printer that is not a spooler waits once less.
  sim::SimPlatform plain;
  plain.AddKey(sim::TicksIn(3.0), kCtrlPrtSc);
  plain.AddText(sim::TicksIn(3.5), "x");
  plain.AddKey(sim::TicksIn(3.8), kCtrlPrtSc);
  EXPECT_THROW(RunProgram(plain), sim::Idle);
  EXPECT_EQ(sim.waits(), plain.waits() + 1);
  EXPECT_TRUE(plain.jobs().empty());
}

TEST_F(SpooledRun, AFormFeedEndsItsJobAndTheNextByteBeginsOne) {
  ASSERT_EQ(sim.PrinterOpen(), Error::kNone);
  for (const char c : std::string_view("uno\fdue")) sim.PrinterWrite(static_cast<uint8_t>(c));
  ASSERT_EQ(sim.jobs().size(), 2u);
  EXPECT_EQ(sim.jobs()[0].bytes, "uno\f");
  EXPECT_TRUE(sim.jobs()[0].ended_s.has_value());
  EXPECT_EQ(sim.jobs()[1].bytes, "due");
  EXPECT_FALSE(sim.jobs()[1].ended_s.has_value());
  sim.PrinterClose();
  EXPECT_TRUE(sim.jobs()[1].ended_s.has_value()) << "closing the device ends the open job";
}

TEST_F(SpooledRun, ABytePastTheIdleTimeBeginsANewJob) {
  ASSERT_EQ(sim.PrinterOpen(), Error::kNone);
  sim.PrinterWrite('a');
  sim.ShortPause(2500);
  sim.PrinterWrite('b');
  sim.ShortPause(1000);
  sim.PrinterWrite('c');
  ASSERT_EQ(sim.jobs().size(), 2u);
  EXPECT_EQ(sim.jobs()[0].bytes, "a");
  EXPECT_EQ(sim.jobs()[1].bytes, "bc");
}

}  // namespace
}  // namespace tavo
