/*
 * Checks that web-service errors stop reporting as errors from a system suspend until one second
 * after resume. A fake OS tools object keeps the observer that SetWebServiceErrorOSTools
 * registers, and each test pushes system events into it. A manual clock and a scheduler thread
 * drive the one-second delay. SetUp installs the fake with the scheduler, and TearDown uninstalls
 * it before shutting the scheduler down. Shown counts an error as visible only when both
 * IsWebServiceError and AsWebServiceError accept it.
 */
#include <gtest/gtest.h>

#include "KVXWebServicesTestSupport.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/timers/KVXChronoTrigger.h"
#include "webservices/errors/KVXWebServiceErrorImpl.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"

namespace kvx {
namespace {

class TFakeOSTools : public TKVXInterfacedObject, public virtual IKVXOSTools {
 public:
  std::string PlatformName() override { return "fake"; }
  std::string GetSystemId() override { return "host"; }
  void RegisterSysEvents(const TKVXPtr<IKVXObserver>& AObserver) override { Observer = AObserver; }
  void UnRegisterSysEvents(const TKVXPtr<IKVXObserver>& AObserver) override {
    // Only the observer currently held is cleared, so unregistering a stale observer leaves a
    // newer registration in place.
    if (Observer == AObserver) Observer = nullptr;
  }
  void EnableKeepScreenOn() override {}
  void DisableKeepScreenOn() override {}
  bool IsCapsLockOn() override { return false; }
  bool TouchScreenEnabled() override { return false; }
  void GetStandardOutputs(TKVXHandle& AOutput, TKVXHandle& AError) override {
    AOutput = AError = KVXInvalidHandle;
  }
  TKVXHandle GetStandardInput() override { return KVXInvalidHandle; }
  // Send fails and returns early if nothing is registered, so sending after the observer was
  // removed is reported instead of being ignored.
  void Send(TKVXSystemEventType AType) {
    ASSERT_TRUE(Observer);
    Observer->Update(MakeKVX<TKVXSystemEventParam>(AType));
  }
  TKVXPtr<IKVXObserver> Observer;
};

struct WebServiceErrorMasking : ::testing::Test {
  void SetUp() override { SetWebServiceErrorOSTools(TKVXPtr<IKVXOSTools>(Tools), Scheduler); }
  void TearDown() override {
    SetWebServiceErrorOSTools(nullptr);
    Scheduler->Shutdown();
  }
  // Advances the manual clock, then waits up to five seconds for the scheduler to run whatever
  // became due, so checks after Step see timers that fired.
  void Step(uint32_t AMs) {
    Clock->Advance(AMs);
    ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::seconds(5)));
  }
  bool Shown() { return IsWebServiceError(Error) && AsWebServiceError(Error); }

  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  TKVXPtr<TFakeOSTools> Tools = MakeKVX<TFakeOSTools>();
  TKVXPtr<IKVXInterface> Error = MakeKVX<TKVXWebServiceErrorImpl>("m", "C", false, false, -1);
};

TEST_F(WebServiceErrorMasking, ErrorsHideFromSuspendUntilASecondAfterResume) {
  EXPECT_TRUE(Shown());
  Tools->Send(TKVXSystemEventType::stLock);
  EXPECT_TRUE(Shown());
  Tools->Send(TKVXSystemEventType::stSuspend);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(IsWebServiceSuccess(MakeKVX<TKVXWebServiceSuccess>()));  // only errors hide
  Tools->Send(TKVXSystemEventType::stResume);
  // At 999 ms after resume errors are still hidden; the next 1 ms reaches the 1000 ms mark and
  // they show again.
  Step(999);
  EXPECT_FALSE(Shown());
  Step(1);
  EXPECT_TRUE(Shown());
}

// Resume at t=0 arms a 1000 ms delay, and a new suspend arrives at t=500. At t=1100 that first
// delay has passed but errors stay hidden. Only the later resume, plus 1000 ms, shows them.
TEST_F(WebServiceErrorMasking, AnEarlierResumeDoesNotEndALaterSuspend) {
  Tools->Send(TKVXSystemEventType::stSuspend);
  Tools->Send(TKVXSystemEventType::stResume);
  Step(500);
  Tools->Send(TKVXSystemEventType::stSuspend);
  Step(600);
  EXPECT_FALSE(Shown());
  Tools->Send(TKVXSystemEventType::stResume);
  Step(1000);
  EXPECT_TRUE(Shown());
}

TEST_F(WebServiceErrorMasking, NewToolsReplaceTheOldRegistration) {
  auto other = MakeKVX<TFakeOSTools>();
  SetWebServiceErrorOSTools(TKVXPtr<IKVXOSTools>(other), Scheduler);
  // Installing other tools unregisters the observer from the previous ones.
  EXPECT_FALSE(Tools->Observer);
  EXPECT_TRUE(other->Observer);
  SetWebServiceErrorOSTools(nullptr);
  EXPECT_FALSE(other->Observer);
}

}  // namespace
}  // namespace kvx
