#pragma once
// The receiving side of remote calls: payload bytes are outside input, and every error they
// cause is an exception that costs only that call. Used by the thread that delivers to the proxy
// server.

#include "comm/remote/KVXInterfaceProxy.h"
#include "comm/remote/KVXRemoteSerialization.h"
#include "foundation/object/KVXWeakRef.h"

namespace kvx {

class TKVXInterfaceMethodUnSerializer : public TKVXInterfacedObject,
                                        public virtual IKVXInterfaceMethodUnSerializer {
 public:
  explicit TKVXInterfaceMethodUnSerializer(
      TKVXPtr<IKVXInterfaceParamUnserializer> AInterfaceParamUnSerializer);
  void SetIntfMetaData(const TKVXRemoteInterfaceInfo* AIntfMD) override;
  // A failure is logged as a warning ("TKVXInterfaceMethodUnSerializer.UnserializeMethod
  // Exception: ...") and raised again.
  TKVXCallDescriptor UnserializeMethod(const TKVXCommMsg& ACommMsg) override;

 private:
  TKVXCallDescriptor Read(std::span<const uint8_t> APayload);

  const TKVXPtr<IKVXInterfaceParamUnserializer> FInterfaceParamUnSerializer;
  const TKVXRemoteInterfaceInfo* FIntfRTTI = nullptr;
};

// 'a' blobs: the proxy client of that identity at that address, reused or made.
class TKVXInterfaceParamAutoProxyUnserializer : public TKVXInterfacedObject,
                                                public virtual IKVXInterfaceParamUnserializer {
 public:
  TKVXInterfaceParamAutoProxyUnserializer(
      TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyClientList,
      const TKVXPtr<IKVXInterfaceProxyCommClientFactory>& AProxyClientFactory,
      TKVXMsgPriority AMsgPriority);
  TKVXPtr<IKVXInterface> UnSerializeInterfaceParam(const std::string& AInterfaceName,
                                                   std::span<const uint8_t> AValue) override;

 private:
  const TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyClientList;
  const TKVXPtr<IKVXWeakRef> FProxyClientFactory;
  const TKVXMsgPriority FMsgPriority;
};

// 'c' blobs: rebuilt by the content factory registered under the parameter's type name.
class TKVXInterfaceParamContentUnSerializer : public TKVXInterfacedObject,
                                              public virtual IKVXInterfaceParamUnserializer {
 public:
  explicit TKVXInterfaceParamContentUnSerializer(
      TKVXPtr<IKVXGenericUnserializedObjectFactory> AGenericFactory);
  TKVXPtr<IKVXInterface> UnSerializeInterfaceParam(const std::string& AInterfaceName,
                                                   std::span<const uint8_t> AValue) override;

 private:
  const TKVXPtr<IKVXGenericUnserializedObjectFactory> FGenericFactory;
};

class TKVXInterfaceParamUnserializer : public TKVXInterfacedObject,
                                       public virtual IKVXInterfaceParamUnserializer {
 public:
  TKVXInterfaceParamUnserializer(TKVXPtr<IKVXInterfaceParamUnserializer> AAutoProxy,
                                 TKVXPtr<IKVXInterfaceParamUnserializer> AContent);
  // "nsm" for a blob that is neither; "na i=" when no interface results.
  TKVXPtr<IKVXInterface> UnSerializeInterfaceParam(const std::string& AInterfaceName,
                                                   std::span<const uint8_t> AValue) override;

 private:
  const TKVXPtr<IKVXInterfaceParamUnserializer> FInterfaceParamAutoProxyUnSerializer;
  const TKVXPtr<IKVXInterfaceParamUnserializer> FInterfaceParamContentUnSerializer;
};

class TKVXInterfaceMethodUnSerializerFactory
    : public TKVXInterfacedObject,
      public virtual IKVXInterfaceMethodUnSerializerFactory {
 public:
  TKVXInterfaceMethodUnSerializerFactory(
      TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyClientList,
      TKVXPtr<IKVXInterfaceProxyCommClientFactory> AProxyClientFactory);
  TKVXPtr<IKVXInterfaceMethodUnSerializer> CreateIntfMethodUnSerializer(
      TKVXMsgPriority AMsgPriority) override;

 private:
  const TKVXPtr<IKVXInterfaceProxyCommObjectList> FProxyClientList;
  const TKVXPtr<IKVXInterfaceProxyCommClientFactory> FProxyClientFactory;
};

// What a log line may tell of a blob: its marker and length.
std::string BlobDigest(std::span<const uint8_t> ABlob);

}  // namespace kvx
