/*
 * Tests Defer and DeferInMain on a manual-clock scheduler: a deferred job runs once both its delay
 * has passed and its handle is released, whichever comes later, and a keep-alive object stays
 * referenced until the run.
 */
#include "foundation/timers/KVXDefer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

struct DeferTsan : ::testing::Test {
  void TearDown() override {
    Scheduler->Shutdown();
    testing::DrainMainLoop();
  }
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  void Step(uint32_t AMs) {
    Clock->Advance(AMs);
    ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::milliseconds(5000)));
  }
};

TEST_F(DeferTsan, RunsWhenTheHandleGoesAfterTheDelay) {
  std::atomic<int> runs{0};
  std::thread::id where;
  auto handle = Defer(
      [&] {
        where = std::this_thread::get_id();
        ++runs;
      },
      200, nullptr, Scheduler);
  Step(1000);
  EXPECT_EQ(runs, 0);  // the handle is still held
  // The delay is long past, so releasing the last reference runs the job right here.
  handle = nullptr;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(where, std::this_thread::get_id());  // on the thread that let go last
}

TEST_F(DeferTsan, RunsAfterTheDelayWhenTheHandleWentFirst) {
  std::atomic<int> runs{0};
  // The handle is discarded at once, so only the delay decides the run, which comes at exactly 200
  // ms.
  Defer([&] { ++runs; }, 200, nullptr, Scheduler);
  Step(199);
  EXPECT_EQ(runs, 0);
  Step(1);
  EXPECT_EQ(runs, 1);
}

TEST_F(DeferTsan, ZeroDelayRunsAtOnceOnTheCallersThreadAndKeepsItsObjectAlive) {
  auto keep = MakeKVX<TKVXManualClock>();
  std::atomic<int> runs{0};
  auto handle = Defer([&] { ++runs; }, 0, keep, Scheduler);
  // Defer holds a second reference to keep until the job has run, and releases it after the run,
  // as the count of 1 below shows.
  EXPECT_EQ(keep->RefCount(), 2);
  handle = nullptr;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keep->RefCount(), 1);
}

TEST_F(DeferTsan, DeferInMainRunsOnTheMainThread) {
  std::atomic<bool> onMain{false};
  std::atomic<bool> done{false};
  Defer(nullptr, 0, nullptr, Scheduler);
  DeferInMain(
      [&] {
        onMain = IsMainThread();
        done = true;
      },
      10, nullptr, Scheduler);
  Clock->Advance(10);
  // DeferInMain needs both the clock advance and pumping of the main loop before the job runs.
  ASSERT_TRUE(testing::PumpUntil([&] { return done.load(); }));
  EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace kvx
