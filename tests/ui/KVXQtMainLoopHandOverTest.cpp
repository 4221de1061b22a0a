// The Qt loop taking over what the start-up loop holds, and handing over in its turn.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "KVXUITestSupport.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "ui/KVXQtMainLoop.h"

namespace kvx::test {
namespace {

TEST(QtMainLoopHandOverTest, NothingQueuedAroundTheChangeOfLoopIsLost) {
  EnsureQtApplication();
  std::vector<int> ran;
  auto headless = MakeKVX<TKVXHeadlessMainLoop>();
  SetGlobalMainLoop(headless);
  QueueInMainThread([&] { ran.push_back(1); });  // a signal noticed before the Qt loop exists

  auto qt = MakeKVX<TKVXQtMainLoop>();
  SetGlobalMainLoop(qt);
  headless->Queue([&] { ran.push_back(2); });  // by a thread that took the old loop
  QueueInMainThread([&] { ran.push_back(3); });
  EXPECT_EQ(headless->PendingCount(), 0u);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  // What the Qt loop still holds when it goes moves on to the next loop.
  QueueInMainThread([&] { ran.push_back(4); });
  SetGlobalMainLoop(nullptr);
  qt = nullptr;
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran.size(), 3u);
  auto fresh = GlobalHeadlessMainLoop();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->ProcessQueued(), 1u);
  EXPECT_EQ(ran.back(), 4);
}

}  // namespace
}  // namespace kvx::test
