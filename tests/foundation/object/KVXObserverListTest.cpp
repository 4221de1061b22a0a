/*
 * Checks the observer list that forwards Update to its members. A member is added only once. Each
 * pass works on a snapshot and calls members with no lock held, so members added or removed during
 * a pass count from the next pass. An optional mode clones the observable for each member, and an
 * exception from a member ends the pass. A list can itself be a member.
 */
#include "foundation/object/KVXObserverIntf.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXCloneable.h"
#include "foundation/reports/KVXException.h"

namespace kvx {
namespace {

// A cloneable payload that counts its Clone calls, so tests can see when cloning mode is active.
class TListPayload : public TKVXInterfacedObject, public virtual IKVXCloneable {
 public:
  TKVXPtr<IKVXCloneable> Clone() override {
    ++Clones;
    return MakeKVX<TListPayload>();
  }
  int Clones = 0;
};

class TListRecorder : public TKVXInterfacedObject, public virtual IKVXObserver {
 public:
  std::function<void(TListRecorder*)> OnUpdate;
  std::vector<const IKVXInterface*> Got;
  // Holding each observable keeps freed clones from reusing an address and making two Got entries
  // look equal.
  std::vector<TKVXPtr<IKVXInterface>> Kept;  // keeps addresses distinct
  void Update(const TKVXPtr<IKVXInterface>& o) override {
    Got.push_back(Identity(o));
    Kept.push_back(o);
    if (OnUpdate) OnUpdate(this);
  }
};

TEST(KVXObserverList, NotifiesSnapshotOutsideTheLock) {
  auto list = NewObserverList();
  auto first = MakeKVX<TListRecorder>(), second = MakeKVX<TListRecorder>(),
       late = MakeKVX<TListRecorder>();
  list->Add(first);
  list->Add(first);  // once only
  list->Add(second);
  EXPECT_EQ(list->Count(), 2);
  // In the first pass, first removes itself and adds late. Since the pass uses a snapshot, second
  // still runs and late is not reached.
  first->OnUpdate = [&](TListRecorder* self) {
    list->Remove(TKVXPtr<IKVXObserver>(self));
    list->Add(late);
    // Another thread can change the list meanwhile: no lock is held while members run.
    auto other = std::async(std::launch::async, [&] { return list->Count(); });
    // At this point the list holds second and late, which makes 2.
    EXPECT_EQ(other.get(), 2);
  };
  auto payload = MakeKVX<TListPayload>();
  list->Update(payload);
  EXPECT_EQ(first->Got.size(), 1u);
  EXPECT_EQ(second->Got, std::vector<const IKVXInterface*>{Identity(payload)});
  EXPECT_TRUE(late->Got.empty());  // from the next pass on
  list->Update(payload);
  // first was removed, so the second pass reaches only second and late.
  EXPECT_EQ(first->Got.size(), 1u);
  EXPECT_EQ(late->Got.size(), 1u);
  // Cloning is off by default, so the payload is never cloned.
  EXPECT_EQ(payload->Clones, 0);
}

TEST(KVXObserverList, CloneObservablePerMember) {
  // true turns on cloning per member: two members mean two clones, and each member receives its
  // own copy instead of the payload.
  auto list = NewObserverList(true);
  auto a = MakeKVX<TListRecorder>(), b = MakeKVX<TListRecorder>();
  list->Add(a);
  list->Add(b);
  auto payload = MakeKVX<TListPayload>();
  list->Update(payload);
  EXPECT_EQ(payload->Clones, 2);
  ASSERT_EQ(a->Got.size(), 1u);
  ASSERT_EQ(b->Got.size(), 1u);
  EXPECT_NE(a->Got[0], b->Got[0]);
  EXPECT_NE(a->Got[0], Identity(payload));

  test::TLogCapture capture;
  // TListRecorder is not IKVXCloneable, so the cloning list asserts and no member is reached.
  EXPECT_THROW(list->Update(MakeKVX<TListRecorder>()), EAbort);  // not cloneable
  EXPECT_EQ(a->Got.size(), 1u);
  EXPECT_NE(capture.Lines().at(0).find("[ASSERT] c "), std::string::npos);
}

TEST(KVXObserverList, ExceptionStopsThePassAndNestedListsWork) {
  auto list = NewObserverList();
  auto thrower = MakeKVX<TListRecorder>(), after = MakeKVX<TListRecorder>();
  thrower->OnUpdate = [](TListRecorder*) { throw std::runtime_error("boom"); };
  auto inner = NewObserverList();
  auto nested = MakeKVX<TListRecorder>();
  inner->Add(nested);
  // inner joins as an ordinary member and runs before thrower, because members run in the order
  // they were added.
  list->Add(inner);
  list->Add(thrower);
  list->Add(after);
  // The runtime_error leaves Update unchanged, so after is never called.
  EXPECT_THROW(list->Update(nullptr), std::runtime_error);
  EXPECT_EQ(nested->Got.size(), 1u);
  EXPECT_TRUE(after->Got.empty());
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

}  // namespace
}  // namespace kvx
