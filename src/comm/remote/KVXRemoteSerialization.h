#pragma once
// Remote calls as comm message payloads, and back: the method and parameter serializers, the
// unserializers and their factories, and the process-wide registry of factories that rebuild
// objects sent by content. Serializers run on the calling thread, unserializers on the thread
// that delivers to the proxy server; the registry is thread-safe.
//
// Payload: the operation's slot (4 bytes), then each argument by its wire kind (KVXRemotable.h).
// An interface travels as a blob: 'a', the publishing proxy server's address (8), the identity
// (16) -- 25 bytes -- or 'c', the content's length (4) and the object's own Serialize text.

#include <span>
#include <string>

#include "comm/message/KVXCommMsg.h"
#include "comm/message/KVXMsgCommon.h"
#include "comm/remote/KVXRemotable.h"

namespace kvx {

class IKVXInterfaceProxyCommServerFactory;
class TKVXRemotePayloadWriter;

class IKVXInterfaceParamSerializer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{32E2CEF9-696E-4D5E-8374-B5C3A2B6857B}");
  // The blob of AIntf passed as AParam (by content when it is IKVXSerializable).
  virtual std::string SerializeInterfaceParam(IKVXInterface& AIntf,
                                              const TKVXRemoteParamInfo& AParam) = 0;
  // The same blob written as an argument (its length, then the blob) straight into AWriter.
  virtual void WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter, IKVXInterface& AIntf,
                                   const TKVXRemoteParamInfo& AParam) = 0;
};

class IKVXInterfaceMethodSerializer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{57AE7D22-97B4-4E67-8AB3-5701B6018C97}");
  // A nil interface argument is refused (EKVXException): the receiver reads every parameter.
  virtual TKVXCommMsg SerializeMethodAndParams(const TKVXRemoteMethodInfo& AMethod,
                                               std::span<const TKVXRemoteArg> AArgs) = 0;
};

class IKVXInterfaceMethodSerializerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E52BCE42-A817-41DD-903F-97759906B621}");
  virtual TKVXPtr<IKVXInterfaceMethodSerializer> CreateMethodSerializer() = 0;
};

class IKVXInterfaceParamUnserializer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C2839D1F-4C4B-4F19-BABD-59E0E63DE315}");
  // Raises EKVXRemoteCallError for a malformed or unknown blob.
  virtual TKVXPtr<IKVXInterface> UnSerializeInterfaceParam(const std::string& AInterfaceName,
                                                           std::span<const uint8_t> AValue) = 0;
};

class IKVXInterfaceMethodUnSerializer : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DAAF7681-B940-4849-8F34-167DB40D0BB3}");
  virtual void SetIntfMetaData(const TKVXRemoteInterfaceInfo* AIntfMD) = 0;
  // Raises for a payload that cannot be read (the call is then lost, nothing else).
  virtual TKVXCallDescriptor UnserializeMethod(const TKVXCommMsg& ACommMsg) = 0;
};

class IKVXInterfaceMethodUnSerializerFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{567694B2-376C-4A99-8F4D-6F5107E4A476}");
  // Interfaces received as arguments are reached at AMsgPriority.
  virtual TKVXPtr<IKVXInterfaceMethodUnSerializer> CreateIntfMethodUnSerializer(
      TKVXMsgPriority AMsgPriority) = 0;
};

// Rebuilds one content type.
class IKVXUnserializedObjectFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{618FAF49-2E4C-4A5C-8782-A7C985B9E1CB}");
  virtual TKVXPtr<IKVXInterface> CreateObject(const std::string& AContent) = 0;
  // The interface handed out.
  virtual TKVXGuid GetGUID() = 0;
};

class IKVXGenericUnserializedObjectFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1A17B242-4DCC-4197-956B-FEAE2261D953}");
  // nullptr when no factory has that name (or its object lacks the factory's interface).
  virtual TKVXPtr<IKVXInterface> CreateObject(const std::string& AInterfaceName,
                                              const std::string& ASerializedContent) = 0;
};

class IKVXPluggableGenericUnserializedObjectFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{407EF2C3-BAB8-48E8-B357-70410487771C}");
  // Replaces an entry of the same name.
  virtual void RegisterFactory(const std::string& AInterfaceName,
                               const TKVXPtr<IKVXUnserializedObjectFactory>& AFactory) = 0;
};

// The process-wide registry of content factories (created by the first registration).
void RegisterUnserializedObjectFactory(const std::string& AInterfaceName,
                                       const TKVXPtr<IKVXUnserializedObjectFactory>& AFactory);
void SetPluggableUnserializedObjectFactory(
    const TKVXPtr<IKVXPluggableGenericUnserializedObjectFactory>& ARegistry);
// Assertion "ns" when there is none.
TKVXPtr<IKVXGenericUnserializedObjectFactory> GetGenericUnserializedObjectFactory();

}  // namespace kvx
