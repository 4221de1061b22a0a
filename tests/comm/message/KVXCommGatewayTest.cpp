/*
 * Tests the local gateway. It delivers each relayed target whose site is the local site id to the
 * receiver registered for it in the list, and forwards all other targets in one relay to the
 * remote gateway. It also reports network inactivity from a check that runs on a scheduler with a
 * manual clock. The fixture registers one recording receiver under both 5.1 and 5.2. Step advances
 * the clock and waits for the scheduler to settle, so timer callbacks have run before the next
 * assertion. TearDown finalizes the gateway before shutting the scheduler down.
 */
#include "comm/message/KVXCommGatewayImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>

#include "CommTestDoubles.h"
#include "KVXThreadsTestUtils.h"
#include "comm/message/KVXCommEndPointImpl.h"
#include "foundation/mainthread/KVXAsyncCallManagerImpl.h"
#include "foundation/reports/KVXException.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {
namespace {

using test::MsgFrom;
using test::TRecordingGateway;
using test::TRecordingReceiver;

// Counts reports. The counter is atomic because the scheduler thread increments it while the test
// thread reads it.
class TInactivity : public TKVXInterfacedObject, public virtual IKVXNetworkInactivityCallBack {
 public:
  std::atomic<int> Count{0};
  void NetworkInactivityDetected() override { ++Count; }
};

// A main-thread call that runs AProc.
class TProcCall : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  explicit TProcCall(std::function<void()> AProc) : FProc(std::move(AProc)) {}
  // The arguments are ignored; the call just runs the stored procedure on the main thread.
  void ReceiveAsyncCall(const TVariantArray&) override { FProc(); }

 private:
  const std::function<void()> FProc;
};

// Tells the main thread of the inactivity, as the communicator does, and lets a test wait for
// the report.
class TPostingInactivity : public TKVXInterfacedObject,
                           public virtual IKVXNetworkInactivityCallBack {
 public:
  explicit TPostingInactivity(TKVXPtr<IKVXAsyncCallSender> AMainThread)
      : FMainThread(std::move(AMainThread)) {}
  // The flag is set under the lock before notifying, so a waiter that checks the predicate cannot
  // miss the report. The main-thread call is posted afterwards from the scheduler thread.
  void NetworkInactivityDetected() override {
    {
      std::lock_guard lock(FLock);
      FReported = true;
    }
    FChanged.notify_all();
    // The posted call does nothing. What matters is that SendAsyncCall reaches the call manager
    // from the scheduler thread, possibly while the manager is stopping.
    FMainThread->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(MakeKVX<TProcCall>([] {})),
                               TVariantArray{});
  }
  // The predicate form returns at once for a report made before the wait and ignores spurious
  // wakeups. It gives false after 60 s without a report.
  bool WaitReported() {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(60), [&] { return FReported; });
  }

 private:
  const TKVXPtr<IKVXAsyncCallSender> FMainThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FReported = false;
};

struct CommGatewayTsan : ::testing::Test {
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  TKVXPtr<TKVXCommReceiverList> List = MakeKVX<TKVXCommReceiverList>();
  TKVXPtr<TRecordingGateway> Remote = MakeKVX<TRecordingGateway>();
  // This constructor takes the scheduler that runs the inactivity check, and it is driven only by
  // Clock.
  TKVXPtr<TKVXCommGateway> Gateway = MakeKVX<TKVXCommGateway>(List, Remote, Scheduler);
  TKVXPtr<TRecordingReceiver> Local = MakeKVX<TRecordingReceiver>();

  // One receiver sits under two addresses, so a relay to 5.1 and 5.2 counts two deliveries.
  void SetUp() override {
    List->Add(MakeCommAddress(5, 1), Local);
    List->Add(MakeCommAddress(5, 2), Local);
  }
  // A test that finalized the gateway itself is not finalized twice.
  void TearDown() override {
    if (!Gateway->IsFinalized()) Gateway->Finalize();
    Scheduler->Shutdown();
  }
  // Waits up to 5 s for the callbacks due at the new time. The assertion fails the test if they do
  // not finish in that time.
  void Step(uint32_t AMs) {
    Clock->Advance(AMs);
    ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::milliseconds(5000)));
  }
};

