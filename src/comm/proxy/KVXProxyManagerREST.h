#pragma once
// The HTTP client of one REST API call: the proxy manager with error statuses taken as answers
// (their body is the content, a 401 included: no server credentials are asked for; 407 is still
// answered), the TLS layer with the compatible signature algorithms, the browser-like Accept of
// the REST clients, and content bounded at 32 MiB once decoded. Redirects follow the HTTP
// client's rule (credentials and bodies never to another origin). Made per call and used by the
// thread of that call.

#include <cstdint>
#include <string>
#include <vector>

#include "comm/proxy/KVXProxyManager.h"

namespace kvx {

class TKVXProxyManagerREST : public TKVXProxyManager {
 public:
  static constexpr const char* AcceptText =
      "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  // Larger content ends the request as a transport failure (EIdHTTPBodyTooLarge).
  static constexpr uint64_t MaxContentBytes = uint64_t(32) << 20;

  TKVXProxyManagerREST();

 protected:
  // A 401 is the call's answer.
  TKVXAuthClass SelectAuthorization(const TKVXAuthClass&,
                                    const std::vector<std::string>&) override {
    return {};
  }
};

}  // namespace kvx
