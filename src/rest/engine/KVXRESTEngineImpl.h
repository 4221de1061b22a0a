#pragma once
// The REST request engine: one generic routine sends one call of the REST API and hands back a
// typed response that always carries the outcome. From the exchange on nothing raises: transport,
// TLS and proxy failures, time-outs and an unknown verb come back as the response's status
// (-1 when no status line came) and message. Runs on the calling thread (a "Webservice" pool
// thread in the client), concurrently on several; each call makes its own HTTP client and
// connection. The one shared object is the connect infos' REST token store, used under its
// Lock/Unlock and never held during the exchange. Logs nothing itself.

#include <string>
#include <string_view>
#include <type_traits>

#include "config/credentials/KVXConnectInfos.h"
#include "config/legacy/KVXProxySettings.h"
#include "rest/engine/KVXJX2RequestResponse.h"

namespace kvx {

// A path value as one path segment: ASCII letters and digits and - . _ ~ ! $ & ' ( ) * + , ; = :
// @ stay, every other byte is percent-encoded ("/", "?", "#", "%" and blanks among them); "." and
// ".." are encoded whole, so a value never leaves its segment.
std::string RestEncodePathSegment(std::string_view AValue);
// A query value: every byte but ASCII letters, digits and - . _ ~ percent-encoded (%20 for a
// blank).
std::string RestEncodeQueryValue(std::string_view AValue);

class TRestEngine : public TKVXInterfacedObject, public virtual IRestEngine {
 public:
  static constexpr const char* UserAgentText = "Varnel REST Communication Client";
  static constexpr const char* AcceptEncodingText = "gzip, deflate";

  using TNewResponse = TKVXPtr<TKVXJX2Response> (*)();

  // One call: AVerb (trimmed, any case: GET, DELETE, HEAD, OPTIONS, TRACE without a body; PATCH,
  // POST, PUT with AReq written as JSON) to ASvcInfo's base URI followed by APath, whose
  // "{name}" placeholders (any case) take AReqInfo's path values; AReqInfo's query values follow
  // "?". Managed calls with AConnectInfos carry "Authorization: Bearer" and the stored session
  // token; a successful answer of a type supporting IUserToken is stored there with the time.
  // AConnectInfos, AReqInfo and AReq may be nil; a nil ASvcInfo raises EKVXException. The result
  // is never nil: the answer's members read into a T (an empty T when the text is no JSON
  // object) with Infos holding the outcome, Request = AReqInfo and the error body's detail.
  template <class T>
  static TKVXPtr<T> ExecuteRequest(const std::string& AVerb, const std::string& APath,
                                   const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                   const TKVXPtr<IKVXJX2RequestInfos>& ASvcInfo,
                                   const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo,
                                   const std::string& AContentType, const TKVXPtr<IJX2>& AReq,
                                   const TKVXPtr<IKVXProxySettingsRetriever>& AProxyRetriever) {
    static_assert(std::is_base_of_v<TKVXJX2Response, T>, "a response class");
    TKVXPtr<TKVXJX2Response> result =
        Execute(&NewResponse<T>, AVerb, APath, AConnectInfos, ASvcInfo, AReqInfo, AContentType,
                AReq, AProxyRetriever);
    return TKVXPtr<T>::Adopt(static_cast<T*>(result.Detach()));
  }

  // True when the call is to carry the bearer token: AConnectInfos given and neither infos has
  // Managed false. Puts an empty token into a store that holds none. AProxyRetriever is unused.
  static bool ValidateSessionToken(const TKVXPtr<IKVXJX2RequestInfos>& ASvcInfo,
                                   const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo,
                                   const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                   const TKVXPtr<IKVXProxySettingsRetriever>& AProxyRetriever);

  // The answer of an exchange that ended normally, without the exchange: ABody read into a new
  // response of ANew, its infos filled from AStatus, AStatusLine and ABody, Request = AReqInfo,
  // the error detail of a failed status, and the tokens stored as a call would store them.
  static TKVXPtr<TKVXJX2Response> ReadResponse(TNewResponse ANew, int AStatus,
                                               const std::string& AStatusLine, std::string ABody,
                                               const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo,
                                               const TKVXPtr<IKVXConnectInfos>& AConnectInfos);

  template <class T>
  static TKVXPtr<TKVXJX2Response> NewResponse() {
    return MakeKVX<T>();
  }

 private:
  static TKVXPtr<TKVXJX2Response> Execute(
      TNewResponse ANew, const std::string& AVerb, const std::string& APath,
      const TKVXPtr<IKVXConnectInfos>& AConnectInfos, const TKVXPtr<IKVXJX2RequestInfos>& ASvcInfo,
      const TKVXPtr<IKVXJX2RequestInfos>& AReqInfo, const std::string& AContentType,
      const TKVXPtr<IJX2>& AReq, const TKVXPtr<IKVXProxySettingsRetriever>& AProxyRetriever);
};

}  // namespace kvx
