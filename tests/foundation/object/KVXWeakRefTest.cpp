/*
 * Checks weak references to TKVXWeakInterfacedObject. MakeWeakRef gives one shared reference per
 * object, and that reference adds one count that does not keep the object alive. Get resolves to a
 * strong pointer while the object lives and to nil afterwards, and clear listeners run once it is
 * gone. References come from a replaceable global factory. A weak list drops dead members by
 * itself, and racing threads destroy each object exactly once.
 */
#include "foundation/object/KVXWeakRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KVXTestLogCapture.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

class IKVXProbe : public virtual IKVXInterface {
 public:
  virtual int Value() = 0;
};

// Counts destructor runs across threads; the fixture resets it, and so does the race test.
std::atomic<int> GDestroyed{0};

class TWeakTarget : public TKVXWeakInterfacedObject, public virtual IKVXProbe {
 public:
  explicit TWeakTarget(int v = 7) : FValue(v) {}
  ~TWeakTarget() override { ++GDestroyed; }
  int Value() override { return FValue; }

 private:
  int FValue;
};

class TPlainObject : public TKVXInterfacedObject {};

// Logs its name together with whether the reference still resolved when the clear was announced.
class TListener : public TKVXInterfacedObject, public virtual IKVXWeakRefClearedNotification {
 public:
  TListener(std::vector<std::string>* log, std::string name) : FLog(log), FName(std::move(name)) {}
  void WeakRefCleared(const TKVXPtr<IKVXWeakRef>& wr) override {
    // The target is gone by the time listeners run.
    FLog->push_back(FName + (wr->Get() ? ":alive" : ":gone"));
  }

 private:
  std::vector<std::string>* FLog;
  std::string FName;
};

class KVXWeakRefTest : public ::testing::Test {
 protected:
  void SetUp() override { GDestroyed = 0; }
};

TEST_F(KVXWeakRefTest, YieldsObjectWhileHeldAndNothingOnceGone) {
  std::vector<std::string> told;
  auto obj = MakeKVX<TWeakTarget>();
  auto wr = MakeWeakRef(obj);
  EXPECT_EQ(obj->RefCount(), 2);  // the caller and the weak reference
  // The object keeps its one weak reference, so asking again returns that same reference.
  EXPECT_EQ(MakeWeakRef(obj), wr);
  EXPECT_EQ(obj->RefCount(), 2);  // counted once only

  auto a = MakeKVX<TListener>(&told, "a");
  auto b = MakeKVX<TListener>(&told, "b");
  auto removed = MakeKVX<TListener>(&told, "removed");
  wr->AddClearNotification(a);
  wr->AddClearNotification(removed);
  wr->AddClearNotification(b);
  // Listeners are kept in the order added, duplicates included, so the expected log reads a, b, a,
  // with removed left out.
  wr->AddClearNotification(a);  // told twice
  wr->RemoveClearNotification(removed);

  ASSERT_TRUE(WeakRefGetAs<IKVXProbe>(wr));
  EXPECT_EQ(WeakRefGetAs<IKVXProbe>(wr)->Value(), 7);
  EXPECT_TRUE(told.empty());

  // The count was 2, but releasing the caller's pointer destroys the object: the count left
  // belongs to the weak reference and does not hold the object.
  obj = nullptr;
  EXPECT_EQ(GDestroyed, 1);
  EXPECT_FALSE(wr->Get());
  EXPECT_FALSE(WeakRefGetAs<IKVXProbe>(wr));
  EXPECT_EQ(told, (std::vector<std::string>{"a:gone", "b:gone", "a:gone"}));
  // Resolving through a nil weak reference returns nil.
  EXPECT_FALSE(WeakRefGetAs<IKVXProbe>(TKVXPtr<IKVXWeakRef>()));
}

TEST_F(KVXWeakRefTest, ResolvedReferenceKeepsObjectUntilReleased) {
  auto obj = MakeKVX<TWeakTarget>();
  auto wr = MakeWeakRef(obj);
  // A resolved pointer is strong, so the object outlives obj until strong is released.
  auto strong = wr->GetAs<IKVXProbe>();
  obj = nullptr;
  EXPECT_EQ(GDestroyed, 0);
  EXPECT_TRUE(wr->Get());
  strong = nullptr;
  EXPECT_EQ(GDestroyed, 1);
  EXPECT_FALSE(wr->Get());
}

TEST_F(KVXWeakRefTest, ObjectWithoutWeakRefIsDestroyedOnceAtZero) {
  auto obj = MakeKVX<TWeakTarget>();
  TKVXPtr<TWeakTarget> second = obj;
  // false asks GetWeakRef not to create a reference; since none was made, it returns nil.
  EXPECT_FALSE(obj->GetWeakRef(false));
  second = nullptr;  // 2 -> 1: no weak reference, nothing happens
  EXPECT_EQ(GDestroyed, 0);
  // The last strong release destroys the object exactly once.
  obj = nullptr;
  EXPECT_EQ(GDestroyed, 1);
}

