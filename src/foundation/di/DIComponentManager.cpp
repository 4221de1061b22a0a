/*
 * Creates the process-wide component manager and its root container once, on first use, and keeps
 * them until the process ends. TGDIComponentManager's static methods forward to the
 * TGDIComponentFactory helpers, passing that root container.
 */
#include "foundation/di/DIComponentManager.h"

#include "foundation/di/DIComponentFactory.h"

namespace kvx {

// An empty display name is passed, so the container is named after its address.
TDIComponentManager::TDIComponentManager() : FFactory(MakeKVX<TDIComponentFactory>()) {}

TKVXPtr<IDIComponentManager> GetDIComponentManager() {
  // Never destroyed: singletons of the root container may hold threads and other globals that
  // must not be torn down after main returns.
  static IDIComponentManager* const manager = MakeKVX<TDIComponentManager>().Detach();
  return TKVXPtr<IDIComponentManager>(manager);
}

TKVXPtr<IDIComponentFactory> TGDIComponentManager::GetFactory() {
  // Keeps the root container's raw pointer the same way, so later calls skip the manager lookup.
  static IDIComponentFactory* const root = GetDIComponentManager()->GetFactory().Detach();
  return TKVXPtr<IDIComponentFactory>(root);
}

void TGDIComponentManager::Inspect(const TDIInspectCallBack& aCallBack) {
  TGDIComponentFactory::Inspect(GetFactory(), aCallBack);
}

void TGDIComponentManager::BindFactory(TDIBindingScope aScope) {
  TGDIComponentFactory::BindFactory(GetFactory(), aScope);
}

void TGDIComponentManager::BindFactory(const std::string& aName, TDIBindingScope aScope) {
  TGDIComponentFactory::BindFactory(GetFactory(), aName, aScope);
}

TGDIFactoryHandler TGDIComponentManager::ResolveFactoryHandler() {
  return TGDIComponentFactory::ResolveFactoryHandler(GetFactory());
}

TGDIFactoryHandler TGDIComponentManager::ResolveFactoryHandler(const std::string& aName) {
  return TGDIComponentFactory::ResolveFactoryHandler(GetFactory(), aName);
}

TGDIFactoryHandler TGDIComponentManager::ResolveFactoryHandler(
    const TKVXPtr<IDIComponentFactory>& aParentFactory) {
  return TGDIComponentFactory::ResolveFactoryHandler(GetFactory(), aParentFactory);
}

TGDIFactoryHandler TGDIComponentManager::ResolveFactoryHandler(
    const std::string& aName, const TKVXPtr<IDIComponentFactory>& aParentFactory) {
  return TGDIComponentFactory::ResolveFactoryHandler(GetFactory(), aName, aParentFactory);
}

}  // namespace kvx
