#pragma once
// The decision for one URL from a settings object, and the current user's desktop settings, over
// a reader of the desktop's facilities. Any thread: the reader is shared and thread-safe.

#include <string>

#include "comm/proxy/KVXIEProxySetting.h"
#include "comm/proxy/KVXSystemProxyReader.h"

namespace kvx {

class TKVXIEProxySetting : public TKVXInterfacedObject, public IKVXIEProxySetting {
 public:
  // Without a reader the platform's own is made ("wh").
  explicit TKVXIEProxySetting(TKVXPtr<IKVXSystemProxyReader> AReader = nullptr);

  void GetHTTPProxySettings(const TKVXPtr<IKVXProxySettings>& AProxySettings,
                            const std::string& AURL, std::string& AProxyServer,
                            int& AProxyPort) override;
  void GetHTTPProxySettingsFromIE(const std::string& AURL, std::string& AProxyServer,
                                  int& AProxyPort) override;
  TKVXPtr<IKVXProxySettings> GetProxyConfigFromIE(const std::string& AURL) override;

  // The common worker: auto-detection and the script of the settings first, then their manual
  // proxy unless AURL's host is bypassed. A local script file is served on 127.0.0.1 meanwhile.
  void GetWinHTTPProxyInfos(const TKVXPtr<IKVXProxySettings>& AProxySettings,
                            const std::string& AURL, std::string& AProxyServer, int& AProxyPort);

  // The entry of AProtocol in a list of "host:port" or "protocol=host:port" entries.
  static void ParseProxyList(const std::string& AList, const std::string& AProtocol,
                             std::string& AHost, int& APort);
  // localhost and 127.0.0.1 always; else the first mask of the ';'-list matching the host.
  static bool IsBypassed(const std::string& AURL, const std::string& AByPassList);

 protected:
  ~TKVXIEProxySetting() override = default;

 private:
  bool WinHttpAutoDetectProxy(const std::string& AURL, const TKVXAutoProxyOptions& AOptions,
                              std::string& AProxyList);

  TKVXPtr<IKVXSystemProxyReader> FWinHttp;
};

}  // namespace kvx
