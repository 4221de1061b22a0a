/*
 * Tests chrono-trigger jobs: TInfos::Create describes a job and gives it an increasing FID, and
 * TChrono::Start puts it on a scheduler and returns a handle. Most tests use a scheduler on a
 * manual clock and move time with Step, while main-thread jobs are observed by pumping the main
 * loop. The options checked are one-shot (no options), Repeating, MainThread, KeepAlive and
 * SpawnThread. The tests also cover run order for equal due times, freedom from overlap, stopping
 * before and during a run, and the logging of exceptions. One last test runs on the process
 * scheduler with real time.
 */
#include "foundation/timers/KVXChronoTrigger.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using testing::DrainMainLoop;
using testing::MainLoop;
using testing::TLogCapture;
using TOpt = TKVXChronoTrigger::TOption;
using TChrono = TKVXChronoTrigger::TChrono;
using TInfos = TKVXChronoTrigger::TChronoInfos;
// Opt turns one TOption into the TOptions value StartJob takes; passing 0 means no option, which
// gives a one-shot job.
constexpr auto Opt = TKVXChronoTrigger::Opt;
// Upper bound for each wait until the scheduler has settled.
constexpr std::chrono::milliseconds kSettle{5000};

struct SchedulerTsan : ::testing::Test {
  // The main loop is drained on both sides of each test so that MainThread jobs cannot leak
  // between tests.
  void SetUp() override { DrainMainLoop(); }
  void TearDown() override {
    Scheduler->Shutdown();
    DrainMainLoop();
  }
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);

  // Creates and starts a job on the fixture's scheduler and returns the handle the test uses for
  // IsActive and Stop.
  TChrono StartJob(TKVXProc AProc, uint32_t AInterval, TKVXChronoTrigger::TOptions AOptions) {
    return TChrono::Start(TInfos::Create(std::move(AProc), AInterval, AOptions), Scheduler);
  }
  void Step(uint32_t AMs) {
    Clock->Advance(AMs);
    ASSERT_TRUE(Scheduler->WaitSettled(kSettle));
  }
};

TEST(KVXChronoTrigger, IdentifiersIncrease) {
  const auto a = TInfos::Create(nullptr, 1, 0);
  const auto b = TInfos::Create(nullptr, 1, 0);
  EXPECT_GE(a.FID, 1u);
  // Two consecutive Create calls are expected to take consecutive identifiers.
  EXPECT_EQ(b.FID, a.FID + 1);
}

TEST_F(SchedulerTsan, JobRunsWhenDueNotBefore) {
  std::atomic<int> runs{0};
  auto chrono = StartJob([&] { ++runs; }, 100, 0);
  EXPECT_TRUE(chrono.IsActive());
  Step(99);
  EXPECT_EQ(runs, 0);
  // The job is due at exactly 100 ms: 99 ms is not enough, and the 100th ms runs it.
  Step(1);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(chrono.IsActive());  // one-shot: stopped after its run
}

TEST_F(SchedulerTsan, EqualDueTimesRunTheLaterAddedFirst) {
  std::vector<int> order;
  auto first = StartJob([&] { order.push_back(1); }, 50, Opt(TOpt::MainThread));
  auto second = StartJob([&] { order.push_back(2); }, 50, Opt(TOpt::MainThread));
  Clock->Advance(50);
  ASSERT_TRUE(testing::PumpUntil([&] { return order.size() == 2; }));
  // Both jobs fall due at 50 ms and are queued to the main loop; the expected order {2, 1} puts
  // the later-added job first.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(SchedulerTsan, MainThreadJobRunsOnTheMainLoop) {
  std::atomic<bool> onMain{false};
  auto chrono = StartJob([&] { onMain = IsMainThread(); }, 10, Opt(TOpt::MainThread));
  Clock->Advance(10);
  ASSERT_TRUE(testing::PumpUntil([&] { return !chrono.IsActive(); }));
  EXPECT_TRUE(onMain);
}

