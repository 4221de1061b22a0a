/*
 * Tests TIdThread through TCountingThread, whose ExecuteStep counts steps, sleeps briefly and can
 * raise at a chosen step. The tests cover property access from other threads, stopping by
 * terminate or by suspend, and restarting after a suspend. They also cover the global thread count
 * and how a raising step ends the thread and is reported. WaitFor waits for a condition so the
 * checks do not rely on exact timing.
 */
#include "foundation/threads/KVXThreadBase.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

using testing::WaitFor;

class TPayload : public TKVXInterfacedObject {};

class TCountingThread : public TIdThread {
 public:
  // With a negative AFailAt no step ever matches, since Steps counts up from 1.
  explicit TCountingThread(bool ASuspended, int AFailAt = -1)
      : TIdThread(ASuspended, true, "Counting"), FFailAt(AFailAt) {}
  // Terminates and joins the worker before the members its steps use are destroyed.
  ~TCountingThread() override { TerminateAndWaitFor(); }
  // Atomic because the test thread reads it while the worker increments it.
  std::atomic<int> Steps{0};

 protected:
  void ExecuteStep() override {
    if (++Steps == FFailAt) throw EKVXException("step failed");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

 private:
  const int FFailAt;
};

// The properties are documented for any thread: set and read them from two threads while the
// thread object runs (ThreadSanitizer reports a race on any that is not locked).
TEST(KVXThreadBaseTsan, PropertiesMayBeUsedFromAnyThread) {
  auto t = NewIdThread<TCountingThread>(false);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      t->SetName("Counting " + std::to_string(i % 10));
      t->SetData(MakeKVX<TPayload>());
      t->SetOnStopped([](TIdThread*) {});
      t->SetOnException([](TIdThread*, const std::exception&) {});
      t->SetLoop(true);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(t->Name().rfind("Counting", 0), 0u);
    (void)t->Data();
    (void)t->ReturnValue();
    EXPECT_TRUE(t->Loop());
  }
  stop = true;
  writer.join();
  t->SetStopMode(TIdThreadStopMode::smSuspend);
  t->Stop();  // the worker calls the stop handler now
  t->SetOnStopped([](TIdThread*) {});
  EXPECT_TRUE(WaitFor([&] { return t->Stopped(); }));
}

TEST(KVXThreadBaseTsan, StopWithTerminateEndsTheThread) {
  // ThreadCount goes up by one while t exists and returns to its starting value once t is
  // destroyed at the end of the block.
  const int before = TIdThread::ThreadCount();
  {
    auto t = NewIdThread<TCountingThread>(false);
    EXPECT_EQ(TIdThread::ThreadCount(), before + 1);
    ASSERT_TRUE(WaitFor([&] { return t->Steps > 0; }));
    // In the default stop mode, Stop reports the thread stopped at once and terminates it, after
    // which it finishes.
    t->Stop();
    EXPECT_TRUE(t->Stopped());
    EXPECT_TRUE(WaitFor([&] { return t->Finished(); }));
    EXPECT_TRUE(t->Terminated());
  }
  EXPECT_EQ(TIdThread::ThreadCount(), before);
}

TEST(KVXThreadBaseTsan, StopWithSuspendPausesAndStartResumes) {
  auto t = NewIdThread<TCountingThread>(true);
  EXPECT_TRUE(t->Stopped());
  EXPECT_EQ(t->Steps, 0);  // created suspended: nothing runs before Start
  t->SetStopMode(TIdThreadStopMode::smSuspend);
  std::atomic<int> stoppedCalls{0};
  t->SetOnStopped([&](TIdThread*) { ++stoppedCalls; });
  t->Start();
  ASSERT_TRUE(WaitFor([&] { return t->Steps > 0; }));
  t->Stop();
  ASSERT_TRUE(WaitFor([&] { return stoppedCalls > 0; }));
  ASSERT_TRUE(WaitFor([&] { return t->Stopped(); }));
  // Steps stays the same while the thread is paused; Start then resumes counting, and the thread
  // was never terminated.
  const int paused = t->Steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t->Steps, paused);
  EXPECT_FALSE(t->Terminated());
  t->Start();
  EXPECT_TRUE(WaitFor([&] { return t->Steps > paused; }));
}

TEST(KVXThreadBaseTsan, RaisingStepEndsThreadWithItsMessage) {
  // The third ExecuteStep raises; the handler runs once, and the thread keeps the exception's
  // message and class name.
  auto t = NewIdThread<TCountingThread>(true, 3);
  std::atomic<int> calls{0};
  std::string message;
  t->SetOnException([&](TIdThread*, const std::exception& e) {
    message = e.what();
    ++calls;
  });
  t->Start();
  ASSERT_TRUE(WaitFor([&] { return t->Finished(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(message, "step failed");
  EXPECT_EQ(t->TerminatingException(), "step failed");
  EXPECT_EQ(t->TerminatingExceptionClass(), "EKVXException");
  EXPECT_TRUE(t->Terminated());
}

}  // namespace
}  // namespace kvx
