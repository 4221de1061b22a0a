#pragma once
// One HTTPS request to one point of presence, on a thread of its own; a pinger pings once in its
// life. State and time are read from any thread; PingPop and SetProxySettings on the main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "config/legacy/KVXProxySettings.h"
#include "meeting/pops/KVXHTTPDownloader.h"

namespace kvx {

// psError is never set: a failed ping stays psRunning.
enum class TKVXPingState { psNotStarted, psFinished, psRunning, psError };

class IKVXPopPinger : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9C3E5A71-2B84-4D06-9F1E-7A5C0B3D8E24}");
  virtual void PingPop() = 0;
  virtual std::string GetPopFQDN() = 0;
  virtual TKVXPingState GetPingState() = 0;
  virtual int32_t GetPingTimeMs() = 0;  // -1 while no time was measured
  virtual TKVXPtr<IKVXProxySettings> GetProxySettings() = 0;
  virtual void SetProxySettings(const TKVXPtr<IKVXProxySettings>& AValue) = 0;
  // Any thread but the ping's own: a running ping ends at once; returns once its thread ended.
  virtual void AbortPing() = 0;
};

// A new downloader per ping (tests give scripted ones).
using TKVXHTTPDownloaderFactory = std::function<TKVXPtr<IKVXHTTPDownloader>()>;
// Downloaders over a new proxy manager each.
TKVXHTTPDownloaderFactory DefaultHTTPDownloaderFactory();

// ADownloaderFactory empty: the default.
TKVXPtr<IKVXPopPinger> NewPopPinger(const std::string& AURL,
                                    const TKVXHTTPDownloaderFactory& ADownloaderFactory = {});

}  // namespace kvx