TEST_F(KVXWeakRefTest, WeakRefMadeInConstructorWorks) {
  struct TSelfRef : TKVXWeakInterfacedObject {
    // A weak reference made inside the constructor must not free or pin the object.
    TSelfRef() { Weak = MakeWeakRef(this); }
    TKVXPtr<IKVXWeakRef> Weak;
  };
  auto obj = MakeKVX<TSelfRef>();
  auto wr = obj->Weak;
  // Clearing the member leaves wr as the only holder of the reference, while obj still keeps the
  // object alive.
  obj->Weak = nullptr;
  EXPECT_TRUE(wr->Get());
  obj = nullptr;
  EXPECT_FALSE(wr->Get());
}

TEST_F(KVXWeakRefTest, AssertionsOfTheFactory) {
  test::TLogCapture capture;
  // A plain object and a nil pointer both assert, and so do nil listeners below.
  EXPECT_THROW(MakeWeakRef(MakeKVX<TPlainObject>()), EAbort);
  EXPECT_THROW(MakeWeakRef(TKVXPtr<IKVXInterface>()), EAbort);
  auto obj = MakeKVX<TWeakTarget>();
  auto wr = MakeWeakRef(obj);
  EXPECT_THROW(wr->AddClearNotification(nullptr), EAbort);
  EXPECT_THROW(wr->RemoveClearNotification(nullptr), EAbort);
  // With no factory, MakeWeakRef asserts. After a new factory is installed, it returns the
  // reference the object already has.
  SetWeakRefFactory(nullptr);
  EXPECT_THROW(MakeWeakRef(obj), EAbort);
  SetWeakRefFactory(MakeKVX<TKVXWeakRefFactory>());
  EXPECT_EQ(MakeWeakRef(obj), wr);
  const auto lines = capture.Lines();
  // There are five assertions, each writing one line; the first, third and fifth are checked for
  // their text.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("[ASSERT] must be TKVXWeakInterfacedObject"), std::string::npos);
  EXPECT_NE(lines[2].find("[ASSERT] r "), std::string::npos);
  EXPECT_NE(lines[4].find("[ASSERT] f "), std::string::npos);
}

TEST_F(KVXWeakRefTest, ListDropsDeadMembersByItself) {
  auto list = NewWeakRefList();
  auto a = MakeKVX<TWeakTarget>(1), b = MakeKVX<TWeakTarget>(2), c = MakeKVX<TWeakTarget>(3);
  list->Add(a);
  list->Add(b);
  list->Add(c);
  // A duplicate add is ignored, leaving a, b and c at positions 0, 1 and 2.
  list->Add(b);  // already there
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->IndexOf(c), 2);
  EXPECT_EQ(list->IndexOf(MakeKVX<TWeakTarget>()), -1);
  // Objects not in the list give -1, including one that cannot be weakly referenced at all.
  EXPECT_EQ(list->IndexOf(MakeKVX<TPlainObject>()), -1);
  // Destroying b removes it with no call: Count drops to 2 and c moves to position 1, with value
  // 3.
  b = nullptr;
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetAs<IKVXProbe>(1)->Value(), 3);
  // Position 2 is now out of range, so Get raises EKVXListError.
  EXPECT_THROW(list->Get(2), EKVXListError);
  list->Remove(a);
  EXPECT_EQ(list->Count(), 1);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  // After Clear, c is not in the list, so its destruction changes nothing.
  c = nullptr;  // no longer registered on it: nothing to remove
  EXPECT_EQ(list->Count(), 0);
}

// Threads race to make, resolve and drop references to shared objects: every object is destroyed
// exactly once, and a resolved reference is always a live one.
TEST(KVXWeakRefTsan, RacesBetweenResolveAndClear) {
  GDestroyed = 0;
  // There are 2000 objects in 20 rounds of 100 each, with 8 threads racing in every round.
  constexpr int kRounds = 2000;
  constexpr int kThreads = 8;
  for (int round = 0; round < kRounds / 100; ++round) {
    std::vector<TKVXPtr<IKVXWeakRef>> refs;
    std::vector<TKVXPtr<TWeakTarget>> objs;
    for (int i = 0; i < 100; ++i) {
      objs.push_back(MakeKVX<TWeakTarget>(i));
      refs.push_back(MakeWeakRef(objs.back()));
    }
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Each thread spins until go is set, so all of them start at nearly the same moment.
        while (go.load() == 0) {
        }
        for (int i = 0; i < 100; ++i) {
          // Thread 0 drops the owning pointers while the others resolve them. Any pointer that
          // resolves must read its own value and give back the same weak reference.
          if (t == 0) {
            objs[size_t(i)] = nullptr;
          } else if (auto p = refs[size_t(i)]->GetAs<IKVXProbe>()) {
            EXPECT_EQ(p->Value(), i);
            auto again = MakeWeakRef(p);
            EXPECT_EQ(again, refs[size_t(i)]);
          }
        }
      });
    go = 1;
    for (auto& th : threads) th.join();
    // After the joins, every owner and every resolved pointer is released, so each reference reads
    // nil.
    for (auto& r : refs) EXPECT_FALSE(r->Get());
  }
  // 20 rounds of 100 objects make 2000 destructor runs.
  EXPECT_EQ(GDestroyed, kRounds);
}

}  // namespace
}  // namespace kvx