TEST_F(SchedulerTsan, SlowRepeatingJobNeverOverlapsAndRunsAgainAtOnce) {
  std::atomic<int> inside{0}, overlaps{0}, runs{0};
  auto chrono = StartJob(
      [&] {
        if (inside++ != 0) ++overlaps;
        // Moving the clock inside the job stands in for run time: the first five runs each end 150
        // ms past their next due time, so the job runs again at once without the test advancing
        // time.
        if (++runs <= 5) Clock->Advance(250);  // each run takes 2.5 periods
        --inside;
      },
      100, Opt(TOpt::Repeating));
  Clock->Advance(100);
  // Only 100 ms was advanced from outside; the job's own advances carry runs up to 6.
  ASSERT_TRUE(testing::WaitFor([&] { return runs >= 6; }));
  // After the slow runs the job is back on its cadence, one period after the last due time.
  ASSERT_TRUE(Scheduler->WaitSettled(kSettle));
  const int settled = runs;
  Step(99);
  EXPECT_EQ(runs, settled);
  Step(1);
  // 99 ms adds nothing and the 100th ms adds exactly one run, so the skipped periods are not
  // replayed one by one.
  EXPECT_EQ(runs, settled + 1);
  EXPECT_EQ(overlaps, 0);
  EXPECT_TRUE(chrono.IsActive());
}

TEST_F(SchedulerTsan, DroppingTheHandleCancelsAWaitingJob) {
  std::atomic<int> runs{0};
  auto chrono = StartJob([&] { ++runs; }, 100, 0);
  auto other = StartJob([] {}, 300, 0);  // the loop waits on the earliest; this one stays listed
  ASSERT_TRUE(Scheduler->WaitSettled(kSettle));
  // Only the later job is counted, because the job the loop is waiting on is not listed.
  EXPECT_EQ(Scheduler->JobCount(), 1u);
  other.Stop();
  EXPECT_EQ(Scheduler->JobCount(), 0u);  // a listed job goes at once
  chrono.Stop();
  Step(400);
  // The job being waited on, once stopped, does not run even 400 ms later, and nothing remains
  // listed.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Scheduler->JobCount(), 0u);
}

TEST_F(SchedulerTsan, DroppingTheHandleDuringARunEndsTheRepetition) {
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  auto chrono = StartJob(
      [&] {
        ++runs;
        // The run blocks until release, so the Stop below lands in the middle of a run.
        testing::WaitFor([&] { return release.load(); });
      },
      10, Opt(TOpt::Repeating));
  Clock->Advance(10);
  ASSERT_TRUE(testing::WaitFor([&] { return runs == 1; }));
  chrono.Stop();
  release = true;
  ASSERT_TRUE(Scheduler->WaitSettled(kSettle));
  Step(100);
  // After the blocked run ends, 100 ms of 10 ms periods bring no further run, and no job is left.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Scheduler->JobCount(), 0u);
}

TEST_F(SchedulerTsan, KeepAliveJobRunsWithoutItsHandle) {
  std::atomic<int> runs{0};
  // The handle is dropped at once; the KeepAlive option still lets the job run when due.
  StartJob([&] { ++runs; }, 20, Opt(TOpt::KeepAlive));
  Step(20);
  EXPECT_EQ(runs, 1);
}

TEST_F(SchedulerTsan, SpawnThreadJobRunsOnAThreadOfItsOwn) {
  std::atomic<bool> ran{false};
  const auto test = std::this_thread::get_id();
  auto chrono =
      StartJob([&] { ran = std::this_thread::get_id() != test; }, 5, Opt(TOpt::SpawnThread));
  Step(5);
  EXPECT_TRUE(ran);
}

TEST_F(SchedulerTsan, RaisingRepeatingJobIsLoggedAndGoesOn) {
  TLogCapture capture;
  std::atomic<int> runs{0};
  auto chrono = StartJob(
      [&] {
        ++runs;
        throw EKVXException("job failed");
      },
      10, Opt(TOpt::Repeating));
  Step(10);
  Step(10);
  EXPECT_EQ(runs, 2);
  // Both runs threw, yet the repeating job stays active and each failure is logged with the job's
  // details.
  EXPECT_TRUE(chrono.IsActive());
  EXPECT_TRUE(capture.Log->Contains(": job failed"));
  EXPECT_TRUE(capture.Log->Contains("Interval: \x1b[2m00:00:00.0\x1b[0m10"));
}

TEST_F(SchedulerTsan, RaisingOneShotJobIsNoLongerActive) {
  TLogCapture capture;
  auto chrono = StartJob([] { throw EKVXException("once"); }, 10, 0);
  Step(10);
  // A one-shot job that throws is no longer active after its only run.
  EXPECT_FALSE(chrono.IsActive());
}

TEST(SchedulerRealClockTsan, ProcessSchedulerRunsAJobOnTime) {
  std::atomic<bool> ran{false};
  const auto start = std::chrono::steady_clock::now();
  // Start without a scheduler uses the process scheduler on the real clock; the check below
  // requires at least 20 ms to have passed.
  auto chrono = TChrono::Start(TInfos::Create([&] { ran = true; }, 20, 0));
  ASSERT_TRUE(testing::WaitFor([&] { return ran.load(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace kvx
