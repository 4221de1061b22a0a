/*
 * Turns an outgoing call into a payload: a 4-byte method slot, then each argument in declaration
 * order. Scalars go through the payload writer and interfaces through a parameter serializer.
 * TKVXInterfaceParamSerializer sends an IKVXSerializable object by content. Any other object is
 * sent as an auto-proxy, a fixed-length blob naming the address of a proxy server published for
 * it. The factory keeps the proxy server factory weakly and builds a fresh serializer chain on
 * each CreateMethodSerializer call, which needs InitProxyServerFactory to have been called first.
 */
#include "comm/remote/KVXMethodSerializerImpl.h"

#include "comm/remote/KVXRemoteWire.h"
#include "foundation/object/KVXSerializable.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXInterfaceMethodSerializer::TKVXInterfaceMethodSerializer(
    TKVXPtr<IKVXInterfaceParamSerializer> AIntfParamSerializer)
    : FIntfParamSerializer(std::move(AIntfParamSerializer)) {
  KVX_ASSERT(FIntfParamSerializer, "ps");
}

TKVXCommMsg TKVXInterfaceMethodSerializer::SerializeMethodAndParams(
    const TKVXRemoteMethodInfo& AMethod, std::span<const TKVXRemoteArg> AArgs) {
  // Only procedures with plain in-parameters can be sent; var, out and extended parameters are
  // rejected by assertion.
  KVX_ASSERT(AMethod.IsProcedure, "Afns");
  KVX_ASSERT(AArgs.size() == AMethod.Params.size(), "pl");
  // The capacity hint is 4 for the slot, plus 4 and twice the length for each string, plus 8 per
  // argument. One string "abc" and one integer give 4 + 10 + 16 = 30.
  size_t estimate = 4;
  for (const auto& a : AArgs)
    if (const auto* s = std::get_if<std::string_view>(&a)) estimate += 4 + 2 * s->size();
  TKVXRemotePayloadWriter writer(estimate + 8 * AArgs.size());
  // The receiver subtracts its first slot number from this value to find the method.
  writer.Int(AMethod.Slot, 4);
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const TKVXRemoteParamInfo& p = AMethod.Params[i];
    KVX_ASSERT(p.Mode != TKVXParamMode::pmVar, "v");
    KVX_ASSERT(p.Mode != TKVXParamMode::pmOut, "o");
    if (p.Kind == TKVXWireKind::wkExtended) KVX_ASSERT(false, "x " + p.TypeName);
    if (p.Kind == TKVXWireKind::wkInterface) {
      // std::get throws std::bad_variant_access when the argument does not hold an interface
      // pointer.
      IKVXInterface* intf = std::get<IKVXInterface*>(AArgs[i]);
      // Skipping it, as the receiver's reading expects every parameter, would misalign the call.
      if (!intf)
        throw EKVXException::CreateFmt("nil interface for %s.%s p=%s", AMethod.Interface->Name,
                                       AMethod.Name, p.Name);
      FIntfParamSerializer->WriteInterfaceParam(writer, *intf, p);
    } else {
      writer.Scalar(p.Kind, AArgs[i]);
    }
  }
  return TKVXCommMsg(writer.Take());
}

TKVXInterfaceParamAutoProxySerializer::TKVXInterfaceParamAutoProxySerializer(
    TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyServerList,
    TKVXPtr<IKVXInterfaceProxyCommServerFactory> AFactory)
    : FProxyServerList(std::move(AProxyServerList)), FProxyServerFactory(std::move(AFactory)) {
  KVX_ASSERT(FProxyServerList, "psl");
  KVX_ASSERT(FProxyServerFactory, "sf");
}

// Reuses a server already listed for this object, since the list matches servers by identity
// alone. A new one is published only when none exists.
std::string TKVXInterfaceParamAutoProxySerializer::SerializeInterfaceParam(
    IKVXInterface& AIntf, const TKVXRemoteParamInfo& AParam) {
  const TKVXPtr<IKVXInterface> object(&AIntf);
  KVX_ASSERT(!AParam.IID.IsEmpty(), "iid");
  auto server = Supports<IKVXInterfaceProxyCommServer>(
      FProxyServerList->GetByProxiedInterface(object, AParam.IID, TKVXCommAddress()));
  if (!server) server = FProxyServerFactory->CreateProxyServer(object, AParam.IID, {});
  // Byte 0 holds the marker and bytes 1 to 8 hold the address, least significant byte first,
  // followed by the IID. For example, address 0x0102 gives 0x02, 0x01 and six zero bytes.
  std::string blob(CAutoProxyBlobLength, '\0');
  auto* p = reinterpret_cast<uint8_t*>(blob.data());
  p[0] = uint8_t(CAutoProxyMarker);
  const auto address = static_cast<uint64_t>(server->GetCommAddress().Value());
  for (int i = 0; i < 8; ++i) p[1 + i] = uint8_t(address >> (8 * i));
  PutGuid(p + 9, AParam.IID);
  return blob;
}

