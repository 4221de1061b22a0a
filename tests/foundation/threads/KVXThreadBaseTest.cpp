#include "foundation/threads/KVXThreadBase.h"

#include <gtest/gtest.h>

#include <atomic>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

using testing::WaitFor;

class TCountingThread : public TIdThread {
 public:
  explicit TCountingThread(bool ASuspended, int AFailAt = -1)
      : TIdThread(ASuspended, true, "Counting"), FFailAt(AFailAt) {}
  ~TCountingThread() override { TerminateAndWaitFor(); }
  std::atomic<int> Steps{0};

 protected:
  void ExecuteStep() override {
    if (++Steps == FFailAt) throw EKVXException("step failed");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

 private:
  const int FFailAt;
};

TEST(KVXThreadBaseTsan, StopWithTerminateEndsTheThread) {
  const int before = TIdThread::ThreadCount();
  {
    auto t = NewIdThread<TCountingThread>(false);
    EXPECT_EQ(TIdThread::ThreadCount(), before + 1);
    ASSERT_TRUE(WaitFor([&] { return t->Steps > 0; }));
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
  const int paused = t->Steps;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(t->Steps, paused);
  EXPECT_FALSE(t->Terminated());
  t->Start();
  EXPECT_TRUE(WaitFor([&] { return t->Steps > paused; }));
}

TEST(KVXThreadBaseTsan, RaisingStepEndsThreadWithItsMessage) {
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