TEST_F(CommGatewayTsan, RoutesLocalAndRemoteTargets) {
  const auto msg = MsgFrom(MakeCommAddress(5, 9), "m");
  struct TCase {
    const char* name;
    TKVXCommAddressArray targets;
    size_t local;                              // deliveries to the local receiver
    std::vector<TKVXCommAddressArray> remote;  // lists relayed to the remote gateway
  };
  // Across the cases, local targets are delivered once each and never forwarded, and a local
  // address without a receiver is dropped. Every remote target goes in a single list relay in its
  // given order, duplicates included: 0.100 appears twice in the fourth case.
  const std::vector<TCase> cases = {
      {"local", {MakeCommAddress(5, 1)}, 1, {}},
      {"local without receiver", {MakeCommAddress(5, 77)}, 0, {}},
      {"remote", {MakeCommAddress(0, 100)}, 0, {{MakeCommAddress(0, 100)}}},
      {"local plus two other sites",
       {MakeCommAddress(0, 100), MakeCommAddress(5, 1), MakeCommAddress(7, 3),
        MakeCommAddress(5, 2), MakeCommAddress(0, 100)},
       2,
       {{MakeCommAddress(0, 100), MakeCommAddress(7, 3), MakeCommAddress(0, 100)}}},
      {"only local", {MakeCommAddress(5, 1), MakeCommAddress(5, 2)}, 2, {}},
  };

  // Before the site id everything is dropped.
  Gateway->Relay(msg, MakeCommAddress(5, 1), true, TKVXMsgPriority::mpHigh);
  Gateway->Relay(msg, TKVXCommAddressArray{MakeCommAddress(0, 100)}, true, TKVXMsgPriority::mpHigh);
  EXPECT_EQ(Local->Count(), 0u);
  EXPECT_TRUE(Remote->Relays.empty());

  // The gateway passes the site id on to the remote gateway.
  Gateway->SetLocalSiteID(5);
  EXPECT_EQ(Remote->SiteIDs, std::vector<int32_t>{5});
  for (const auto& c : cases) {
    const size_t localBefore = Local->Count();
    Remote->Relays.clear();
    Gateway->Relay(msg, c.targets, false, TKVXMsgPriority::mpHigh);
    EXPECT_EQ(Local->Count() - localBefore, c.local) << c.name;
    ASSERT_EQ(Remote->Relays.size(), c.remote.size()) << c.name;
    for (size_t i = 0; i < c.remote.size(); ++i) {
      EXPECT_EQ(Remote->Relays[i].Targets, c.remote[i]) << c.name;
      EXPECT_TRUE(Remote->Relays[i].List) << c.name;
      EXPECT_FALSE(Remote->Relays[i].Reliable) << c.name;
      // The relayed message is the same object that was given to Relay.
      EXPECT_EQ(Remote->Relays[i].Msg, msg) << c.name;
    }
  }
  // The one-address form goes the same ways.
  Remote->Relays.clear();
  // A single remote address uses the non-list relay and keeps the priority given.
  Gateway->Relay(msg, MakeCommAddress(9, 9), true, TKVXMsgPriority::mpNormal);
  ASSERT_EQ(Remote->Relays.size(), 1u);
  EXPECT_FALSE(Remote->Relays[0].List);
  EXPECT_EQ(Remote->Relays[0].Priority, TKVXMsgPriority::mpNormal);

  // After Finalize local deliveries go on, remote messages are dropped.
  Gateway->Finalize();
  // Finalize itself is called on the line above; the relays are cleared here so only later ones
  // are counted.
  Remote->Relays.clear();
  const size_t before = Local->Count();
  Gateway->Relay(msg, TKVXCommAddressArray{MakeCommAddress(5, 1), MakeCommAddress(0, 100)}, true,
                 TKVXMsgPriority::mpHigh);
  EXPECT_EQ(Local->Count(), before + 1);
  EXPECT_TRUE(Remote->Relays.empty());
  // A negative site id aborts even after finalizing.
  EXPECT_THROW(Gateway->SetLocalSiteID(-1), EAbort);
}

TEST_F(CommGatewayTsan, ARaisingReceiverIsLoggedAndTheOthersStillGetTheMessage) {
  testing::TLogCapture log;
  const auto raising = MakeKVX<TRecordingReceiver>();
  raising->OnReceive = [](const TKVXPtr<IKVXCommReceivedMsg>&) {
    throw EKVXException("receiver failed");
  };
  // The raising receiver comes first in the targets, so delivery to 5.1 shows that the loop goes
  // on after the throw.
  List->Add(MakeCommAddress(5, 3), raising);
  Gateway->SetLocalSiteID(5);
  Gateway->Relay(MsgFrom(MakeCommAddress(5, 9), "m"),
                 TKVXCommAddressArray{MakeCommAddress(5, 3), MakeCommAddress(5, 1)}, true,
                 TKVXMsgPriority::mpHigh);
  EXPECT_EQ(Local->Count(), 1u);
  // The log line carries the severity letter, the class and method, the target as site.object, and
  // the exception text.
  EXPECT_TRUE(log.Log->Contains("E TKVXCommGateway.Relay to 5.3: receiver failed"));
}

