/*
 * Checks observers made from a method. MethodToObserver returns the same observer for one object
 * and method while that observer lives, and the observer holds a reference to its object. A
 * different method gives a different observer. ClassMethodToObserver wraps a free function and
 * returns the same observer for the same function.
 */
#include "foundation/object/KVXMethod2Observer.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

class TObserverTarget : public TKVXInterfacedObject {
 public:
  int Calls = 0;
  void OnUpdate(const TKVXPtr<IKVXInterface>&) { ++Calls; }
  void OnOther(const TKVXPtr<IKVXInterface>&) {}
};

int GClassCalls = 0;
void ClassUpdate(const TKVXPtr<IKVXInterface>&) { ++GClassCalls; }

TEST(KVXMethod2Observer, OneObserverPerMethodWhileItLives) {
  auto target = MakeKVX<TObserverTarget>();
  auto first = MethodToObserver(target.get(), &TObserverTarget::OnUpdate);
  EXPECT_EQ(target->RefCount(), 2);  // the observer keeps its object alive
  // Asking again for the same object and method returns the observer that already exists.
  EXPECT_EQ(MethodToObserver(target.get(), &TObserverTarget::OnUpdate), first);
  EXPECT_NE(Identity(MethodToObserver(target.get(), &TObserverTarget::OnOther)), Identity(first));
  first->Update(nullptr);
  EXPECT_EQ(target->Calls, 1);
  const IKVXInterface* old = Identity(first);
  // Releasing the only outside reference frees the observer and its hold on target. A later
  // request builds a new observer that still calls OnUpdate.
  first = nullptr;
  EXPECT_EQ(target->RefCount(), 1);
  auto again = MethodToObserver(target.get(), &TObserverTarget::OnUpdate);
  again->Update(nullptr);
  EXPECT_EQ(target->Calls, 2);
  (void)old;
}

TEST(KVXMethod2Observer, ClassMethodKeepsNothing) {
  auto a = ClassMethodToObserver(&ClassUpdate);
  // Wrapping the same function twice gives the same observer.
  EXPECT_EQ(ClassMethodToObserver(&ClassUpdate), a);
  a->Update(nullptr);
  EXPECT_EQ(GClassCalls, 1);
}

}  // namespace
}  // namespace kvx
