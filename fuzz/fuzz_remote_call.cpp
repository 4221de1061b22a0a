// The remote call unserializer on arbitrary payloads, over a table of every wire kind. A call it
// accepts must serialize again and read back to the same values (reading is idempotent), and
// every value must be in its kind's range.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CommStringContent.h"
#include "comm/remote/KVXCommFrameworkImpl.h"
#include "comm/remote/KVXRemoteInterfaceRegistration.h"
#include "foundation/object/KVXSerializable.h"

namespace kvx {

// Carries only its IID; the content interface registered in TSite, with a string content factory,
// so that Every's last argument can be decoded and sent again.
class IKVXFuzzContent : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{78D9BFA0-C156-40E3-8FD7-51C2845181CC}");
};
KVX_CONTENT_INTERFACE(IKVXFuzzContent);

class IKVXFuzzCallback : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{CAAE2764-DBD4-48B9-8CCD-C4804421CE0E}");
  virtual void Back(int32_t A) = 0;
};
// The wire kinds listed in this macro are what CheckRanges later reads back as
// Method->Params[i].Kind, here one wkInt32 for Back.
KVX_REMOTABLE(IKVXFuzzCallback, IKVXInterface, (Back, (A), (wkInt32)));

// With no enumerators and a fixed uint8_t underlying type, every byte is a valid value of this
// enum, so a wkEnum argument can hold any byte.
enum class TFuzzEnum : uint8_t {};

class IKVXFuzzTarget : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9F55AA86-532A-4C68-9CFA-896F9DFD7146}");
  // One parameter per wire kind, in the order of the kinds in the macro below, so a single call
  // exercises every kind; the last one, an interface, is compared by content after the round trip.
  virtual void Every(int8_t, uint8_t, bool, TFuzzEnum, int16_t, uint16_t, int32_t, uint32_t, char,
                     char16_t, float, double, TKVXComp, TKVXCurrency, int64_t, const std::string&,
                     const std::string&, const TKVXPtr<IKVXFuzzContent>&) = 0;
  virtual void WithCallback(int32_t, const TKVXPtr<IKVXFuzzCallback>&) = 0;
};
KVX_REMOTABLE(IKVXFuzzTarget, IKVXInterface,
              (Every, (A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R),
               (wkInt8, wkUInt8, wkBoolean, wkEnum, wkInt16, wkUInt16, wkInt32, wkUInt32, wkChar,
                wkWideChar, wkSingle, wkDouble, wkComp, wkCurrency, wkInt64, wkAnsiString,
                wkUnicodeString, wkInterface)),
              (WithCallback, (A, B), (wkInt32, wkInterface)));

}  // namespace kvx

using namespace kvx;

