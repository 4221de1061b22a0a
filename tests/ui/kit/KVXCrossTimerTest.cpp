// The cross timer on a stepped clock and, once, on real time; cadencer events; the stage sound
// arbiter and its muting rules.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "KVXUITestSupport.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "ui/KVXFMXSubStageViewImpl.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"
#include "ui/kit/KVXCrossTimer.h"
#include "ui/kit/KVXStagePlaySound.h"

namespace kvx::test {
namespace {

using namespace std::chrono_literals;

// A main loop whose turns the test runs, and which tells when something was queued.
class TSteppedLoop : public TKVXInterfacedObject, public virtual IKVXMainLoop {
 public:
  // After a hand-over, procs go straight to the next loop. Otherwise they are stored and any
  // WaitQueued is woken; the timer thread calls this from off the main thread, hence the lock.
  void Queue(TKVXProc AProc) override {
    std::lock_guard lock(FLock);
    if (FNext) return FNext->Queue(std::move(AProc));
    FQueue.push_back(std::move(AProc));
    FQueued.notify_all();
  }
  // Handing over to itself clears the forward. Handing to another loop moves the stored procs
  // there in order.
  void HandOver(const TKVXPtr<IKVXMainLoop>& ANext) override {
    std::lock_guard lock(FLock);
    FNext = ANext.get() == this ? nullptr : ANext;
    if (FNext)
      for (auto& proc : std::exchange(FQueue, {})) FNext->Queue(std::move(proc));
  }
  // Returns true at once if something is already stored, or as soon as something is queued; it
  // returns false when the timeout passes first.
  bool WaitQueued(std::chrono::milliseconds ATimeout = 10s) {
    std::unique_lock lock(FLock);
    return FQueued.wait_for(lock, ATimeout, [&] { return !FQueue.empty(); });
  }
  // The queue is swapped out under the lock and run outside it, so a proc that queues again does
  // not block. Anything queued meanwhile waits for the next run.
  void RunQueued() {
    std::deque<TKVXProc> queue;
    {
      std::lock_guard lock(FLock);
      queue.swap(FQueue);
    }
    for (auto& proc : queue) proc();
  }

 private:
  std::mutex FLock;
  std::condition_variable FQueued;
  std::deque<TKVXProc> FQueue;
  TKVXPtr<IKVXMainLoop> FNext;
};

class CrossTimerTest : public ::testing::Test {
 protected:
  // The stepped loop becomes the global main loop for each test and is removed in TearDown.
  void SetUp() override { SetGlobalMainLoop(Loop); }
  void TearDown() override {
    Loop->RunQueued();  // no timer thread may stay waiting for this loop
    SetGlobalMainLoop(nullptr);
  }
  // Steps the clock by the interval and runs the tick the timer hands over.
  void Tick(uint32_t AInterval) {
    // The assert fails the test if advancing the clock queued no tick within the default 10 s.
    Clock->Advance(AInterval);
    ASSERT_TRUE(Loop->WaitQueued());
    Loop->RunQueued();
  }

  TKVXPtr<TSteppedLoop> Loop = MakeKVX<TSteppedLoop>();
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  int Ticks = 0;
  // Shared handler for the timers; it only counts calls in Ticks.
  TKVXCrossTimerEventProc Count = [this] { ++Ticks; };
};

TEST_F(CrossTimerTest, SteppedTicksFollowEnabledIntervalAndHandler) {
  // Interval 100, created disabled, with Count as its handler, on the manual clock.
  auto timer = MakeKVX<TKVXCrossTimer>(100, false, Count, Clock);
  EXPECT_FALSE(timer->Running());  // created disabled
  timer->SetEnabled(true);
  ASSERT_TRUE(timer->Running());
  Tick(100);
  Tick(100);
  EXPECT_EQ(Ticks, 2);

  timer->SetEnabled(true);  // the same value: no restart, the wait goes on
  // Advancing 99 queues nothing, and the last 1 ms fires, so the wait counts from the previous
  // tick and was not restarted.
  Clock->Advance(99);
  EXPECT_FALSE(Loop->WaitQueued(50ms));
  Clock->Advance(1);
  ASSERT_TRUE(Loop->WaitQueued());
  Loop->RunQueued();
  EXPECT_EQ(Ticks, 3);

  // An interval of 0 stops the timer; a non-zero one starts it again.
  timer->SetInterval(0);
  EXPECT_FALSE(timer->Running());
  timer->SetInterval(50);
  EXPECT_TRUE(timer->Running());
  Tick(50);
  EXPECT_EQ(Ticks, 4);

  // A null handler stops the timer just as a zero interval does, and setting one back restarts it.
  timer->SetOnTimer(nullptr);
  EXPECT_FALSE(timer->Running());
  timer->SetOnTimer(Count);
  EXPECT_TRUE(timer->Running());
  timer->Finalize();
  EXPECT_FALSE(timer->Running());
}

// The tick is already queued when the timer is disabled, so running the queue must not call Count.
TEST_F(CrossTimerTest, ATickQueuedBeforeTheDisableCallsNothing) {
  auto timer = MakeKVX<TKVXCrossTimer>(100, true, Count, Clock);
  Clock->Advance(100);
  ASSERT_TRUE(Loop->WaitQueued());  // the thread waits for the main thread now
  timer->SetEnabled(false);
  Loop->RunQueued();
  EXPECT_EQ(Ticks, 0);
  timer = nullptr;  // dropped with nothing running
  // After the timer is released, even a large clock step queues nothing.
  Clock->Advance(1000);
  EXPECT_FALSE(Loop->WaitQueued(50ms));
}

TEST_F(CrossTimerTest, RealTimeTicks) {
  // Without a clock argument the timer runs on real time every 10 ms; each of the three ticks is
  // waited for and run.
  auto timer = MakeKVX<TKVXCrossTimer>(10, true, Count);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Loop->WaitQueued());
    Loop->RunQueued();
  }
  EXPECT_EQ(Ticks, 3);
  timer->Finalize();
}

