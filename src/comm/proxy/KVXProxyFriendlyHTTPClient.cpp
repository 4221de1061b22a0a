/*
 * Overrides of the proxy manager's HTTP client and its helpers: Connected records each answer for
 * LastConnected, and ResponseStep adjusts state per response and returns the base's decision
 * unchanged.
 */
#include "comm/proxy/KVXProxyFriendlyHTTPClient.h"

#include "comm/http/KVXIdExceptions.h"

namespace kvx {

bool TKVXProxyFriendlyHTTPClient::Connected() {
  FLastConnected = TKVXHttpClient::Connected();
  return FLastConnected;
}

TKVXHttpWhatsNext TKVXProxyFriendlyHTTPClient::ResponseStep(TKVXHttpWhatsNext ANext,
                                                            std::string* AContent,
                                                            size_t AContentStart) {
  switch (ANext) {
    case TKVXHttpWhatsNext::wnDontKnow:
      throw EIdException("Undefined situation");
    case TKVXHttpWhatsNext::wnAuthRequest:
      // Lowered for each authentication round, so 401 and 407 retries are not counted as
      // redirects.
      --FRedirectCount;
      break;
    case TKVXHttpWhatsNext::wnGoToURL:
      // E.g. 120 bytes of content with a start of 100 are cut back to 100.
      if (AContent && AContent->size() > AContentStart) AContent->resize(AContentStart);
      DropRequestAuthentication(Request());
      break;
    default:
      break;
  }
  return ANext;
}

void ClearResponse(TKVXHttpResponse& AResponse) { AResponse.Clear(); }

bool IsAuthResponse(const TKVXHttpResponse& AResponse) {
  return AResponse.ResponseCode == 401 || AResponse.ResponseCode == 407;
}

bool IsRedirectResponse(const TKVXHttpResponse& AResponse) {
  const int code = AResponse.ResponseCode;
  // A Location header alone also counts, so a 201 with Location gives true, while a bare 304 gives
  // false.
  return (code / 100 == 3 && code != 304) || !AResponse.Location().empty();
}

void DropRequestAuthentication(TKVXHttpRequest& ARequest) {
  ARequest.Authentication = nullptr;
  ARequest.BasicByDefault = false;
}

}  // namespace kvx