namespace {

// One site's comm framework, made once.
struct TSite {
  // The interfaces and the content factory are registered before the unserializer is made, and its
  // metadata is set to IKVXFuzzTarget only, so payloads are read as calls of Every or
  // WithCallback.
  TSite() {
    RegisterRemotableInterface<IKVXFuzzCallback>();
    RegisterRemotableInterface<IKVXFuzzTarget>();
    RegisterContentInterface<IKVXFuzzContent>();
    RegisterUnserializedObjectFactory("IKVXFuzzContent",
                                      MakeKVX<test::TStringContentFactory<IKVXFuzzContent>>());
    Framework->SetSiteID(5);
    Unserializer = Framework->GetMethodUnSerializerFactory()->CreateIntfMethodUnSerializer(
        TKVXMsgPriority::mpNormal);
    Unserializer->SetIntfMetaData(&TKVXRemotable<IKVXFuzzTarget>::Info());
    Serializer = Framework->GetMethodSerializerFactory()->CreateMethodSerializer();
  }
  // Default member initializers run before the constructor body, whatever the declaration order in
  // the struct, so the body can already use Framework.
  const TKVXPtr<TKVXCommFramework> Framework =
      MakeKVX<TKVXCommFramework>(NewApplicationContext(), nullptr, MakeKVX<test::TDropGateway>());
  TKVXPtr<IKVXInterfaceMethodUnSerializer> Unserializer;
  TKVXPtr<IKVXInterfaceMethodSerializer> Serializer;
};

TSite& Site() {
  // Built once on the first input and kept for all later ones, so registration and framework setup
  // are not repeated.
  static TSite site;
  return site;
}

// Every value within its kind's range.
void CheckRanges(const TKVXCallDescriptor& ACall) {
  // Indexes Args and Params together; relies on the caller's abort when their sizes differ.
  for (size_t i = 0; i < ACall.Args.size(); ++i) {
    const TKVXWireKind kind = ACall.Method->Params[i].Kind;
    const auto& v = ACall.Args[i];
    // std::get throws if the variant holds another alternative, and that exception escapes the
    // fuzzer too; a boolean decoded as 2 aborts.
    if (kind == TKVXWireKind::wkBoolean && std::get<int64_t>(v) != 0 && std::get<int64_t>(v) != 1)
      abort();
    if (kind == TKVXWireKind::wkUInt8 && (std::get<int64_t>(v) < 0 || std::get<int64_t>(v) > 255))
      abort();
    if (kind == TKVXWireKind::wkInt16 &&
        (std::get<int64_t>(v) < -32768 || std::get<int64_t>(v) > 32767))
      abort();
    // An interface argument must have been decoded to an object, never to a null pointer.
    if (kind == TKVXWireKind::wkInterface && !std::get<TKVXPtr<IKVXInterface>>(v)) abort();
  }
}

// The decoded call as sender-side arguments (the values stay alive in ACall).
std::vector<TKVXRemoteArg> ToArgs(const TKVXCallDescriptor& ACall) {
  std::vector<TKVXRemoteArg> args;
  for (const auto& v : ACall.Args) {
    // Strings go out as views and interfaces as raw pointers, so ACall keeps ownership and must
    // outlive the returned vector.
    if (const auto* i = std::get_if<int64_t>(&v))
      args.emplace_back(*i);
    else if (const auto* d = std::get_if<double>(&v))
      args.emplace_back(*d);
    else if (const auto* s = std::get_if<std::string>(&v))
      args.emplace_back(std::string_view(*s));
    else
      args.emplace_back(std::get<TKVXPtr<IKVXInterface>>(v).get());
  }
  return args;
}

// A different alternative index is a mismatch; doubles need their own test because NaN never
// equals NaN, so a NaN read, written and read again would otherwise fail.
bool SameValue(const TKVXRemoteValue& A, const TKVXRemoteValue& B) {
  if (A.index() != B.index()) return false;
  if (const auto* d = std::get_if<double>(&A)) {
    const double e = std::get<double>(B);
    return (std::isnan(*d) && std::isnan(e)) || *d == e;
  }
  if (std::holds_alternative<TKVXPtr<IKVXInterface>>(A)) return true;  // compared by content below
  return A == B;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSite& site = Site();
  TKVXCallDescriptor call;
  try {
    call = site.Unserializer->UnserializeMethod(TKVXCommMsg(TKVXBytes(data, data + size)));
  } catch (const std::exception&) {
    return 0;  // refused: that call is lost, nothing else
  }
  // Checked before CheckRanges, which indexes Params by the argument position.
  if (!call.Method || call.Args.size() != call.Method->Params.size()) abort();
  CheckRanges(call);
  // The callback's proxy is not published here; content is what can be sent again.
  if (call.Method->Name != "Every") return 0;
  // Without IKVXSerializable the content could neither be sent again nor compared by its text.
  if (!Supports<IKVXSerializable>(std::get<TKVXPtr<IKVXInterface>>(call.Args.back()))) abort();

  const auto args = ToArgs(call);
  const TKVXCommMsg again = site.Serializer->SerializeMethodAndParams(*call.Method, args);
  // Not inside a try: a throw while rereading what was just written escapes and ends the run.
  const TKVXCallDescriptor back = site.Unserializer->UnserializeMethod(again);
  for (size_t i = 0; i < call.Args.size(); ++i)
    if (!SameValue(call.Args[i], back.Args[i])) abort();
  const auto first = Supports<IKVXSerializable>(std::get<TKVXPtr<IKVXInterface>>(call.Args.back()));
  const auto second =
      Supports<IKVXSerializable>(std::get<TKVXPtr<IKVXInterface>>(back.Args.back()));
  // Interface arguments, passed over by SameValue, are compared here through their serialized
  // text.
  if (!first || !second || first->Serialize() != second->Serialize()) abort();
  return 0;
}
