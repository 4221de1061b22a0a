/*
 * Tests the manager that queues calls for IKVXAsyncCallReceiver objects and runs them later on the
 * main thread, driven by the test main loop. Each ProcessOne pass runs at most ten queued calls in
 * send order; Stop runs what is left and drops later sends until Start, and a throwing receiver is
 * logged without stopping the queue. Other tests pin how arguments are packed into variants,
 * inspection and removal of pending calls, the thread check on Stop, ordering across sender
 * threads and the two global managers.
 */
#include "foundation/mainthread/KVXAsyncCallManagerImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "KVXThreadsTestUtils.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

using testing::DrainMainLoop;
using testing::MainLoop;
using testing::TLogCapture;

// Fails the test if a call ever runs off the main thread; OnCall lets a test act from inside a
// call, for example by throwing or stopping the manager.
class TRecorder : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  std::function<void(const TVariantArray&)> OnCall;
  std::vector<TVariantArray> Calls;
  std::atomic<int> Count{0};
  void ReceiveAsyncCall(const TVariantArray& AParams) override {
    EXPECT_TRUE(IsMainThread());
    Calls.push_back(AParams);
    ++Count;
    if (OnCall) OnCall(AParams);
  }
};

struct AsyncCallManager : ::testing::Test {
  void SetUp() override {
    // Clears calls that earlier tests left in the main loop before a fresh manager starts.
    DrainMainLoop();
    Manager = MakeKVX<TKVXAsyncCallInMainThreadManager>();
    Manager->Start();
  }
  void TearDown() override {
    DrainMainLoop();
    Receiver->Calls.clear();  // a call may carry the receiver itself
  }
  TKVXPtr<TKVXAsyncCallInMainThreadManager> Manager;
  TKVXPtr<TRecorder> Receiver = MakeKVX<TRecorder>();
};

