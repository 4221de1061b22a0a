#pragma once
// The HTTP client as the proxy manager needs it: the real target of a tunnel, the last answer of
// the connection check, and a response step that keeps redirects clean: a redirect's body never
// reaches the caller's content and its credentials are not sent to the new location.
// Used by one thread at a time.

#include "comm/http/KVXHttpClient.h"

namespace kvx {

class TKVXProxyFriendlyHTTPClient : public TKVXHttpClient {
 public:
  const std::string& GetServerHost() const { return FServerHost; }
  void SetServerHost(const std::string& AValue) { FServerHost = AValue; }
  int GetServerPort() const { return FServerPort; }
  void SetServerPort(int AValue) { FServerPort = AValue; }
  // The result of the last Connected query.
  bool LastConnected() const { return FLastConnected; }
  bool Connected() override;

 protected:
  // wnDontKnow raises "Undefined situation"; wnAuthRequest is no redirect; wnGoToURL truncates
  // the content to where it started and drops the request's authentication.
  TKVXHttpWhatsNext ResponseStep(TKVXHttpWhatsNext ANext, std::string* AContent,
                                 size_t AContentStart) override;

 private:
  std::string FServerHost;
  int FServerPort = 0;
  bool FLastConnected = false;
};

// Response and request helpers of the proxy manager's unit.
void ClearResponse(TKVXHttpResponse& AResponse);
bool IsAuthResponse(const TKVXHttpResponse& AResponse);      // 401 or 407
bool IsRedirectResponse(const TKVXHttpResponse& AResponse);  // 3xx but 304, or a Location
void DropRequestAuthentication(TKVXHttpRequest& ARequest);

}  // namespace kvx
