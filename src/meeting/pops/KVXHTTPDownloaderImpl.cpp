/*
 * Performs a single GET through the owned proxy manager: PrepareGet marks the downloader used,
 * points the client at the URL's host and port and logs the route, then Get fetches the body and
 * disconnects the client afterwards, on success or error.
 */
#include "meeting/pops/KVXHTTPDownloaderImpl.h"

#include <charconv>

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {

TKVXHTTPDownloader::TKVXHTTPDownloader(TKVXPtr<TKVXProxyManager> AHTTPClient)
    : FHTTPClient(std::move(AHTTPClient)) {
  KVX_ASSERT(FHTTPClient, "c");
  FHTTPClient->ConnectTimeout = CTimeoutMs;
  FHTTPClient->ReadTimeout = CTimeoutMs;
}

TKVXHTTPDownloader::~TKVXHTTPDownloader() = default;

void TKVXHTTPDownloader::PrepareGet(const std::string& AURL) {
  // The flag is set before anything can fail, so even a GET that threw counts as the one allowed.
  KVX_ASSERT(!FGetDone, "Create a new TIdHTTP for each get");
  FGetDone = true;
  const TIdURI uri(AURL);
  FHTTPClient->SetServerHost(uri.Host);
  int port = 0;
  const char* const portEnd = uri.Port.data() + uri.Port.size();
  // A port the URL cannot carry leaves the default; the request itself then fails on the URL.
  if (std::from_chars(uri.Port.data(), portEnd, port).ptr == portEnd && port > 0 && port <= 65535)
    FHTTPClient->SetServerPort(port);
  const TKVXHttpProxyParams& proxy = FHTTPClient->ProxyParams();
  if (!proxy.ProxyServer.empty())
    UtilsLogInfo(this, "HTTPDownloader GET %s (proxy) %s:%d", URLForLog(AURL), proxy.ProxyServer,
                 proxy.ProxyPort);
  else
    UtilsLogInfo(this, "HTTPDownloader GET %s (direct mode)", URLForLog(AURL));
}

void TKVXHTTPDownloader::GetStream(const std::string& AURL, std::ostream& AStream) {
  AStream << Get(AURL);
}

std::string TKVXHTTPDownloader::Get(const std::string& AURL) {
  PrepareGet(AURL);
  struct TDisconnectAfter {
    TKVXProxyManager& Client;
    // The destructor disconnects whether Get returns or throws, and runs only after the body has
    // been moved into the return value.
    ~TDisconnectAfter() { Client.Disconnect(); }
  } disconnect{*FHTTPClient};
  return FHTTPClient->Get(AURL);
}

}  // namespace kvx