TEST_F(AsyncCallManager, NeverRunsInlineAndRunsAtMostTenPerPass) {
  for (int i = 0; i < 25; ++i) Manager->SendAsyncCall(Receiver, i);
  EXPECT_EQ(Receiver->Count, 0);  // sent on the main thread, still not run inside the send
  std::vector<int> perTurn;
  int before = 0;
  // Each ProcessOne is one pass, and the per-pass counts show the cap: 25 calls run as 10, 10 and
  // 5.
  while (MainLoop()->ProcessOne()) {
    perTurn.push_back(Receiver->Count - before);
    before = Receiver->Count;
  }
  ASSERT_EQ(Receiver->Count, 25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(VariantToInt64(Receiver->Calls[size_t(i)][0]), i);
  for (int n : perTurn) EXPECT_LE(n, 10);
  EXPECT_EQ(perTurn[0], 10);
  EXPECT_EQ(perTurn[1], 10);
  EXPECT_EQ(perTurn[2], 5);
}

TEST_F(AsyncCallManager, ValuesKeepTheirKindsAndFullPointerWidth) {
  int local = 0;
  // The pointer value is wider than 32 bits, so any truncation to 32 bits would be caught.
  void* ptr = reinterpret_cast<void*>(uintptr_t(0x7FFF12345678ull));
  Manager->SendAsyncCall(Receiver);
  Manager->SendAsyncCall(Receiver, true, 'c', 2.5, "text", std::string("s"), int64_t(1) << 40, ptr,
                         &local, TKVXPtr<IKVXInterface>(Receiver.get()));
  DrainMainLoop();
  ASSERT_EQ(Receiver->Count, 2);
  EXPECT_TRUE(Receiver->Calls[0].empty());
  const auto& v = Receiver->Calls[1];
  // Nine values: bool stays bool, a char becomes a one-character string, C strings and std::string
  // become strings, integers and raw pointers become int64, and the interface keeps its object
  // identity.
  ASSERT_EQ(v.size(), 9u);
  EXPECT_TRUE(std::get<bool>(v[0]));
  EXPECT_EQ(std::get<std::string>(v[1]), "c");
  EXPECT_EQ(std::get<double>(v[2]), 2.5);
  EXPECT_EQ(std::get<std::string>(v[3]), "text");
  EXPECT_EQ(std::get<std::string>(v[4]), "s");
  EXPECT_EQ(std::get<int64_t>(v[5]), int64_t(1) << 40);
  EXPECT_EQ(std::get<int64_t>(v[6]), int64_t(0x7FFF12345678ll));
  EXPECT_EQ(reinterpret_cast<int*>(intptr_t(std::get<int64_t>(v[7]))), &local);
  EXPECT_EQ(Identity(VariantToInterface(v[8])), Identity(Receiver));
  // A variant that holds no interface converts to a null interface.
  EXPECT_FALSE(VariantToInterface(v[0]));
}

TEST_F(AsyncCallManager, RaisingReceiverIsLoggedAndNextCallsRun) {
  TLogCapture capture;
  Receiver->OnCall = [](const TVariantArray& p) {
    // Only call 1 throws; call 2 must still run, so the count reaches 3 and the log shows the
    // error with its message.
    if (VariantToInt64(p[0]) == 1) throw EKVXException("boom");
  };
  for (int i = 0; i < 3; ++i) Manager->SendAsyncCall(Receiver, i);
  DrainMainLoop();
  EXPECT_EQ(Receiver->Count, 3);
  EXPECT_TRUE(capture.Log->Contains("E /Async") && capture.Log->Contains(": boom"));
}

TEST_F(AsyncCallManager, StopInsideCallDrainsThenDropsUntilStart) {
  TLogCapture capture;
  Receiver->OnCall = [this](const TVariantArray& p) {
    if (VariantToInt64(p[0]) == 2) {
      // Stop runs on the main thread from inside the third call, while 22 calls of the same pass
      // are still queued.
      Manager->Stop();
      Manager->SendAsyncCall(Receiver, 100);  // sent while stopped: dropped
    }
  };
  for (int i = 0; i < 25; ++i) Manager->SendAsyncCall(Receiver, i);
  MainLoop()->ProcessOne();        // the pass whose third call stops the manager
  ASSERT_EQ(Receiver->Count, 25);  // Stop ran every remaining call before returning
  for (int i = 0; i < 25; ++i) EXPECT_EQ(VariantToInt64(Receiver->Calls[size_t(i)][0]), i);
  EXPECT_TRUE(capture.Log->Contains("I Async call -> stop"));
  // Sends after Stop are dropped and nothing stays pending.
  Manager->SendAsyncCall(Receiver, 200);
  DrainMainLoop();
  EXPECT_EQ(Receiver->Count, 25);
  EXPECT_EQ(Manager->PendingCount(), 0u);

  Receiver->OnCall = nullptr;
  // Start makes the manager accept and run calls again.
  Manager->Start();
  Manager->SendAsyncCall(Receiver, 300);
  DrainMainLoop();
  ASSERT_EQ(Receiver->Count, 26);
  EXPECT_EQ(VariantToInt64(Receiver->Calls.back()[0]), 300);
}

TEST_F(AsyncCallManager, StartAndStopOffTheMainThreadAreAssertions) {
  TLogCapture capture;
  bool aborted = false;
  // Stop from another thread logs an assertion and throws EAbort, caught here so the thread ends
  // normally.
  std::thread([&] {
    try {
      Manager->Stop();
    } catch (const EAbort&) {
      aborted = true;
    }
  }).join();
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(capture.Log->Contains("[ASSERT] mt"));
}

TEST_F(AsyncCallManager, RemovedPendingCallNeverRuns) {
  Manager->SendAsyncCall(Receiver, 1);
  Manager->SendAsyncCall(Receiver, 2);
  struct THandler : TKVXInterfacedObject, IKVXPendingCallHandler {
    std::vector<TKVXPtr<IKVXASyncCallItem>> Items;
    void HandlePendingCall(const TKVXPtr<IKVXASyncCallItem>& AItem) override {
      Items.push_back(AItem);
    }
  };
  auto handler = MakeKVX<THandler>();
  Manager->ParsePendingCalls(handler);
  ASSERT_EQ(handler->Items.size(), 2u);
  EXPECT_EQ(VariantToInt64(handler->Items[0]->Params()[0]), 2);  // newest first
  // Items[1] is the older call, with argument 1; removing it leaves only call 2 to run.
  Manager->RemovePendingCall(handler->Items[1]);
  DrainMainLoop();
  ASSERT_EQ(Receiver->Count, 1);
  EXPECT_EQ(VariantToInt64(Receiver->Calls[0][0]), 2);
}

TEST(AsyncCallManagerTsan, CallsFromSeveralThreadsKeepEachSendersOrder) {
  DrainMainLoop();
  auto manager = MakeKVX<TKVXAsyncCallInMainThreadManager>();
  manager->Start();
  auto receiver = MakeKVX<TRecorder>();
  constexpr int kThreads = 4, kCalls = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread sends its own index and a running counter, so order can be checked per sender
      // even though the threads interleave.
      for (int i = 0; i < kCalls; ++i) manager->SendAsyncCall(receiver, t, i);
    });
  ASSERT_TRUE(testing::PumpUntil([&] { return receiver->Count == kThreads * kCalls; }));
  for (auto& t : threads) t.join();
  std::vector<int> next(kThreads, 0);
  for (auto& c : receiver->Calls) {
    const int t = int(VariantToInt64(c[0]));
    // next holds the counter expected from each thread, so any reordering within one sender fails
    // here.
    EXPECT_EQ(VariantToInt64(c[1]), next[size_t(t)]++);
  }
  manager->Stop();
  DrainMainLoop();
}

TEST(AsyncCallManagerTsan, StopWaitsForSendersAndDropsTheirLaterCalls) {
  DrainMainLoop();
  auto manager = MakeKVX<TKVXAsyncCallInMainThreadManager>();
  manager->Start();
  auto receiver = MakeKVX<TRecorder>();
  std::atomic<bool> go{true};
  std::thread sender([&] {
    int i = 0;
    while (go) manager->SendAsyncCall(receiver, i++);
  });
  ASSERT_TRUE(testing::PumpUntil([&] { return receiver->Count > 50; }));
  // Stop is called while the sender thread is still sending; the count taken right after must not
  // grow.
  manager->Stop();
  const int atStop = receiver->Count;
  // Draining both before and after the sender stops shows that nothing sent after Stop reaches the
  // receiver.
  DrainMainLoop();
  go = false;
  sender.join();
  DrainMainLoop();
  EXPECT_EQ(receiver->Count, atStop);
  EXPECT_EQ(manager->PendingCount(), 0u);
}

TEST(AsyncCallManagerGlobal, BothManagersRunFromTheStart) {
  DrainMainLoop();
  // Initialisation starts both global managers, so each sender delivers without an explicit Start.
  InitializeAsyncCallManagers();
  auto receiver = MakeKVX<TRecorder>();
  GetAsyncCallSender()->SendAsyncCall(receiver, 1);
  GetMainAsyncCallSender()->SendAsyncCall(receiver, 2);
  EXPECT_NE(Identity(GetAsyncCallSender()), Identity(GetMainAsyncCallSender()));
  DrainMainLoop();
  EXPECT_EQ(receiver->Count, 2);
}

}  // namespace
}  // namespace kvx
