/*
 * Turns a received payload back into a call descriptor. The 4-byte slot selects a method from the
 * interface's table, then scalars and interface blobs are read in parameter order. Interface blobs
 * are dispatched on their first byte. An auto-proxy blob becomes a listed proxy client or a new
 * one from the client factory. A content blob becomes an object rebuilt by the generic
 * unserialized-object factory. Each interface argument is narrowed to its declared IID and added
 * to the call's interface list, and decoding failures throw EKVXRemoteCallError. SetIntfMetaData
 * must be called before UnserializeMethod.
 */
#include "comm/remote/KVXMethodUnSerializerImpl.h"

#include <fmt/format.h>

#include "comm/remote/KVXRemoteWire.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {
// This is the slot of method 0. With four methods, slots 3 to 6 are accepted, 2 fails as "idx" and
// 7 fails as "i<l".
constexpr int32_t CFirstSlot = 3;

[[noreturn]] void Fail(const std::string& AText) { throw EKVXRemoteCallError(AText); }
}  // namespace

// Logs only the first byte when it is printable ('?' otherwise, '-' for an empty blob) and the
// length, never the content. A 12-byte blob starting with 'A' gives "A len=12".
std::string BlobDigest(std::span<const uint8_t> ABlob) {
  const char marker =
      ABlob.empty() ? '-' : (ABlob[0] >= 0x20 && ABlob[0] < 0x7F ? char(ABlob[0]) : '?');
  return fmt::format("{} len={}", marker, ABlob.size());
}

TKVXInterfaceMethodUnSerializer::TKVXInterfaceMethodUnSerializer(
    TKVXPtr<IKVXInterfaceParamUnserializer> AInterfaceParamUnSerializer)
    : FInterfaceParamUnSerializer(std::move(AInterfaceParamUnSerializer)) {
  KVX_ASSERT(FInterfaceParamUnSerializer, "pu");
}

void TKVXInterfaceMethodUnSerializer::SetIntfMetaData(const TKVXRemoteInterfaceInfo* AIntfMD) {
  KVX_ASSERT(AIntfMD, "md");
  // The table is looked up again by its IID through ValidateRemotableInterface rather than taken
  // from the given pointer.
  FIntfRTTI = &ValidateRemotableInterface(AIntfMD->IID);
}

TKVXCallDescriptor TKVXInterfaceMethodUnSerializer::Read(std::span<const uint8_t> APayload) {
  TKVXRemotePayloadReader reader(APayload);
  const auto index = int32_t(reader.Int(4, true));
  const auto count = int32_t(FIntfRTTI->Methods.size());
  if (index < CFirstSlot || index >= CFirstSlot + count)
    Fail(fmt::format("Cannot get method entry {} {} ({})", FIntfRTTI->Name, index,
                     index < CFirstSlot ? "idx" : "i<l"));

  TKVXCallDescriptor call;
  call.Method = &FIntfRTTI->Methods[size_t(index - CFirstSlot)];
  call.InterfaceList = NewInterfaceList();
  const auto& params = call.Method->Params;
  // Args has one entry per parameter and is filled in declaration order, which must match the
  // order the sender wrote them in.
  call.Args.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const TKVXRemoteParamInfo& p = params[i];
    if (p.Kind != TKVXWireKind::wkInterface) {
      call.Args[i] = reader.Scalar(p.Kind);
      continue;
    }
    const auto blob = reader.Blob();
    TKVXPtr<IKVXInterface> intf =
        FInterfaceParamUnSerializer->UnSerializeInterfaceParam(p.TypeName, blob);
    // A blob may name another interface than the parameter declares: the operation must never
    // get an interface of the wrong kind, nor a nil one in its place.
    if (const auto* declared = dynamic_cast<const TKVXRemoteInterfaceInfo*>(
            GetInvokeRegistry()->GetInterfaceTypeInfo(p.IID)))
      intf = declared->Query(intf.get());
    if (!intf) Fail("na i=" + p.TypeName + " v=" + BlobDigest(blob));
    call.InterfaceList->Add(intf);
    call.Args[i] = std::move(intf);
  }
  return call;  // bytes after the last argument are ignored
}

TKVXCallDescriptor TKVXInterfaceMethodUnSerializer::UnserializeMethod(const TKVXCommMsg& ACommMsg) {
  KVX_ASSERT(FIntfRTTI, "md");
  try {
    return Read(ACommMsg.Bytes());
  } catch (const std::exception& e) {
    UtilsLogWarning(this, "TKVXInterfaceMethodUnSerializer.UnserializeMethod Exception: %s %s",
                    KVXClassName(typeid(e)), e.what());
    throw;
  }
}

TKVXInterfaceParamAutoProxyUnserializer::TKVXInterfaceParamAutoProxyUnserializer(
    TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyClientList,
    const TKVXPtr<IKVXInterfaceProxyCommClientFactory>& AProxyClientFactory,
    TKVXMsgPriority AMsgPriority)
    : FProxyClientList(std::move(AProxyClientList)),
      FProxyClientFactory(AProxyClientFactory ? MakeWeakRef(AProxyClientFactory) : nullptr),
      FMsgPriority(AMsgPriority) {
  KVX_ASSERT(FProxyClientList, "pcl");
}

