/*
 * Checks a notifier that holds its observers only through weak references. Registering does not
 * keep an observer alive, and dead observers are skipped. An observer can unregister itself, or
 * lose its last strong reference, during a pass without disturbing it. Registering an object that
 * cannot be weakly referenced asserts.
 */
#include "foundation/object/KVXObserversNotifierWeakImpl.h"

#include <gtest/gtest.h>

#include <functional>

#include "KVXTestLogCapture.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {
namespace {

class TWeakObserver : public TKVXWeakInterfacedObject, public virtual IKVXObserver {
 public:
  std::function<void(TWeakObserver*)> OnUpdate;
  int Updates = 0;
  void Update(const TKVXPtr<IKVXInterface>&) override {
    ++Updates;
    if (OnUpdate) OnUpdate(this);
  }
};

class TPlainObserver : public TKVXInterfacedObject, public virtual IKVXObserver {
 public:
  void Update(const TKVXPtr<IKVXInterface>&) override {}
};

TEST(KVXObserversNotifierWeak, TellsLiveObserversOnly) {
  auto notifier = NewObserversNotifierWeak();
  auto a = MakeKVX<TWeakObserver>(), b = MakeKVX<TWeakObserver>(), c = MakeKVX<TWeakObserver>();
  notifier->RegisterObserver(a);
  notifier->RegisterObserver(b);
  notifier->RegisterObserver(c);
  // A nil registration is accepted and then ignored.
  notifier->RegisterObserver(nullptr);
  // Dropping b's only strong pointer destroys it, so the pass reaches only a and c.
  b = nullptr;  // not held by the notifier
  notifier->NotifyObservers(nullptr);
  EXPECT_EQ(a->Updates, 1);
  EXPECT_EQ(c->Updates, 1);
  // After unregistering, a is skipped while c keeps receiving each pass.
  notifier->UnregisterObserver(a);
  notifier->NotifyObservers(nullptr);
  EXPECT_EQ(a->Updates, 1);
  EXPECT_EQ(c->Updates, 2);
}

TEST(KVXObserversNotifierWeak, ObserverUnregisteringItselfDoesNotDisturbThePass) {
  auto notifier = NewObserversNotifierWeak();
  auto first = MakeKVX<TWeakObserver>(), second = MakeKVX<TWeakObserver>(),
       third = MakeKVX<TWeakObserver>();
  first->OnUpdate = [&](TWeakObserver* self) {
    notifier->UnregisterObserver(TKVXPtr<IKVXObserver>(self));
  };
  // The second one drops the last outside reference to itself during the pass.
  TKVXPtr<TWeakObserver>* holder = &second;
  // Clears the test's only strong pointer to second while its own Update is running; the pass must
  // still go on to third.
  second->OnUpdate = [&](TWeakObserver*) { *holder = nullptr; };
  notifier->RegisterObserver(first);
  notifier->RegisterObserver(second);
  notifier->RegisterObserver(third);
  EXPECT_NO_THROW(notifier->NotifyObservers(nullptr));
  EXPECT_EQ(first->Updates, 1);
  EXPECT_EQ(third->Updates, 1);
  // first left during the first pass and second is gone, so only third is counted again.
  notifier->NotifyObservers(nullptr);
  EXPECT_EQ(first->Updates, 1);
  EXPECT_EQ(third->Updates, 2);
}

TEST(KVXObserversNotifierWeak, ObserverMustBeWeaklyReferencable) {
  test::TLogCapture capture;
  auto notifier = NewObserversNotifierWeak();
  // TPlainObserver cannot hand out a weak reference, so registration asserts with the message
  // checked below.
  EXPECT_THROW(notifier->RegisterObserver(MakeKVX<TPlainObserver>()), EAbort);
  EXPECT_NE(capture.Lines().at(0).find("must be TKVXWeakInterfacedObject"), std::string::npos);
}

}  // namespace
}  // namespace kvx
