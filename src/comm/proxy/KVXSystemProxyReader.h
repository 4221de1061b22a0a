#pragma once
// The desktop's proxy facilities as one small interface, so the decision logic above it can be
// tested with a fake: the current user's proxy configuration (the *_proxy variables) and the
// per-URL lookup (libproxy for auto-detection, our PAC evaluator for a configured script).
// Any thread; lookups block.

#include <cstdint>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

// Error codes of a failed lookup; the values are those the proxy log lines have always shown.
inline constexpr uint32_t CAutoProxyInternalError = 12004;
inline constexpr uint32_t CAutoProxyUnrecognizedScheme = 12006;
inline constexpr uint32_t CAutoProxyOperationCancelled = 12017;
inline constexpr uint32_t CAutoProxyBadScript = 12166;       // script error or time-out
inline constexpr uint32_t CAutoProxyDownloadFailed = 12167;  // script could not be fetched
inline constexpr uint32_t CAutoProxyServiceError = 12178;
inline constexpr uint32_t CAutoProxyDetectionFailed = 12180;  // nothing found: not logged

// The current user's configuration. Texts are empty when not given.
struct TKVXCurrentUserProxyConfig {
  bool AutoDetect = false;
  std::string AutoConfigUrl;
  std::string ProxyList;    // "host:port" entries, or "protocol=host:port" ones, ';'-separated
  std::string ProxyBypass;  // ';'-separated host masks ('*', '?')
};

// What one lookup may use: auto-detection, a script URL (http or https), or both (auto-detection
// first, as the desktop tools do).
struct TKVXAutoProxyOptions {
  bool AutoDetect = false;
  std::string AutoConfigUrl;
};

class IKVXSystemProxyReader : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A8206BEF-C2FA-45CF-8B2B-97C98404EB87}");
  // False when the facilities cannot be used at all; GetLastError then says why.
  virtual bool Available() = 0;
  virtual uint32_t GetLastError() = 0;
  // 0, or an error code (the configuration is then unknown).
  virtual uint32_t GetProxyConfigForCurrentUser(TKVXCurrentUserProxyConfig& AConfig) = 0;
  // 0 with AProxyList set ("host:port;..." or empty for a direct connection), or an error code.
  virtual uint32_t GetProxyForUrl(const std::string& AURL, const TKVXAutoProxyOptions& AOptions,
                                  std::string& AProxyList) = 0;
};

// This platform's reader: the proxy variables, libproxy, and the PAC evaluator for scripts.
TKVXPtr<IKVXSystemProxyReader> NewSystemProxyReader();

}  // namespace kvx