void TKVXInterfaceParamAutoProxySerializer::WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter,
                                                                IKVXInterface& AIntf,
                                                                const TKVXRemoteParamInfo& AParam) {
  AWriter.Blob(SerializeInterfaceParam(AIntf, AParam));
}

std::string TKVXInterfaceParamContentSerializer::SerializeInterfaceParam(
    IKVXInterface& AIntf, const TKVXRemoteParamInfo& AParam) {
  // Writes into a scratch writer and cuts its 4-byte length prefix. The string then holds exactly
  // the blob that WriteInterfaceParam puts into a payload.
  TKVXRemotePayloadWriter writer(0);
  WriteInterfaceParam(writer, AIntf, AParam);
  const TKVXBytes argument = writer.Take();
  return std::string(argument.begin() + 4, argument.end());  // the blob, without its length
}

void TKVXInterfaceParamContentSerializer::WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter,
                                                              IKVXInterface& AIntf,
                                                              const TKVXRemoteParamInfo&) {
  const auto serializable = Supports<IKVXSerializable>(&AIntf);
  KVX_ASSERT(serializable, "ser");
  const std::string content = serializable->Serialize();
  // For a 10-byte content, 19 bytes are reserved. The writer puts a prefix of 15, then 1 marker
  // byte, a 4-byte length of 10 and the 10 content bytes, 19 in all.
  AWriter.Reserve(9 + content.size());
  AWriter.Int(int64_t(5 + content.size()), 4);  // the blob: marker, content length, content
  AWriter.Int(CContentMarker, 1);
  AWriter.Int(int64_t(content.size()), 4);
  AWriter.Bytes(content);
}

TKVXInterfaceParamSerializer::TKVXInterfaceParamSerializer(
    TKVXPtr<IKVXInterfaceParamSerializer> AAutoProxySerializer,
    TKVXPtr<IKVXInterfaceParamSerializer> AContentSerializer)
    : FInterfaceParamAutoProxySerializer(std::move(AAutoProxySerializer)),
      FInterfaceParamContentSerializer(std::move(AContentSerializer)) {
  KVX_ASSERT(FInterfaceParamAutoProxySerializer, "aps");
  KVX_ASSERT(FInterfaceParamContentSerializer, "cs");
}

// Chosen per object on every call, so both methods pick the same serializer for the same object.
IKVXInterfaceParamSerializer& TKVXInterfaceParamSerializer::SerializerFor(IKVXInterface& AIntf) {
  return Supports<IKVXSerializable>(&AIntf) ? *FInterfaceParamContentSerializer
                                            : *FInterfaceParamAutoProxySerializer;
}

std::string TKVXInterfaceParamSerializer::SerializeInterfaceParam(
    IKVXInterface& AIntf, const TKVXRemoteParamInfo& AParam) {
  return SerializerFor(AIntf).SerializeInterfaceParam(AIntf, AParam);
}

void TKVXInterfaceParamSerializer::WriteInterfaceParam(TKVXRemotePayloadWriter& AWriter,
                                                       IKVXInterface& AIntf,
                                                       const TKVXRemoteParamInfo& AParam) {
  SerializerFor(AIntf).WriteInterfaceParam(AWriter, AIntf, AParam);
}

TKVXInterfaceMethodSerializerFactory::TKVXInterfaceMethodSerializerFactory(
    TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyServerList)
    : FProxyServerList(std::move(AProxyServerList)) {
  KVX_ASSERT(FProxyServerList, "psl");
}

// May be called again; the last factory given replaces the earlier one.
void TKVXInterfaceMethodSerializerFactory::InitProxyServerFactory(
    const TKVXPtr<IKVXInterfaceProxyCommServerFactory>& AFactory) {
  KVX_ASSERT(AFactory, "sf");
  std::lock_guard lock(FLock);
  FProxyServerFactoryRef = MakeWeakRef(AFactory);
}

TKVXPtr<IKVXInterfaceMethodSerializer>
TKVXInterfaceMethodSerializerFactory::CreateMethodSerializer() {
  // The factory is fetched under the lock and checked outside it. Each call builds a new chain
  // that shares the proxy server list and this factory.
  TKVXPtr<IKVXInterfaceProxyCommServerFactory> factory;
  {
    std::lock_guard lock(FLock);
    factory = WeakRefGetAs<IKVXInterfaceProxyCommServerFactory>(FProxyServerFactoryRef);
  }
  KVX_ASSERT(factory, "sf");
  return MakeKVX<TKVXInterfaceMethodSerializer>(MakeKVX<TKVXInterfaceParamSerializer>(
      MakeKVX<TKVXInterfaceParamAutoProxySerializer>(FProxyServerList, factory),
      MakeKVX<TKVXInterfaceParamContentSerializer>()));
}

}  // namespace kvx
