/*
 * Exercises the process-wide dependency-injection front end TGDIComponentManager: its root
 * container, binding and resolving by interface and context name, optional resolution, inspection
 * output, and child containers chained to the root. Each probe interface is paired with a class
 * that KVX_DI_CLASS and KVX_DI_DESCRIBE make constructible by the container through its
 * parameterless constructor. All tests share the one root container, so a binding made in one test
 * stays in place for the others.
 */
#include "foundation/di/DIComponentManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace kvx {
namespace {

class IKVXRootProbe : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-00000000CE01}");
};

class TRootProbe : public TKVXInterfacedObject, public virtual IKVXRootProbe {
 public:
  KVX_DI_CLASS();
};
// Registers TRootProbe under the unit name "DIComponentManagerTest", which the inspection line
// checked below shows as the prefix of the class name.
KVX_DI_DESCRIBE(TRootProbe, "DIComponentManagerTest", .Constructor<>())

// Bound by one test alone, so its unbound state is known beforehand.
class IKVXOptionalProbe : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{00000000-0000-0000-0000-00000000CE02}");
};

class TOptionalProbe : public TKVXInterfacedObject, public virtual IKVXOptionalProbe {
 public:
  KVX_DI_CLASS();
};
KVX_DI_DESCRIBE(TOptionalProbe, "DIComponentManagerTest", .Constructor<>())

TEST(KVXDIComponentManager, RootContainerIsTheManagersAndStable) {
  auto root = TGDIComponentManager::GetFactory();
  ASSERT_TRUE(root);
  // Repeated calls and the manager instance must all hand back the same root pointer.
  EXPECT_EQ(root, TGDIComponentManager::GetFactory());
  EXPECT_EQ(root, GetDIComponentManager()->GetFactory());
  EXPECT_EQ(root->GetFactoryStrategy(), TDIInjectionStrategy::Implicit);
}

TEST(KVXDIComponentManager, FrontEndBindsResolvesAndInspectsTheRoot) {
  // Binds under the context name "probe" with Singleton scope, so both resolutions below must give
  // the same object. A lookup under another context name does not fall back to this binding; it
  // raises instead.
  TGDIComponentManager::Bind<IKVXRootProbe, TRootProbe>("probe", TDIBindingScope::Singleton);
  auto probe = TGDIComponentManager::Resolve<IKVXRootProbe>("probe");
  ASSERT_TRUE(probe);
  EXPECT_EQ(TGDIComponentManager::Resolve<IKVXRootProbe>("probe"), probe);
  EXPECT_THROW(TGDIComponentManager::Resolve<IKVXRootProbe>("other"),
               EDIInjectableNotFoundException);

  std::vector<std::string> lines;
  // Inspect reports one string per call. The test collects them all and checks only that the
  // probe's entry, "context::IID: Unit.Class Scope" after a tree prefix, is among them.
  GetDIComponentManager()->Inspect([&](const std::string& l) { lines.push_back(l); });
  const std::string expected =
      "   |- probe::{00000000-0000-0000-0000-00000000CE01}: DIComponentManagerTest.TRootProbe "
      "Singleton";
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
}

TEST(KVXDIComponentManager, ResolveIfBoundIsNilWithoutRaisingUntilBound) {
  // While nothing is bound, ResolveIfBound returns nil where Resolve would raise
  // EDIInjectableNotFoundException.
  EXPECT_FALSE(TGDIComponentManager::ResolveIfBound<IKVXOptionalProbe>());
  // Bound without a context name, so the unnamed Resolve below finds the same singleton.
  TGDIComponentManager::Bind<IKVXOptionalProbe, TOptionalProbe>(TDIBindingScope::Singleton);
  auto probe = TGDIComponentManager::ResolveIfBound<IKVXOptionalProbe>();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe, TGDIComponentManager::Resolve<IKVXOptionalProbe>());
}

TEST(KVXDIComponentManager, ChildContainersLinkToTheRoot) {
  TGDIComponentManager::BindFactory("child", TDIBindingScope::Transient);
  // The handler wraps a new container built from the "child" binding, and its parent is the root.
  TGDIFactoryHandler child = TGDIComponentManager::ResolveFactoryHandler("child");
  ASSERT_TRUE(child.GetFactory());
  EXPECT_EQ(child.GetFactory()->GetParent(), TGDIComponentManager::GetFactory());
  // Bindings made in the child stay there.
  TGDIComponentFactory::Bind<IKVXRootProbe, TRootProbe>(child.GetFactory(),
                                                        TDIBindingScope::Transient);
  EXPECT_TRUE(TGDIComponentFactory::Resolve<IKVXRootProbe>(child.GetFactory()));
  // The root holds IKVXRootProbe only under the context "probe", so an unnamed lookup there still
  // fails, both by raising and by returning nil.
  EXPECT_THROW(TGDIComponentManager::Resolve<IKVXRootProbe>(), EDIInjectableNotFoundException);
  EXPECT_FALSE(TGDIComponentManager::ResolveIfBound<IKVXRootProbe>());

  // Resolving the same "child" binding with the child container passed in makes that container the
  // parent, giving the chain grandchild, child, root.
  TGDIFactoryHandler grandChild = child.ResolveFactoryHandler("child", child.GetFactory());
  EXPECT_EQ(grandChild.GetFactory()->GetParent(), child.GetFactory());
}

}  // namespace
}  // namespace kvx
