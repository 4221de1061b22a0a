#pragma once
// One HTTP GET per downloader, with fixed time-outs and the download time measured by its client.
// A downloader belongs to the thread that uses it.

#include <ostream>
#include <string>

#include "comm/http/KVXHttpClient.h"

namespace kvx {

class IKVXHTTPDownloader : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6B1E0D3A-8C52-4F97-A4E3-1D7C9B2F5A60}");
  virtual void GetStream(const std::string& AURL, std::ostream& AStream) = 0;
  virtual std::string Get(const std::string& AURL) = 0;
  // Set the proxy server, port, user name and password here before the GET.
  virtual TKVXHttpProxyParams& ProxyConfig() = 0;
  // Milliseconds from the request under way on its connection until the response was read.
  virtual int64_t GetDLTime() = 0;
  // Any thread: the GET under way (its connect included) and any later one fail at once.
  virtual void Abort() = 0;
};

}  // namespace kvx