TEST_F(CommGatewayTsan, InactivityIsReportedPastSevenSecondsUntilALocalDelivery) {
  const auto inactivity = MakeKVX<TInactivity>();
  Gateway->SetNetworkInactivityCallBack(inactivity);
  // Twenty simulated seconds without a site id give no report.
  for (int i = 0; i < 20; ++i) Step(1000);
  EXPECT_EQ(inactivity->Count, 0);  // never before the site id

  Gateway->SetLocalSiteID(5);
  // Counting starts at SetLocalSiteID. Seven steps make 7000 ms with no local delivery, and a
  // report needs more than that, so the eighth step at 8000 ms gives the first one.
  for (int i = 0; i < 7; ++i) Step(1000);
  EXPECT_EQ(inactivity->Count, 0);  // 7000 ms is not more than 7000 ms
  Step(1000);
  EXPECT_EQ(inactivity->Count, 1);
  Step(1000);
  Step(1000);
  // At 9000 and 10000 ms the check reports again, so one report comes each second while nothing
  // arrives.
  EXPECT_EQ(inactivity->Count, 3);  // every second, no latch

  // A local delivery resets the idle time, so the next seven steps reach only 7000 ms again.
  Gateway->Relay(MsgFrom(MakeCommAddress(5, 9), "m"), MakeCommAddress(5, 1), true,
                 TKVXMsgPriority::mpHigh);
  for (int i = 0; i < 7; ++i) Step(1000);
  EXPECT_EQ(inactivity->Count, 3);
  // A message for another site is no sign of life.
  Gateway->Relay(MsgFrom(MakeCommAddress(5, 9), "m"), MakeCommAddress(0, 100), true,
                 TKVXMsgPriority::mpHigh);
  // The remote relay did not reset it, so this step reaches 8000 ms and gives the fourth report.
  Step(1000);
  EXPECT_EQ(inactivity->Count, 4);

  Gateway->Finalize();  // stops the check and drops the callback
  Step(1000);
  Step(1000);
  // The count stays at 4 after Finalize.
  EXPECT_EQ(inactivity->Count, 4);
}

TEST_F(CommGatewayTsan, AnInactivityReportDuringTheCallManagersStopDoesNotBlockIt) {
  const auto manager = MakeKVX<TKVXAsyncCallInMainThreadManager>();
  manager->Start();
  const auto inactivity = MakeKVX<TPostingInactivity>(manager);
  Gateway->SetNetworkInactivityCallBack(inactivity);
  Gateway->SetLocalSiteID(5);
  // Still pending when the manager stops: lets the check report, then sends through the gateway.
  manager->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(MakeKVX<TProcCall>([&] {
                           Clock->Advance(8000);
                           ASSERT_TRUE(inactivity->WaitReported());
                           Gateway->Relay(MsgFrom(MakeCommAddress(5, 9), "m"),
                                          MakeCommAddress(0, 100), true, TKVXMsgPriority::mpHigh);
                         })),
                         TVariantArray{});
  // The test aborts if Stop has not returned within 60 s.
  testing::AbortUnlessDoneWithin(std::chrono::seconds(60), "TKVXAsyncCallInMainThreadManager.Stop",
                                 [&] { manager->Stop(); });
  // The one remote relay shows that the pending call ran in full during Stop.
  EXPECT_EQ(Remote->Relays.size(), 1u);
  // Scheduler work and any main-thread calls left from the report are finished before TearDown.
  ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::milliseconds(5000)));
  testing::DrainMainLoop();
}

TEST(CommGateway, CollaboratorsAreRequired) {
  // The two-argument constructor still aborts on a null list or a null remote gateway.
  EXPECT_THROW(MakeKVX<TKVXCommGateway>(nullptr, MakeKVX<TRecordingGateway>()), EAbort);
  EXPECT_THROW(MakeKVX<TKVXCommGateway>(MakeKVX<TKVXCommReceiverList>(), nullptr), EAbort);
  const auto loop = EKVXGatewayLoopDetected(MakeCommAddress(5, 1), MakeCommAddress(5, 2));
  // Addresses in the loop error are written as site.object.
  EXPECT_STREQ(loop.what(), "Msg loop detected src=5.1 dst=5.2");
}

}  // namespace
}  // namespace kvx
