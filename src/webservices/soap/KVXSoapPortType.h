#pragma once
// The remote invocation object behind every port type: it writes the request envelope
// (operation in the service namespace, arguments "arg0", "arg1"...), puts the signed-in user's
// password in place of its placeholder at the last moment, posts it through the proxy manager
// (SOAPAction "") and reads the reply: "return", a fault (ERemotableException) or another status
// (ESOAPHTTPException; 0 when no status line came). Bodies are never logged; request and reply
// bytes are zeroed after use. One call at a time, on the thread that makes it.

#include <memory>
#include <string>
#include <vector>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/soap/KVXSoapTypes.h"

namespace kvx {

// The HTTP transport of a port type, set before each call.
struct TKVXSoapTransportSettings {
  std::string URL;
  std::string ProxyHost;  // empty: direct
  int ProxyPort = 0;
  std::string ProxyUsername;
  TKVXSecureString ProxyPassword;
  std::string ProxyBypass;  // hosts reached directly: masks separated by ';' or ','
  int ConnectTimeout = 10000;
  int SendTimeout = 10000;
  int ReceiveTimeout = 10000;
};

class IKVXSoapInvoker : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F20C8B57-3A16-4E9D-8C41-7B6D0E2A9F13}");
  virtual TKVXSoapTransportSettings& Transport() = 0;
  // A header element (its XML) sent with the next request only.
  virtual void SendHeader(std::string AHeaderXml) = 0;
};

struct TKVXSoapReply;
struct TKVXSoapReplyDeleter {
  void operator()(TKVXSoapReply* AReply) const noexcept;
};
using TKVXSoapReplyPtr = std::unique_ptr<TKVXSoapReply, TKVXSoapReplyDeleter>;

class TKVXSoapPortType : public TKVXInterfacedObject, public virtual IKVXSoapInvoker {
 public:
  explicit TKVXSoapPortType(std::string AURL);
  ~TKVXSoapPortType() override;
  TKVXSoapTransportSettings& Transport() override { return FTransport; }
  void SendHeader(std::string AHeaderXml) override;

  // An operation; one whose result is an array names the wrapper's items (the "return"
  // element holds them, as ArrayOfMeetingListingInfos holds "MeetingListingInfos").
  struct TSoapOperation {
    const char* Name;
    const char* ItemName = nullptr;
  };

  // The whole request envelope of AOperation with AArgumentsXml as its content (tests).
  std::string BuildEnvelope(const char* AOperation, std::string_view AArgumentsXml);

 protected:
  template <class R, class... A>
  R Invoke(const TSoapOperation& AOperation, const A&... AArgs) {
    TKVXSoapWriter w;
    int index = 0;
    (WriteArgument(w, index++, AArgs), ...);
    TKVXSoapReplyPtr reply = Call(AOperation.Name, w.Out());
    const TKVXSoapNode response = ResponseNode(*reply);
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (soap_detail::TIsVector<R>::value) {
      KVX_ASSERT(AOperation.ItemName, "soap item");
      return TSoapTraits<R>::Read(response, "return", AOperation.ItemName);
    } else {
      const TKVXSoapNode ret = response.Child("return");
      if (!ret) return R{};
      return TSoapTraits<R>::Read(ret);
    }
  }

 private:
  template <class A>
  static void WriteArgument(TKVXSoapWriter& W, int AIndex, const A& AValue) {
    const std::string name = "arg" + std::to_string(AIndex);
    if constexpr (std::is_base_of_v<TRemotable, A>)
      WriteSoapRecord(AValue, name, TSoapNs::None, W);
    else
      TSoapTraits<A>::Write(W, name, TSoapNs::None, AValue,
                            TSoapFlag::sfRequired | TSoapFlag::sfNil);
  }
  // Posts the request (the writer's text is wiped) and returns the parsed reply.
  TKVXSoapReplyPtr Call(const char* AOperation, std::string& AArgumentsXml);
  static TKVXSoapNode ResponseNode(const TKVXSoapReply& AReply);
  std::string Post(const std::string& ABody);

  TKVXSoapTransportSettings FTransport;
  std::string FNextHeader;
};

// Reads a reply envelope: the response element of the body, or raises ERemotableException for a
// fault; EKVXSoapReplyError when it is no SOAP envelope. AReply keeps the document.
TKVXSoapReplyPtr ReadSoapReply(std::string_view AXml);
TKVXSoapNode SoapReplyResponse(const TKVXSoapReply& AReply);

}  // namespace kvx
