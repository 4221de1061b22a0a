#include "foundation/mainthread/KVXHeadlessMainLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KVXThreadsTestUtils.h"

namespace kvx {
namespace {

// A loop installed while the previous one still holds procedures (a signal or a reply posted
// during start, before the UI's loop exists) takes them over in order; whoever still holds the
// old loop reaches the new one.
TEST(HeadlessMainLoop, InstallingALoopTakesOverWhatThePreviousOneHolds) {
  testing::DrainMainLoop();
  std::vector<int> ran;
  TKVXPtr<IKVXMainLoop> old = GlobalMainLoop();
  QueueInMainThread([&] { ran.push_back(1); });
  std::thread([&] { QueueInMainThread([&] { ran.push_back(2); }); }).join();

  auto next = MakeKVX<TKVXHeadlessMainLoop>();
  SetGlobalMainLoop(next);
  EXPECT_EQ(next->PendingCount(), 2u);
  old->Queue([&] { ran.push_back(3); });  // taken by a thread before the change
  QueueInMainThread([&] { ran.push_back(4); });
  EXPECT_EQ(next->ProcessQueued(), 4u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));

  // Going back to a fresh loop hands over as well.
  next->Queue([&] { ran.push_back(5); });
  SetGlobalMainLoop(nullptr);
  EXPECT_EQ(next->PendingCount(), 0u);
  testing::DrainMainLoop();
  EXPECT_EQ(ran.back(), 5);

  // A loop installed again takes what comes to it once more, and no two loops forward in a ring.
  SetGlobalMainLoop(next);
  old->Queue([&] { ran.push_back(6); });
  EXPECT_EQ(next->ProcessQueued(), 1u);
  next->Queue([&] { ran.push_back(7); });
  EXPECT_EQ(next->ProcessQueued(), 1u);
  EXPECT_EQ(ran.back(), 7);
  SetGlobalMainLoop(nullptr);
}

}  // namespace
}  // namespace kvx
