#include "comm/proxy/KVXProxyManagerREST.h"

#include <fmt/format.h>

#include "comm/network/KVXClientSecureLayer.h"
#include "comm/proxy/KVXIdExceptions.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {
namespace {

std::string RESTOriginOf(const std::string& AURL) {
  const TIdURI uri(AURL);
  std::string origin = uri.Protocol + "://" + uri.Host + ":";
  origin += !uri.Port.empty() ? uri.Port : uri.Protocol == "https" ? "443" : "80";
  for (char& c : origin)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return origin;
}

}  // namespace

TKVXProxyManagerREST::TKVXProxyManagerREST() {
  NoProtocolErrorException = true;
  WantProtocolErrorContent = true;
  SetIOHandler(std::make_unique<TKVXClientSecureLayerCompat>());
  Request().Accept = AcceptText;
}

void TKVXProxyManagerREST::DoRequest(const std::string& AMethod, const std::string& AURL,
                                     const std::string* ABody, std::string* AContent) {
  const size_t start = AContent ? AContent->size() : 0;
  TKVXProxyManager::DoRequest(AMethod, AURL, ABody, AContent);
  // TODO(bounded bodies): checked once read, until the HTTP connection bounds a body while it
  // reads it; then this check goes and the bound is passed to the connection.
  if (AContent && AContent->size() - start > MaxContentBytes) {
    const size_t size = AContent->size() - start;
    AContent->resize(start);
    AContent->shrink_to_fit();
    throw EIdException(fmt::format("Response content of {} bytes is above the limit of {}", size,
                                   MaxContentBytes));
  }
}

TKVXHttpWhatsNext TKVXProxyManagerREST::ResponseStep(TKVXHttpWhatsNext ANext, std::string* AContent,
                                                     size_t AContentStart) {
  // TODO(redirect rule): the HTTP client's own rule for credentials on redirects replaces this.
  if (ANext == TKVXHttpWhatsNext::wnGoToURL) {
    const std::string target = ResolveLocation(Request().URL, Response().Location());
    if (RESTOriginOf(target) != RESTOriginOf(Request().URL)) {
      const int code = Response().ResponseCode;
      const std::string& method = Request().Method;
      const bool bodyResent = (method == "POST" || method == "PUT" || method == "PATCH") &&
                              !(code == 303 || ((code == 301 || code == 302) && method == "POST"));
      if (bodyResent)
        throw EIdException(
            fmt::format("Refused to send a {} body on to another origin ({})", method, code));
      Request().CustomHeaders.Remove("Authorization");
    }
  }
  return TKVXProxyManager::ResponseStep(ANext, AContent, AContentStart);
}

}  // namespace kvx