// The event holds a reference to its target: the count is 2 while the event lives and 1 after it
// is released.
TEST(CadencerEventTest, CallsTheMethodAndHoldsItsObject) {
  struct TTarget : TKVXInterfacedObject {
    void Beat() { ++Beats; }
    int Beats = 0;
  };
  auto target = MakeKVX<TTarget>();
  auto event = CreateMethodCadencerEvent(target.get(), &TTarget::Beat);
  EXPECT_EQ(target->RefCount(), 2);
  event->CadencerEvent();
  EXPECT_EQ(target->Beats, 1);
  event = nullptr;
  EXPECT_EQ(target->RefCount(), 1);
}

// Records each call as a string; looping plays append " loop" and the duration.
class TFakeWavePlayer : public TKVXInterfacedObject, public virtual IKVXSimpleWavePlayer {
 public:
  void Play(const std::string& AFileName, bool ALoop, int ALoopDuration) override {
    Events.push_back("play " + AFileName + (ALoop ? " loop " + std::to_string(ALoopDuration) : ""));
  }
  void Stop() override { Events.push_back("stop"); }
  std::vector<std::string> Events;
};

// A stage of its own for each popup; the arbiter only tells them apart.
TKVXPtr<IKVXStageController> NewStage(QWidget* ARoot) {
  // The stage controller is built on a sub-stage view of the given root, with its own stack,
  // factory and transitioner.
  auto view = MakeKVX<TKVXFMXSubStageView>(ARoot);
  auto transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(
      MakeKVX<TKVXFmxSceneTransitionAnimator>(view),
      MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>()));
  return MakeKVX<TKVXStageController>(view, MakeKVX<TKVXSceneStack>(),
                                      MakeKVX<TKVXGenericSceneFactory>(), transitioner, true);
}

TEST(StagePlaySoundTest, OneStageAtATimeAndOnlyItsOwnStop) {
  EnsureQtApplication();
  QWidget rootA, rootB;
  auto first = NewStage(&rootA), second = NewStage(&rootB);
  auto arbiter =
      MakeKVX<TKVXStagePlaySound>([] { return std::optional(TKVXMuteNotifications::mnNever); });
  auto player = MakeKVX<TFakeWavePlayer>();
  // The first stage becomes the owner and starts a loop of 30000.
  arbiter->PlaySound(first, player, "ring.wav", false, true, 30000);
  arbiter->PlaySound(second, player, "ring.wav", false, true, 30000);  // does not interrupt
  arbiter->PlayStop(second, player);                                   // not the owner
  EXPECT_EQ(player->Events, std::vector<std::string>{"play ring.wav loop 30000"});
  arbiter->PlayStop(first, player);
  EXPECT_EQ(player->Events.back(), "stop");
  EXPECT_EQ(arbiter->Owner(), nullptr);
  // An empty file name plays nothing, so the count stays at the first play and its stop.
  arbiter->PlaySound(second, player, "", false, false, 0);  // no file: nothing
  EXPECT_EQ(player->Events.size(), 2u);
  arbiter->PlaySound(second, player, "notification.wav", false, false, 0);
  EXPECT_EQ(player->Events.back(), "play notification.wav");
  // Both stages are finalized before their root widgets go out of scope.
  for (auto& stage : {first, second}) FinalizeIntf(stage);
}

TEST(StagePlaySoundTest, MutingRules) {
  EnsureQtApplication();
  QWidget root;
  auto stage = NewStage(&root);
  struct TCase {
    std::optional<TKVXMuteNotifications> Mute;
    bool InMeeting;
    bool Plays;
  };
  using enum TKVXMuteNotifications;
  // No setting and mnNever always play, mnInMeeting mutes only in a meeting, and mnAlways mutes in
  // both cases.
  const TCase cases[] = {
      {std::nullopt, true, true}, {mnNever, true, true},    {mnInMeeting, true, false},
      {mnInMeeting, false, true}, {mnAlways, false, false}, {mnAlways, true, false},
  };
  for (const TCase& c : cases) {
    // A fresh arbiter and player per case, so each count covers one play only; the mute lambda
    // captures the current case by reference.
    auto arbiter = MakeKVX<TKVXStagePlaySound>([&] { return c.Mute; });
    auto player = MakeKVX<TFakeWavePlayer>();
    arbiter->PlaySound(stage, player, "soft-ring.wav", c.InMeeting, false, 0);
    // The failure message prints -1 when there is no mute setting.
    EXPECT_EQ(player->Events.size(), c.Plays ? 1u : 0u)
        << int(c.Mute.value_or(TKVXMuteNotifications(-1))) << c.InMeeting;
  }
  FinalizeIntf(stage);
}

}  // namespace
}  // namespace kvx::test
