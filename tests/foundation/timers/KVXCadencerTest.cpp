/*
 * Tests cadencers driven by a scheduler thread on a manual clock. Each test moves time with Step,
 * which waits until the scheduler has run everything due, and then reads the counts kept by
 * TTicks. The tests cover how a single cadencer treats its interval across terminate and restart,
 * how the multicast wrapper handles duplicate and failing listeners, how the restart variant keeps
 * its listeners, and how the timer cadencer delivers ticks through the main loop.
 */
#include "foundation/timers/KVXCadencerImpl.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// Counts every call and records whether any call arrived on the main thread; with ARaise it throws
// after counting, so Count still rises on a failing tick.
class TTicks : public TKVXInterfacedObject, public virtual IKVXCadencerEvent {
 public:
  explicit TTicks(bool ARaise = false) : FRaise(ARaise) {}
  std::atomic<int> Count{0};
  std::atomic<bool> OnMain{false};
  void CadencerEvent() override {
    ++Count;
    if (IsMainThread()) OnMain = true;
    if (FRaise) throw EKVXException("tick failed");
  }

 private:
  const bool FRaise;
};

// Scheduler runs jobs against the manual Clock, so time moves only when a test advances it;
// TearDown shuts the scheduler down before the fixture's objects go away.
struct CadencerTsan : ::testing::Test {
  void TearDown() override { Scheduler->Shutdown(); }
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  void Step(uint32_t AMs) {
    Clock->Advance(AMs);
    ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::milliseconds(5000)));
  }
};

TEST_F(CadencerTsan, FirstIntervalStaysUntilTerminateThenTheNewOneApplies) {
  auto cadencer = NewCadencer(Scheduler);
  auto ticks = MakeKVX<TTicks>();
  cadencer->Start(ticks, 100);
  // Trace: the 100 ms interval is kept, so no tick comes at 50 ms, the first comes at 100 ms and
  // the second at 200 ms.
  cadencer->Start(ticks, 10);  // ignored while active
  Step(50);
  EXPECT_EQ(ticks->Count, 0);
  Step(50);
  EXPECT_EQ(ticks->Count, 1);
  Step(100);
  EXPECT_EQ(ticks->Count, 2);
  EXPECT_FALSE(ticks->OnMain);
  // IsActive turns false at once, and the following 100 ms add no tick; the next Start then takes
  // its new 10 ms interval.
  cadencer->AskToTerminate();
  EXPECT_FALSE(cadencer->IsActive());
  Step(100);
  EXPECT_EQ(ticks->Count, 2);
  cadencer->Start(ticks, 10);
  Step(10);
  EXPECT_EQ(ticks->Count, 3);
}

TEST_F(CadencerTsan, MulticastCallsEachListenerOnceAndRaisingOnesDoNotStopOthers) {
  testing::TLogCapture capture;
  auto multicast = MakeKVX<TKVXMulticastCadencer>(NewCadencer(Scheduler));
  auto a = MakeKVX<TTicks>(true), b = MakeKVX<TTicks>();
  multicast->AddListener(a);
  // A listener added twice is still called once per tick, as the counts of 2 after two periods
  // show.
  multicast->AddListener(a);
  multicast->AddListener(b);
  multicast->Start(20);
  Step(20);
  Step(20);
  EXPECT_EQ(a->Count, 2);
  EXPECT_EQ(b->Count, 2);
  EXPECT_TRUE(multicast->IsActive());
  // The exception from a is logged, yet b still ticks and the multicast stays active.
  EXPECT_TRUE(capture.Log->Contains(": tick failed"));
  multicast->RemoveListener(a);
  Step(20);
  EXPECT_EQ(a->Count, 2);
  EXPECT_EQ(b->Count, 3);
  multicast->AskToTerminate();  // loses its listeners
  multicast->Start(20);
  Step(20);
  // b stays at 3 after the restart because terminating dropped every listener.
  EXPECT_EQ(b->Count, 3);
  multicast->AskToTerminate();
}

TEST_F(CadencerTsan, RestartCadencerKeepsItsListeners) {
  // Unlike the multicast cadencer, this one keeps its listeners through AskToTerminate, so the
  // second Start ticks the same listener.
  auto restart = MakeKVX<TKVXMulticastRestartCadencer>(Scheduler);
  auto ticks = MakeKVX<TTicks>();
  restart->AddListener(ticks);
  restart->Start(30);
  Step(30);
  restart->AskToTerminate();
  EXPECT_FALSE(restart->IsActive());
  Step(30);
  EXPECT_EQ(ticks->Count, 1);
  restart->Start(30);
  Step(30);
  EXPECT_EQ(ticks->Count, 2);
  restart->AskToTerminate();
}

TEST_F(CadencerTsan, TimerCadencerTicksOnTheMainThreadUntilAskedToTerminate) {
  // Empties the main loop first so that calls queued earlier are not pumped into this test.
  testing::DrainMainLoop();
  auto cadencer = NewTimerCadencer(Scheduler);
  auto ticks = MakeKVX<TTicks>();
  cadencer->Start(ticks, 2500);
  EXPECT_TRUE(cadencer->IsActive());
  for (int expected = 1; expected <= 2; ++expected) {
    Clock->Advance(2500);
    // Ticks arrive through the main loop, so advancing the clock is not enough; PumpUntil runs
    // queued calls until the expected count appears.
    ASSERT_TRUE(testing::PumpUntil([&] { return ticks->Count == expected; }));
  }
  EXPECT_TRUE(ticks->OnMain);
  cadencer->AskToTerminate();
  EXPECT_FALSE(cadencer->IsActive());
  Step(5000);
  // After 5000 ms more and a drained main loop the count is still 2, so no tick stayed queued past
  // AskToTerminate.
  testing::DrainMainLoop();
  EXPECT_EQ(ticks->Count, 2);
}

}  // namespace
}  // namespace kvx
