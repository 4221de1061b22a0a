#pragma once
// Proxy lists, the proxy server and its factory. A proxy server delivers one call at a time into
// its object, on the thread its receiver type chooses; any thread publishes.

#include <mutex>

#include "comm/message/KVXCommEndPoint.h"
#include "comm/remote/KVXInterfaceProxy.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "comm/remote/KVXVirtualInterface.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"

namespace kvx {

class TKVXInterfaceProxyCommObjectList : public TKVXInterfacedObject,
                                         public virtual IKVXInterfaceProxyCommObjectList {
 public:
  // AProxyList: nullptr for a new weak-reference list.
  explicit TKVXInterfaceProxyCommObjectList(TKVXPtr<IKVXWeakRefList> AProxyList = nullptr);
  // Finalizes the live entries, from the last to the first.
  ~TKVXInterfaceProxyCommObjectList() override;

  void Add(const TKVXPtr<IKVXInterfaceProxyCommObject>& AProxyObject) override;
  void Remove(const TKVXPtr<IKVXInterfaceProxyCommObject>& AProxyObject) override;
  TKVXPtr<IKVXInterfaceProxyCommObject> GetByProxiedInterface(
      const TKVXPtr<IKVXInterface>& AInterface, const TKVXGuid& AIID,
      const TKVXCommAddress& ACommAddress) override;

 private:
  const TKVXPtr<IKVXWeakRefList> FProxyList;
};

// Holds its object weakly; released when the object goes or at Finalize.
class TKVXInterfaceProxyCommServer : public TKVXFinalizableWeakInterfacedObject,
                                     public virtual IKVXWeakRefClearedNotification,
                                     public virtual IKVXCommReceiver,
                                     public virtual IKVXInterfaceProxyCommServer {
 public:
  // Every collaborator is required; the object must support AIID, whose table is validated
  // (its errors reach the publisher).
  TKVXInterfaceProxyCommServer(TKVXPtr<IKVXCommEndPoint> ACommEndPoint,
                               const TKVXPtr<IKVXInterface>& AProxiedIntf, const TKVXGuid& AIID,
                               TKVXPtr<IKVXInterfaceMethodUnSerializer> AIntfMethodUnserializer,
                               TKVXPtr<IKVXInterfaceInvoker> AInterfaceInvoker);

  void Receive(const TKVXPtr<IKVXCommReceivedMsg>& AReceivedMsg) override;
  void WeakRefCleared(const TKVXPtr<IKVXWeakRef>& AWeakRef) override;
  bool IsProxyOf(const TKVXPtr<IKVXInterface>& AInterface, const TKVXGuid& AIID,
                 const TKVXCommAddress& ACommAddress) override;
  TKVXPtr<IKVXInterface> GetProxiedInterface() override;
  TKVXCommAddress GetCommAddress() override;
  void Finalize() override;

 private:
  void Release();

  std::recursive_mutex FLock;  // one call at a time, and the teardown
  std::mutex FCommEndPointLock;
  TKVXPtr<IKVXCommEndPoint> FCommEndPoint;
  const TKVXPtr<IKVXWeakRef> FProxiedIntf;
  TKVXPtr<IKVXInterfaceMethodUnSerializer> FIntfMethodUnserializer;
  TKVXPtr<IKVXInterfaceInvoker> FInterfaceInvoker;
  const TKVXRemoteInterfaceInfo* FIntfMD = nullptr;
};

class TKVXInterfaceProxyCommServerFactory : public TKVXWeakInterfacedObject,
                                            public virtual IKVXInterfaceProxyCommServerFactory {
 public:
  // All required.
  TKVXInterfaceProxyCommServerFactory(
      TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyServerList,
      TKVXPtr<IKVXCommEndPointFactory> ACommEndPointFactory,
      TKVXPtr<IKVXInterfaceMethodUnSerializerFactory> AIntfMethodUnserializerFactory);

  // Assertion "ro" for an object that is not IKVXRemotableObject.
  TKVXPtr<IKVXInterfaceProxyCommServer> CreateProxyServer(
      const TKVXPtr<IKVXInterface>& AProxiedInterface, const TKVXGuid& AIID,
      const TKVXCommAddress& ACommAddress) override;

 private:
  const TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyServerList;
  const TKVXPtr<IKVXInterfaceMethodUnSerializerFactory> FIntfMethodUnserializerFactory;
  const TKVXPtr<IKVXCommEndPointFactory> FCommEndPointFactory;
};

}  // namespace kvx
