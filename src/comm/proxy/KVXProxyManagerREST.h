#pragma once
// The HTTP client of one REST API call: the proxy manager with error statuses taken as answers
// (their body is the content, a 401 included: no server credentials are asked for; 407 is still
// answered), the TLS layer with the compatible signature algorithms, and the browser-like
// Accept of the REST clients. Made per call and used by the thread of that call.

#include <cstddef>
#include <string>

#include "comm/proxy/KVXProxyManager.h"

namespace kvx {

class TKVXProxyManagerREST : public TKVXProxyManager {
 public:
  static constexpr const char* AcceptText =
      "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  // Larger content ends the request as a transport failure.
  static constexpr size_t MaxContentBytes = size_t(32) << 20;

  TKVXProxyManagerREST();

 protected:
  void DoRequest(const std::string& AMethod, const std::string& AURL, const std::string* ABody,
                 std::string* AContent) override;
  // A 401 is the call's answer.
  TKVXAuthClass SelectAuthorization(const TKVXAuthClass&,
                                    const std::vector<std::string>&) override {
    return {};
  }
  // A redirect to another origin takes no custom Authorization with it, and never the body.
  TKVXHttpWhatsNext ResponseStep(TKVXHttpWhatsNext ANext, std::string* AContent,
                                 size_t AContentStart) override;
};

}  // namespace kvx
