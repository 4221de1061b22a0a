#pragma once
// The registry's own implementation: entries in registration order, with an index of the
// interfaces by identity in which the newest registration wins. Any thread.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "foundation/remote/KVXVarnel_InvokeRegistry.h"

namespace kvx {

class TKVXInvokeRegistry : public TKVXInterfacedObject, public virtual IKVXInvokeRegistry {
 public:
  class TInvokeRegistryInfo {
   public:
    explicit TInvokeRegistryInfo(const TKVXInvokeTypeInfo* ATypeInfo) : FTypeInfo(ATypeInfo) {}
    const TKVXInvokeTypeInfo* TypeInfo() const { return FTypeInfo; }
    TKVXTypeKind Kind() const { return FTypeInfo ? FTypeInfo->Kind : TKVXTypeKind::tkUnknown; }

   private:
    const TKVXInvokeTypeInfo* FTypeInfo;
  };

  void RegisterInterface(const TKVXInvokeTypeInfo* aTypeInfo) override;
  const TKVXInvokeTypeInfo* GetInterfaceTypeInfo(const TKVXGuid& aIID) override;

 private:
  std::shared_mutex FLock;
  std::vector<std::unique_ptr<TInvokeRegistryInfo>> FList;
  std::unordered_map<TKVXGuid, const TKVXInvokeTypeInfo*, TKVXGuidHash> FByIID;
};

}  // namespace kvx
