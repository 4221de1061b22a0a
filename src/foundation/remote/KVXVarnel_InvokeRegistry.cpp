/*
 * Holds the current invoke registry behind a mutex, creating the default registry on first use
 * when none has been set. The default registry keeps every registered type info in a list. It also
 * keeps an IID index of the interface types for lookup, where the last registration of an IID
 * wins.
 */
#include "foundation/remote/KVXVarnel_InvokeRegistry.h"

#include <mutex>

#include "foundation/remote/KVXVarnel_InvokeRegistryImpl.h"

namespace kvx {
namespace {

struct TRegistryGlobal {
  std::mutex Lock;
  TKVXPtr<IKVXInvokeRegistry> Current;
};

TRegistryGlobal& Global() {
  static TRegistryGlobal global;
  return global;
}

}  // namespace

void TKVXInvokeRegistry::RegisterInterface(const TKVXInvokeTypeInfo* aTypeInfo) {
  std::unique_lock lock(FLock);
  // Every call adds a list entry, including a null type info or a type that is not an interface;
  // only interfaces enter FByIID.
  FList.push_back(std::make_unique<TInvokeRegistryInfo>(aTypeInfo));
  if (aTypeInfo && aTypeInfo->Kind == TKVXTypeKind::tkInterface)
    FByIID.insert_or_assign(aTypeInfo->IID, aTypeInfo);
}

const TKVXInvokeTypeInfo* TKVXInvokeRegistry::GetInterfaceTypeInfo(const TKVXGuid& aIID) {
  std::shared_lock lock(FLock);
  auto it = FByIID.find(aIID);
  return it == FByIID.end() ? nullptr : it->second;
}

TKVXPtr<IKVXInvokeRegistry> GetInvokeRegistry() {
  auto& g = Global();
  std::lock_guard lock(g.Lock);
  // Lazy creation means a caller that arrives before SetInvokeRegistry gets the default registry.
  if (!g.Current) g.Current = MakeKVX<TKVXInvokeRegistry>();
  return g.Current;
}

void SetInvokeRegistry(const TKVXPtr<IKVXInvokeRegistry>& ARegistry) {
  // Declared before the guard, so the previous registry is destroyed after the guard has unlocked.
  TKVXPtr<IKVXInvokeRegistry> previous;  // released outside the lock
  auto& g = Global();
  std::lock_guard lock(g.Lock);
  previous = std::exchange(g.Current, ARegistry);
}

}  // namespace kvx
