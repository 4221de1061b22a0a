/*
 * Tests the KVXEvent objects: a counter event that counts its sets, plain auto-reset and
 * manual-reset events, and a wake-up from another thread. WaitFor(0) polls without blocking.
 */
#include "foundation/threads/KVXEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kvx {
namespace {

TEST(KVXEvent, CounterEventLetsOneWaitPassPerSet) {
  auto e = NewCounterEvent();
  EXPECT_TRUE(e->IsManualReset());
  EXPECT_EQ(e->WaitFor(0), TKVXWaitResult::wrTimeout);
  // Two sets give two passes: each ResetEvent uses up one, so the third poll times out.
  e->SetEvent();
  e->SetEvent();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(e->WaitFor(0), TKVXWaitResult::wrSignaled);
    e->ResetEvent();
  }
  EXPECT_EQ(e->WaitFor(0), TKVXWaitResult::wrTimeout);
}

TEST(KVXEvent, PlainEventAutoAndManualReset) {
  // An auto-reset event is cleared by the wait that sees it; a manual one stays set until
  // ResetEvent.
  auto autoReset = NewDelphiEvent(false);
  autoReset->SetEvent();
  EXPECT_EQ(autoReset->WaitFor(0), TKVXWaitResult::wrSignaled);
  EXPECT_EQ(autoReset->WaitFor(0), TKVXWaitResult::wrTimeout);
  auto manual = NewDelphiEvent(true);
  manual->SetEvent();
  EXPECT_EQ(manual->WaitFor(0), TKVXWaitResult::wrSignaled);
  EXPECT_EQ(manual->WaitFor(0), TKVXWaitResult::wrSignaled);
  manual->ResetEvent();
  EXPECT_EQ(manual->WaitFor(1), TKVXWaitResult::wrTimeout);
  EXPECT_NE(manual->GetHandle(), autoReset->GetHandle());
}

TEST(KVXEventTsan, WaiterWakesOnSetFromAnotherThread) {
  auto e = NewDelphiEvent(false);
  std::atomic<bool> woke{false};
  std::thread t([&] {
    EXPECT_EQ(e->WaitFor(KVX_INFINITE), TKVXWaitResult::wrSignaled);
    woke = true;
  });
  e->SetEvent();
  t.join();
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace kvx
