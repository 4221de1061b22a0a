/*
 * Checks closures that wrap callables as interfaced objects. BindProc keeps given interfaces alive
 * for as long as the procedure exists. closure::IKVXObserver turns a callable into an observer and
 * can convert the observable to typed interfaces, either raising or skipping the call when the
 * conversion fails.
 */
#include "foundation/object/KVXClosure.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// These two empty interfaces let TBoth pass both conversions, while TOnlyFirst fails the second
// one.
class IKVXFirst : public virtual IKVXInterface {};
class IKVXSecond : public virtual IKVXInterface {};
class TBoth : public TKVXInterfacedObject, public virtual IKVXFirst, public virtual IKVXSecond {};
class TOnlyFirst : public TKVXInterfacedObject, public virtual IKVXFirst {};

TEST(KVXClosure, BoundProcedureKeepsItsInterfacesUntilTheBinderGoes) {
  auto kept = MakeKVX<TBoth>();
  int runs = 0;
  auto proc = BindProc([&] { ++runs; }, {kept});
  // Binding adds one reference: 1 held by kept plus 1 held by proc makes 2.
  EXPECT_EQ(kept->RefCount(), 2);
  proc();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(kept->RefCount(), 2);  // still held after the run
  // Dropping the procedure releases the bound reference, so the count goes from 2 back to 1.
  proc = nullptr;
  EXPECT_EQ(kept->RefCount(), 1);
}

TEST(KVXClosure, ProcedureObserverAndNilProcedure) {
  TKVXPtr<IKVXInterface> got;
  auto observer = closure::IKVXObserver([&](const TKVXPtr<IKVXInterface>& o) { got = o; });
  auto observable = MakeKVX<TBoth>();
  observer->Update(observable);
  EXPECT_EQ(got, observable);
  // An empty procedure still gives an observer, and its Update does nothing.
  auto nil = closure::IKVXObserver(TKVXProcIntf());
  EXPECT_NO_THROW(nil->Update(observable));
  // The callback is its own weak reference.
  auto weak = Supports<IKVXWeakInterfacedObject>(observer)->GetWeakRef(true);
  EXPECT_EQ(Identity(weak->Get()), Identity(observer));
}

TEST(KVXClosure, TypedObserverConvertsOrRaises) {
  int calls = 0;
  std::function<void(const TKVXPtr<IKVXFirst>&, const TKVXPtr<IKVXSecond>&)> proc =
      [&](const TKVXPtr<IKVXFirst>& a, const TKVXPtr<IKVXSecond>& b) {
        EXPECT_TRUE(a && b);
        ++calls;
      };
  // Options 0 makes a failed conversion raise EClosure; NoException makes it skip the call
  // instead.
  auto strict = closure::IKVXObserver<IKVXFirst, IKVXSecond>(proc, 0);
  auto lenient = closure::IKVXObserver<IKVXFirst, IKVXSecond>(
      proc, closure::TOptions(closure::TOption::NoException));
  strict->Update(MakeKVX<TBoth>());
  EXPECT_EQ(calls, 1);
  // TOnlyFirst lacks IKVXSecond, so the lenient observer never calls proc and calls stays at 1.
  lenient->Update(MakeKVX<TOnlyFirst>());
  EXPECT_EQ(calls, 1);
  try {
    strict->Update(MakeKVX<TOnlyFirst>());
    FAIL();
  } catch (const closure::EClosure& e) {
    // The message names the most-derived class of the observable and the interface it lacks.
    EXPECT_STREQ(e.what(), "TOnlyFirst does not implement interface IKVXSecond");
  }
}

}  // namespace
}  // namespace kvx
