#pragma once
// The downloader over a proxy manager it owns. Used by one thread.

#include "comm/proxy/KVXProxyManager.h"
#include "meeting/pops/KVXHTTPDownloader.h"

namespace kvx {

class TKVXHTTPDownloader : public TKVXInterfacedObject, public virtual IKVXHTTPDownloader {
 public:
  static constexpr int CTimeoutMs = 30000;

  // Connect and read time-outs become 30000 ms.
  explicit TKVXHTTPDownloader(TKVXPtr<TKVXProxyManager> AHTTPClient);
  ~TKVXHTTPDownloader() override;

  // Errors (connection, time-out, TLS, error status) reach the caller once the client is
  // disconnected. A second GET is an assertion.
  void GetStream(const std::string& AURL, std::ostream& AStream) override;
  std::string Get(const std::string& AURL) override;
  TKVXHttpProxyParams& ProxyConfig() override { return FHTTPClient->ProxyParams(); }

  int64_t GetDLTime() override { return FHTTPClient->GetCalculatedTime(); }
  void Abort() override { FHTTPClient->AbortConnection(); }
  TKVXProxyManager& HTTPClient() { return *FHTTPClient; }

 private:
  void PrepareGet(const std::string& AURL);

  const TKVXPtr<TKVXProxyManager> FHTTPClient;
  bool FGetDone = false;
};

}  // namespace kvx
