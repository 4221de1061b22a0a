#pragma once
// Makes the registry of remotable interfaces share one table with the SOAP layer's registry of
// invokable interfaces. Any thread.

#include <string>

#include "foundation/remote/KVXVarnel_InvokeRegistry.h"

namespace kvx {

// The table of invokable interfaces the SOAP layer and the remote calls both read.
class TKVXInvokableRegistry {
 public:
  // Namespace, encoding, documentation and external name are kept for the SOAP layer.
  struct TEntry {
    const TKVXInvokeTypeInfo* TypeInfo = nullptr;
    std::string Namespace, Encoding, Documentation, ExternalName;
  };
  virtual ~TKVXInvokableRegistry() = default;
  virtual void RegisterInterface(const TKVXInvokeTypeInfo* ATypeInfo, const std::string& ANamespace,
                                 const std::string& AEncoding, const std::string& ADoc,
                                 const std::string& AExtName) = 0;
  // nullptr when nobody registered the interface.
  virtual const TKVXInvokeTypeInfo* GetInterfaceTypeInfo(const TKVXGuid& AIID) = 0;
  virtual bool GetEntry(const TKVXGuid& AIID, TEntry& AEntry) = 0;
};

// The process's one table of invokable interfaces.
TKVXInvokableRegistry& InvRegistry();

// Forwards both operations to InvRegistry().
class TKVXInvokeRegistryHook : public TKVXInterfacedObject, public virtual IKVXInvokeRegistry {
 public:
  void RegisterInterface(const TKVXInvokeTypeInfo* aTypeInfo) override;
  const TKVXInvokeTypeInfo* GetInterfaceTypeInfo(const TKVXGuid& aIID) override;
};

// Makes the hook the current invoke registry; start-up calls it before the interface units
// register their interfaces.
void InstallInvokeRegistryHook();

}  // namespace kvx
