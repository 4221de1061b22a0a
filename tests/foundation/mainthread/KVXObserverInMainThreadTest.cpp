/*
 * Checks adapters that accept calls on any thread and replay them to a delegate on the main loop.
 * One forwards Update to an observer. The other adds itself to a QoS list when created and
 * forwards HandleQoSResults. After Finalize, a queued call reaches nobody, and the QoS adapter
 * also leaves its list.
 */
#include "foundation/mainthread/KVXObserverInMainThreadImpl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "KVXThreadsTestUtils.h"
#include "foundation/object/KVXClosure.h"
#include "foundation/timers/KVXClock.h"

namespace kvx {
namespace {

using testing::DrainMainLoop;

TEST(KVXObserverInMainThread, UpdateReachesTheDelegateOnTheMainThreadUntilFinalize) {
  DrainMainLoop();
  std::vector<TKVXPtr<IKVXInterface>> got;
  auto delegate = closure::IKVXObserver([&](const TKVXPtr<IKVXInterface>& o) {
    EXPECT_TRUE(IsMainThread());
    got.push_back(o);
  });
  auto adapter = NewObserverInMainThreadFactory()->CreateObserver(delegate, true);
  // The adapter is its own object; Supports fetches its observer interface so that Update can be
  // called on it.
  auto observer = Supports<IKVXObserver>(adapter);
  auto observable = MakeKVX<TKVXManualClock>();
  // Update from a worker thread is only queued, so got stays empty until the loop is drained.
  std::thread([&] { observer->Update(observable); }).join();
  EXPECT_TRUE(got.empty());
  DrainMainLoop();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Identity(got[0]), Identity(observable));
  observer->Update(observable);
  // Finalize comes after the call is queued but before the drain, so the delegate is not reached
  // and got keeps one entry.
  adapter->Finalize();  // the queued call runs but reaches nobody
  DrainMainLoop();
  EXPECT_EQ(got.size(), 1u);
}

// A minimal list for the test. Add skips duplicates, and NotifyAll walks a copy so that a member
// can remove itself during the pass.
class TQoSList : public TKVXInterfacedObject, public virtual IKVXQoSAwareList {
 public:
  std::vector<TKVXPtr<IKVXQoSAware>> Items;
  void Add(const TKVXPtr<IKVXQoSAware>& a) override {
    if (std::find(Items.begin(), Items.end(), a) == Items.end()) Items.push_back(a);
  }
  void Remove(const TKVXPtr<IKVXQoSAware>& a) override {
    Items.erase(std::remove(Items.begin(), Items.end(), a), Items.end());
  }
  void Clear() override { Items.clear(); }
  void NotifyAll(const TKVXNetworkFlowAnalysis& u, const TKVXNetworkFlowAnalysis& d, int32_t cu,
                 int32_t cd) override {
    auto copy = Items;
    for (auto& i : copy) i->HandleQoSResults(u, d, cu, cd);
  }
};

class TQoSDelegate : public TKVXInterfacedObject, public virtual IKVXQoSAware {
 public:
  std::vector<int64_t> Values;
  void HandleQoSResults(const TKVXNetworkFlowAnalysis& u, const TKVXNetworkFlowAnalysis& d,
                        int32_t cu, int32_t cd) override {
    Values = {u.Max, u.State, d.Max, d.State, cu, cd};
  }
};

TEST(KVXQoSAwareInMainThread, ForwardsResultsInOrderAndLeavesTheListAtFinalize) {
  DrainMainLoop();
  auto list = MakeKVX<TQoSList>();
  auto delegate = MakeKVX<TQoSDelegate>();
  // Creating the adapter adds it to the list, which is why the list holds one item.
  auto adapter = NewQoSAwareInMainThreadFactory()->CreateQoSAware(delegate, list);
  ASSERT_EQ(list->Items.size(), 1u);
  // The first Max, 4000000000, is above the int32 range. The expected vector checks that it
  // arrives whole after the hop to the main loop.
  std::thread([&] { list->NotifyAll({4000000000u, 2}, {300, 1}, 11, 22); }).join();
  DrainMainLoop();
  EXPECT_EQ(delegate->Values, (std::vector<int64_t>{4000000000ll, 2, 300, 1, 11, 22}));
  // Finalize removes the adapter from the list it joined.
  adapter->Finalize();
  EXPECT_TRUE(list->Items.empty());
}

}  // namespace
}  // namespace kvx
