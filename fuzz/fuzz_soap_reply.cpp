// Feeds arbitrary bytes to the SOAP reply reader as a reply envelope and reads its "return"
// elements as the services' records (tokens, contacts, conversations, messages and their
// Base64 texts, meetings, dates) and as the version service's text.
// Oracle: a record that was read writes out and reads back to the same text, and every failure
// is one of the reader's own exceptions, never a crash or another kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/contactserver/KVXContactServerBinding.h"
#include "webservices/services/meeting/KVXMeetingServiceBinding.h"
#include "webservices/services/message/KVXMessageServiceBinding.h"
#include "webservices/services/token/KVXTokenServiceBinding.h"
#include "webservices/services/version/KVXVersionInfosImpl.h"
#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"

namespace {

using namespace kvx;

class TDated : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override {
    static const TSoapRecordDesc d{
        "Dated",
        TSoapNs::Data,
        {SoapField<&TDated::when>("when"), SoapField<&TDated::kind>("deviceType")}};
    return d;
  }
  TSoapValue<TKVXSoapDateTime> when;
  TSoapValue<DeviceType> kind;
};

std::string Written(const TRemotable& ARecord) {
  TKVXSoapWriter w;
  WriteSoapRecord(ARecord, "return", TSoapNs::None, w);
  return w.Out();
}

template <class R>
void RoundTrip(const TKVXSoapNode& ANode) {
  R first;
  ReadSoapRecord(first, ANode);
  const std::string once = Written(first);
  const std::string envelope = "<Envelope><Body><r>" + once + "</r></Body></Envelope>";
  auto reply = ReadSoapReply(envelope);
  R second;
  ReadSoapRecord(second, SoapReplyResponse(*reply).Child("return"));
  if (Written(second) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    auto reply = ReadSoapReply(input);
    const TKVXSoapNode response = SoapReplyResponse(*reply);
    for (const TKVXSoapNode& ret : response.Children("return")) {
      try {
        RoundTrip<soap::TUserToken>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<TDated>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<ContactInfos>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<MeetingFullInfos>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<MeetingsHistoryInfos>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<PinCodeAuthInfos>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<ConversationFullInfo>(ret);
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        RoundTrip<MessageInfos>(ret);
        MessageInfos m;
        ReadSoapRecord(m, ret);
        // A text that decodes encodes back to the same bytes.
        const std::string text = DecodeMessageText(m.message_.Get());
        if (DecodeMessageText(EncodeMessageText(text)) != text) std::abort();
      } catch (const EKVXSoapReplyError&) {
      }
      try {
        ParseVersionAnswer(ret.Text(), "vmms.example");
      } catch (const EKVXSoapReplyError&) {
      }
    }
  } catch (const EKVXSoapReplyError&) {
  } catch (const ERemotableException&) {
  }
  return 0;
}
