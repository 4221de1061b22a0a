/*
 * Keeps one process-wide list of dependency injecters and runs each of them, in list order, on
 * every object passed to InjectDependencies. Context-aware objects make that call from their own
 * constructor. The application-context injecter answers by setting the context it holds on any
 * object that supports IKVXApplicationContextAware. An injecter enters the list when its base
 * constructor calls Register. So once NewApplicationContextInjecter has built the injecter and
 * given it a context, each aware object constructed later receives that context.
 */
#include "foundation/di/KVXIoCImpl.h"

#include <vector>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXIoCManagerImpl::TKVXIoCManagerImpl() : FDepsInjecters(NewInterfaceList()) {}

void TKVXIoCManagerImpl::InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) {
  KVX_ASSERT(AObject, "AObject");
  // The injecters are copied while the list is locked and run after the lock is released. An
  // injecter that builds an aware object re-enters InjectDependencies, and one that adds or
  // removes injecters changes the list; neither runs while the list is locked.
  std::vector<TKVXPtr<IKVXDependencyInjecter>> injecters;
  {
    TKVXInterfaceListLock lock(*FDepsInjecters);
    // Entries that do not support IKVXDependencyInjecter are skipped without complaint.
    for (int i = 0; i < FDepsInjecters->GetCount(); ++i)
      if (auto injecter = Supports<IKVXDependencyInjecter>(FDepsInjecters->Get(i)))
        injecters.push_back(std::move(injecter));
  }
  for (const auto& injecter : injecters) injecter->InjectDependencies(AObject);
}

void TKVXIoCManagerImpl::AddDependencyInjecter(
    const TKVXPtr<IKVXDependencyInjecter>& ADepInjecter) {
  KVX_ASSERT(ADepInjecter, "ADepInjecter");
  FDepsInjecters->Add(ADepInjecter);
}

void TKVXIoCManagerImpl::RemoveDependencyInjecter(
    const TKVXPtr<IKVXDependencyInjecter>& ADepInjecter) {
  KVX_ASSERT(ADepInjecter, "ADepInjecter");
  FDepsInjecters->Remove(ADepInjecter);
}

void TKVXIoCManagerImpl::RemoveAllDependenciesInjecters() { FDepsInjecters->Clear(); }

TKVXPtr<IKVXIoCManager> GetIoCManager() {
  // Never destroyed: the injecters hold the application context and its services, which must not
  // be torn down after main returns.
  static IKVXIoCManager* const manager = MakeKVX<TKVXIoCManagerImpl>().Detach();
  return TKVXPtr<IKVXIoCManager>(manager);
}

void TKVXBaseDependenciesInjecter::Register() {
  if (auto manager = GetIoCManager())
    manager->AddDependencyInjecter(TKVXPtr<IKVXDependencyInjecter>(this));
}

void TKVXBaseDependenciesInjecter::Unregister() {
  if (auto manager = GetIoCManager())
    manager->RemoveDependencyInjecter(TKVXPtr<IKVXDependencyInjecter>(this));
}

TKVXInterfacedApplicationContextAware::TKVXInterfacedApplicationContextAware() {
  // Every registered injecter sees this object, not only the application-context one, and they run
  // in registration order.
  GetIoCManager()->InjectDependencies(TKVXPtr<IKVXInterface>(this));
}

TKVXPtr<IKVXApplicationContext> TKVXInterfacedApplicationContextAware::GetApplicationContext() {
  std::lock_guard lock(FLock);
  return FAppCtx;
}

void TKVXInterfacedApplicationContextAware::SetApplicationContext(
    const TKVXPtr<IKVXApplicationContext>& AContext) {
  std::lock_guard lock(FLock);
  FAppCtx = AContext;
}

TKVXPtr<IKVXApplicationContext> TKVXApplicationContextAwareDepsInjecter::GetApplicationContext() {
  std::lock_guard lock(FLock);
  return FApplicationContext;
}

void TKVXApplicationContextAwareDepsInjecter::SetApplicationContext(
    const TKVXPtr<IKVXApplicationContext>& AContext) {
  std::lock_guard lock(FLock);
  FApplicationContext = AContext;
}

void TKVXApplicationContextDepsInjecter::InjectDependencies(const TKVXPtr<IKVXInterface>& AObject) {
  if (auto aware = Supports<IKVXApplicationContextAware>(AObject))
    aware->SetApplicationContext(GetApplicationContext());
}

TKVXPtr<IKVXDependencyInjecter> NewApplicationContextInjecter(TKVXProgramKind AProgramKind) {
  // Making the injecter registers it through the base constructor. It is therefore already in the
  // manager's list when its context is set two lines below.
  auto injecter = MakeKVX<TKVXApplicationContextDepsInjecter>();
  TKVXPtr<IKVXApplicationContext> context = NewApplicationContext();
  context->SetProgramKind(AProgramKind);
  injecter->SetApplicationContext(context);
  return injecter;
}

}  // namespace kvx
