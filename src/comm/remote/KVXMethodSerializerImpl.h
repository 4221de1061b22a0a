#pragma once
// The sending side of remote calls. Used by the calling thread; the publishing of auto-proxied
// arguments relies on the locking of the proxy lists and factories.

#include "comm/remote/KVXInterfaceProxy.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {

class TKVXInterfaceMethodSerializer : public TKVXInterfacedObject,
                                      public virtual IKVXInterfaceMethodSerializer {
 public:
  explicit TKVXInterfaceMethodSerializer(
      TKVXPtr<IKVXInterfaceParamSerializer> AIntfParamSerializer);
  TKVXCommMsg SerializeMethodAndParams(const TKVXRemoteMethodInfo& AMethod,
                                       std::span<const TKVXRemoteArg> AArgs) override;

 private:
  const TKVXPtr<IKVXInterfaceParamSerializer> FIntfParamSerializer;
};

// An object is published once per framework, however often it is passed.
class TKVXInterfaceParamAutoProxySerializer : public TKVXInterfacedObject,
                                              public virtual IKVXInterfaceParamSerializer {
 public:
  TKVXInterfaceParamAutoProxySerializer(TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyServerList,
                                        TKVXPtr<IKVXInterfaceProxyCommServerFactory> AFactory);
  std::string SerializeInterfaceParam(IKVXInterface& AIntf,
                                      const TKVXRemoteParamInfo& AParam) override;
  void WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter, IKVXInterface& AIntf,
                           const TKVXRemoteParamInfo& AParam) override;

 private:
  const TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyServerList;
  const TKVXPtr<IKVXInterfaceProxyCommServerFactory> FProxyServerFactory;
};

// The content is written once, into the payload itself.
class TKVXInterfaceParamContentSerializer : public TKVXInterfacedObject,
                                            public virtual IKVXInterfaceParamSerializer {
 public:
  std::string SerializeInterfaceParam(IKVXInterface& AIntf,
                                      const TKVXRemoteParamInfo& AParam) override;
  void WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter, IKVXInterface& AIntf,
                           const TKVXRemoteParamInfo& AParam) override;
};

// By content for an IKVXSerializable object, else as an auto-proxy.
class TKVXInterfaceParamSerializer : public TKVXInterfacedObject,
                                     public virtual IKVXInterfaceParamSerializer {
 public:
  TKVXInterfaceParamSerializer(TKVXPtr<IKVXInterfaceParamSerializer> AAutoProxySerializer,
                               TKVXPtr<IKVXInterfaceParamSerializer> AContentSerializer);
  std::string SerializeInterfaceParam(IKVXInterface& AIntf,
                                      const TKVXRemoteParamInfo& AParam) override;
  void WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter, IKVXInterface& AIntf,
                           const TKVXRemoteParamInfo& AParam) override;

 private:
  IKVXInterfaceParamSerializer& SerializerFor(IKVXInterface& AIntf);
  const TKVXPtr<IKVXInterfaceParamSerializer> FInterfaceParamAutoProxySerializer;
  const TKVXPtr<IKVXInterfaceParamSerializer> FInterfaceParamContentSerializer;
};

class TKVXInterfaceMethodSerializerFactory : public TKVXInterfacedObject,
                                             public virtual IKVXInterfaceMethodSerializerFactory {
 public:
  explicit TKVXInterfaceMethodSerializerFactory(
      TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyServerList);
  // Once the proxy server factory exists (held weakly: it holds what holds this factory).
  void InitProxyServerFactory(const TKVXPtr<IKVXInterfaceProxyCommServerFactory>& AFactory);
  // Assertion "sf" when the proxy server factory is not set or gone.
  TKVXPtr<IKVXInterfaceMethodSerializer> CreateMethodSerializer() override;

 private:
  const TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyServerList;
  std::mutex FLock;
  TKVXPtr<IKVXWeakRef> FProxyServerFactoryRef;
};

}  // namespace kvx
