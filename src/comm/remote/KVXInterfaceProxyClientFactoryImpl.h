#pragma once
// The proxy client factory of a connection. Any thread; creation is serialised process-wide
// with the destruction of virtual interfaces.

#include <atomic>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/remote/KVXInterfaceProxy.h"
#include "comm/remote/KVXInterfaceProxyClient.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {

class TKVXInterfaceProxyCommClientFactory : public TKVXWeakInterfacedObject,
                                            public virtual IKVXInterfaceProxyCommClientFactory {
 public:
  // The first three are required. AScheduler: where multicast clients defer their removals
  // (nullptr: the process's scheduler).
  TKVXInterfaceProxyCommClientFactory(
      TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyClientList,
      TKVXPtr<IKVXInterfaceMethodSerializerFactory> AIntfMethodSerializerFactory,
      TKVXPtr<IKVXCommEndPointFactory> ACommEndPointFactory,
      TKVXPtr<TSchedulerThread> AScheduler = nullptr);

  TKVXPtr<IKVXInterface> CreateProxyClient(const TKVXGuid& AIID,
                                           const TKVXCommAddress& AProxyServerAddress,
                                           TKVXMsgPriority AMsgPriority) override;
  void SetMultiCastAddressManager(
      const TKVXPtr<IKVXCommMulticastAddressManager>& AMultiCastAddressManager) override;
  TKVXPtr<IKVXInterface> CreateMultiCastProxyClient(const TKVXGuid& AIID,
                                                    TKVXMsgPriority AMsgPriority) override;

 private:
  // A new end point (no receiver, "Default" pool, a generated address) and serializer.
  TKVXProxyClientConstruction NewConstruction(const TKVXGuid& AIID, TKVXMsgPriority AMsgPriority);

  const TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyClientList;
  const TKVXPtr<IKVXCommEndPointFactory> FCommEndPointFactory;
  const TKVXPtr<IKVXInterfaceMethodSerializerFactory> FIntfMethodSerializerFactory;
  const TKVXPtr<TSchedulerThread> FScheduler;
  std::mutex FLock;
  TKVXPtr<IKVXWeakRef> FMultiCastAddressManager;
  bool FMultiCastAddressManagerSet = false;
  std::atomic<uint32_t> FMulticastCounter{0};  // the groups this connection made
};

}  // namespace kvx
