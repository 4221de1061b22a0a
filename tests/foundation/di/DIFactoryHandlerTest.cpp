#include "foundation/di/DIFactoryHandler.h"

#include <gtest/gtest.h>

#include "foundation/di/DIComponentFactory.h"

namespace kvx {
namespace {

class IKVXHandlerA : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-00000000FA01}");
};
class IKVXHandlerB : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-00000000FB01}");
};

class TOnlyA : public TKVXInterfacedObject, public virtual IKVXHandlerA {
 public:
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TOnlyA, "DIFactoryHandlerTest", .Constructor<>())

TEST(KVXDIFactoryHandler, TypedFrontEndGuardsInterfaceMismatches) {
  TKVXPtr<IDIComponentFactory> f = MakeKVX<TDIComponentFactory>("handler");
  // The class lacks the interface: nothing is bound.
  TGDIComponentFactory::Bind<IKVXHandlerB, TOnlyA>(f, TDIBindingScope::Transient);
  EXPECT_FALSE(f->GetEnumerator()->MoveNext());
  EXPECT_THROW(TGDIComponentFactory::Resolve<IKVXHandlerB>(f), EDIInjectableNotFoundException);

  // A binding made behind the front end's back yields an object without the interface: nil.
  f->Bind(IKVXHandlerB::IID, DITypeInfo<TOnlyA>(), TDIBindingScope::Transient, nullptr, 0);
  EXPECT_FALSE(TGDIComponentFactory::Resolve<IKVXHandlerB>(f));

  TGDIComponentFactory::Bind<IKVXHandlerA, TOnlyA>(f, "n", TDIBindingScope::Transient);
  auto e = f->GetEnumerator();
  e->MoveNext();
  e->MoveNext();
  EXPECT_EQ(e->GetCurrent().Context, "n");
  EXPECT_TRUE(TGDIComponentFactory::Resolve<IKVXHandlerA>(f, "n"));
}

TEST(KVXDIFactoryHandler, HandlerForwardsToItsContainer) {
  TKVXPtr<IDIComponentFactory> f = MakeKVX<TDIComponentFactory>("outer");
  TGDIFactoryHandler handler(f);
  handler.BindFactory(TDIBindingScope::Singleton);
  TGDIFactoryHandler child = handler.ResolveFactoryHandler();
  EXPECT_EQ(child.GetFactory()->GetParent(), f);
  EXPECT_EQ(handler.ResolveFactoryHandler().GetFactory(), child.GetFactory());  // a singleton
  int lines = 0;
  handler.Inspect([&](const std::string&) { ++lines; });
  EXPECT_EQ(lines, 15);
  // The singleton child holds its parent, which holds the child: Clear breaks the cycle.
  f->Clear();
}

}  // namespace
}  // namespace kvx