TKVXPtr<IKVXInterface> TKVXInterfaceParamAutoProxyUnserializer::UnSerializeInterfaceParam(
    const std::string& AInterfaceName, std::span<const uint8_t> AValue) {
  // The blob must have exactly the auto-proxy length and marker. The address is rebuilt least
  // significant byte first, mirroring the serializer, and the IID is read from byte 9.
  if (AValue.size() != CAutoProxyBlobLength || AValue[0] != CAutoProxyMarker)
    Fail("na i=" + AInterfaceName + " v=" + BlobDigest(AValue));
  uint64_t raw = 0;
  for (int i = 0; i < 8; ++i) raw |= uint64_t(AValue[1 + size_t(i)]) << (8 * i);
  const TKVXCommAddress address = TKVXCommAddress::FromValue(int64_t(raw));
  const TKVXGuid iid = GetGuid(AValue.data() + 9);

  // A proxy client already listed for this address and IID is reused after being narrowed to the
  // IID's interface. If it does not support that interface, the call fails with "INS".
  if (const auto known = FProxyClientList->GetByProxiedInterface(nullptr, iid, address)) {
    const auto& info = ValidateRemotableInterface(iid);
    if (auto intf = info.Query(known.get())) return intf;
    Fail("INS");
  }
  const auto factory = WeakRefGetAs<IKVXInterfaceProxyCommClientFactory>(FProxyClientFactory);
  // When the factory is unset or gone, this logs a warning and returns nullptr.
  // TKVXInterfaceParamUnserializer turns that null into a failure.
  if (!factory) {
    UtilsLogWarning(this, "UnserIntf pcf %s %s", AInterfaceName, BlobDigest(AValue));
    return nullptr;
  }
  return factory->CreateProxyClient(iid, address, FMsgPriority);
}

TKVXInterfaceParamContentUnSerializer::TKVXInterfaceParamContentUnSerializer(
    TKVXPtr<IKVXGenericUnserializedObjectFactory> AGenericFactory)
    : FGenericFactory(std::move(AGenericFactory)) {
  KVX_ASSERT(FGenericFactory, "gf");
}

TKVXPtr<IKVXInterface> TKVXInterfaceParamContentUnSerializer::UnSerializeInterfaceParam(
    const std::string& AInterfaceName, std::span<const uint8_t> AValue) {
  if (AValue.empty() || AValue[0] != CContentMarker)
    Fail("na i=" + AInterfaceName + " v=" + BlobDigest(AValue));
  // Skips the marker and reads the rest as the content string.
  TKVXRemotePayloadReader reader(AValue.subspan(1));
  return FGenericFactory->CreateObject(AInterfaceName, reader.AnsiString());
}

TKVXInterfaceParamUnserializer::TKVXInterfaceParamUnserializer(
    TKVXPtr<IKVXInterfaceParamUnserializer> AAutoProxy,
    TKVXPtr<IKVXInterfaceParamUnserializer> AContent)
    : FInterfaceParamAutoProxyUnSerializer(std::move(AAutoProxy)),
      FInterfaceParamContentUnSerializer(std::move(AContent)) {
  KVX_ASSERT(FInterfaceParamAutoProxyUnSerializer, "apu");
  KVX_ASSERT(FInterfaceParamContentUnSerializer, "cu");
}

TKVXPtr<IKVXInterface> TKVXInterfaceParamUnserializer::UnSerializeInterfaceParam(
    const std::string& AInterfaceName, std::span<const uint8_t> AValue) {
  TKVXPtr<IKVXInterface> result;
  // The sub-unserializers check the marker again. An empty blob or an unknown marker fails with
  // "nsm", and a null result from either fails with the blob's digest.
  if (!AValue.empty() && AValue[0] == CAutoProxyMarker)
    result =
        FInterfaceParamAutoProxyUnSerializer->UnSerializeInterfaceParam(AInterfaceName, AValue);
  else if (!AValue.empty() && AValue[0] == CContentMarker)
    result = FInterfaceParamContentUnSerializer->UnSerializeInterfaceParam(AInterfaceName, AValue);
  else
    Fail("nsm");
  if (!result) Fail("na i=" + AInterfaceName + " v=" + BlobDigest(AValue));
  return result;
}

TKVXInterfaceMethodUnSerializerFactory::TKVXInterfaceMethodUnSerializerFactory(
    TKVXPtr<IKVXInterfaceProxyCommObjectList> AProxyClientList,
    TKVXPtr<IKVXInterfaceProxyCommClientFactory> AProxyClientFactory)
    : FProxyClientList(std::move(AProxyClientList)),
      FProxyClientFactory(std::move(AProxyClientFactory)) {
  KVX_ASSERT(FProxyClientList, "pcl");
  KVX_ASSERT(FProxyClientFactory, "pcf");
}

TKVXPtr<IKVXInterfaceMethodUnSerializer>
TKVXInterfaceMethodUnSerializerFactory::CreateIntfMethodUnSerializer(TKVXMsgPriority AMsgPriority) {
  // Builds a new chain on each call. AMsgPriority applies to every proxy client the auto-proxy
  // unserializer creates, and that unserializer holds the client factory weakly.
  return MakeKVX<TKVXInterfaceMethodUnSerializer>(MakeKVX<TKVXInterfaceParamUnserializer>(
      MakeKVX<TKVXInterfaceParamAutoProxyUnserializer>(FProxyClientList, FProxyClientFactory,
                                                       AMsgPriority),
      MakeKVX<TKVXInterfaceParamContentUnSerializer>(GetGenericUnserializedObjectFactory())));
}

}  // namespace kvx
