/*
 * Checks reference counting, interface queries and GUID text for interfaced objects. MakeKVX hands
 * its single reference to the caller. Supports queries another interface of the same object, or
 * returns nil. Pointer equality compares the object behind two interfaces.
 */
#include "foundation/object/KVXInterface.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

class IFoo : public virtual IKVXInterface {
 public:
  // The GUID is built from its text at compile time, and ToString is expected to give that same
  // text back.
  static constexpr TKVXGuid IID = KVX_GUID("{1EEF029E-EBF4-4735-B80E-E9D6E8F7F374}");
  virtual int Foo() = 0;
};
class IBar : public virtual IKVXInterface {
 public:
  virtual int Bar() = 0;
};
class IBaz : public virtual IKVXInterface {};

class TFooBar : public TKVXInterfacedObject, public IFoo, public IBar {
 public:
  explicit TFooBar(int* destroyed) : FDestroyed(destroyed) {
    // Handing `this` out inside the constructor must not free the object.
    TKVXPtr<IFoo> self(this);
  }
  ~TFooBar() override { ++*FDestroyed; }
  int Foo() override { return 1; }
  int Bar() override { return 2; }

 private:
  int* FDestroyed;
};

TEST(KVXInterface, ConstructionReferenceGoesToTheCaller) {
  int destroyed = 0;
  {
    auto obj = MakeKVX<TFooBar>(&destroyed);
    // Only the caller's pointer counts; the reference taken in the constructor left nothing
    // behind.
    EXPECT_EQ(obj->RefCount(), 1);
    TKVXPtr<IFoo> foo = obj;
    EXPECT_EQ(obj->RefCount(), 2);
  }
  // Leaving the scope releases both pointers, and the destructor runs exactly once.
  EXPECT_EQ(destroyed, 1);
}

TEST(KVXInterface, SupportsQueriesAndIdentityIsShared) {
  int destroyed = 0;
  TKVXPtr<IFoo> foo = MakeKVX<TFooBar>(&destroyed);
  auto bar = Supports<IBar>(foo);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->Bar(), 2);
  EXPECT_TRUE(foo == bar);  // one object through two interfaces
  EXPECT_FALSE(Supports<IBaz>(foo));
  // Querying through a nil pointer returns nil rather than failing.
  EXPECT_FALSE(Supports<IBar>(TKVXPtr<IFoo>()));
}

TEST(KVXInterface, GuidTextRoundTrip) {
  EXPECT_EQ(IFoo::IID.ToString(), "{1EEF029E-EBF4-4735-B80E-E9D6E8F7F374}");
  // D4[7] is the last byte, which matches the final two hex digits of the text.
  EXPECT_EQ(IFoo::IID.D4[7], 0x74);
  EXPECT_FALSE(IFoo::IID.IsEmpty());
}

}  // namespace
}  // namespace kvx
