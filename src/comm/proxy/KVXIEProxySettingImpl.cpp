/*
 * Decides the HTTP proxy for a URL from a settings object through a system proxy reader
 * (FWinHttp), and turns the current user's system configuration into such an object.
 * GetWinHTTPProxyInfos runs the reader's lookup when auto-detection or a script is set, serving a
 * local script file over a temporary local HTTP server so the reader gets an http URL. When no
 * lookup runs or it fails, the manual proxy applies unless the host is bypassed. ParseProxyList
 * picks the entry for the URL's protocol from a semicolon-separated list.
 */
#include "comm/proxy/KVXIEProxySettingImpl.h"

#include <algorithm>

#include <fmt/format.h>

#include "comm/http/KVXHttpFileServer.h"
#include "comm/proxy/KVXProxyListText.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXStrUtils.h"
#include "foundation/text/KVXUriUtils.h"
#include "foundation/text/KVXUrl.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {

namespace {

// Used only in the warning that is logged when the reader is not available.
constexpr char CReaderLibrary[] = "libproxy.so.1";

std::string Trim(const std::string& s) {
  // "  a b \r\n" gives "a b"; a string of nothing but whitespace gives an empty string.
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The local file of a script setting that is no http(s) URL; empty when it names no absolute
// path of this machine.
std::string LocalScriptPath(const std::string& AUrl) {
  std::string path = Trim(AUrl);
  if (StartsTextAscii(path, "file://localhost/"))
    path = PercentDecode(path.substr(16));
  else if (StartsTextAscii(path, "file://"))
    path = PercentDecode(path.substr(7));  // "file:///etc/x.pac" keeps its leading '/'
  return (!path.empty() && path.front() == '/') ? path : std::string();
}

std::string PercentEncodedName(const std::string& AName) {
  std::string out;
  // Letters, digits and "-._~" stay as they are; every other byte becomes %XX in upper-case hex,
  // so "my pac.js" becomes "my%20pac.js".
  for (const unsigned char c : AName) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~')
      out += char(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Stops the local script server when the lookup ends, however it ends.
class TServerStop {
 public:
  // Holds a reference to the pointer, not a copy, so a server assigned after construction is
  // stopped too; declared after fileServer, it is destroyed first, while the server is still held.
  explicit TServerStop(TKVXPtr<IKVXHttpFileServer>& AServer) : FServer(AServer) {}
  ~TServerStop() {
    if (FServer) FServer->Stop();
  }

 private:
  TKVXPtr<IKVXHttpFileServer>& FServer;
};

bool IsWarningCode(uint32_t ACode) {
  static constexpr uint32_t codes[] = {CAutoProxyInternalError,      CAutoProxyUnrecognizedScheme,
                                       CAutoProxyOperationCancelled, CAutoProxyBadScript,
                                       CAutoProxyDownloadFailed,     CAutoProxyServiceError};
  // These codes are logged as warnings, and any other failure except detection-failed is logged as
  // an error.
  return std::find(std::begin(codes), std::end(codes), ACode) != std::end(codes);
}

}  // namespace

TKVXIEProxySetting::TKVXIEProxySetting(TKVXPtr<IKVXSystemProxyReader> AReader)
    : FWinHttp(AReader ? std::move(AReader) : NewSystemProxyReader()) {
  KVX_ASSERT(FWinHttp, "wh");
}

void TKVXIEProxySetting::GetHTTPProxySettings(const TKVXPtr<IKVXProxySettings>& AProxySettings,
                                              const std::string& AURL, std::string& AProxyServer,
                                              int& AProxyPort) {
  KVX_ASSERT(!AURL.empty(), "u");
  GetWinHTTPProxyInfos(AProxySettings, AURL, AProxyServer, AProxyPort);
}

void TKVXIEProxySetting::GetHTTPProxySettingsFromIE(const std::string& AURL,
                                                    std::string& AProxyServer, int& AProxyPort) {
  GetWinHTTPProxyInfos(GetProxyConfigFromIE(AURL), AURL, AProxyServer, AProxyPort);
}

TKVXPtr<IKVXProxySettings> TKVXIEProxySetting::GetProxyConfigFromIE(const std::string& AURL) {
  GlobalUtilsLog()->EnterMethod(this, "GetProxyConfigFromIE");
  TKVXPtr<IKVXProxySettings> result = NewProxySettings();
  // With no reader, the settings come back as NewProxySettings made them, apart from this warning.
  if (!FWinHttp->Available()) {
    UtilsLogWarning(this, "Failed to load %s, err=%d", CReaderLibrary, FWinHttp->GetLastError());
  } else {
    TKVXCurrentUserProxyConfig config;
    if (const uint32_t error = FWinHttp->GetProxyConfigForCurrentUser(config); error == 0) {
      result->SetAutoDetect(config.AutoDetect);
      if (!config.AutoConfigUrl.empty()) {
        result->SetUseAutoConfigUrl(true);
        result->SetAutoConfigUrl(config.AutoConfigUrl);
      }
    } else {
      UtilsLogError(this, "%s failed err=%d", "GetProxyConfigForCurrentUser", error);
      // On failure the partial config is discarded and auto-detection is switched on, so a later
      // lookup still tries to find a proxy.
      config = TKVXCurrentUserProxyConfig();
      result->SetAutoDetect(true);
    }
    if (!config.ProxyList.empty()) {
      std::string host;
      int port = 0;
      // Of the list, only the entry that serves the URL's protocol is kept as host and port (see
      // ParseProxyList).
      ParseProxyList(config.ProxyList, TIdURI(AURL).Protocol, host, port);
      result->SetProxy(host);
      result->SetPort(port);
    }
    if (!config.ProxyBypass.empty()) result->SetProxyByPass(config.ProxyBypass);
    // Active reflects whether the settings are usable.
    result->SetActive(result->Usable());
  }
  UtilsLogInfo(this, "GetProxyConfigFromIE: %s", result->ToString());
  GlobalUtilsLog()->ExitMethod(this, "GetProxyConfigFromIE");
  return result;
}

void TKVXIEProxySetting::GetWinHTTPProxyInfos(const TKVXPtr<IKVXProxySettings>& AProxySettings,
                                              const std::string& AURL, std::string& AProxyServer,
                                              int& AProxyPort) {
  KVX_ASSERT(AProxySettings, "c");
  // Empty and 0 mean direct; this is also the result when nothing below sets a proxy.
  AProxyServer.clear();
  AProxyPort = 0;
  TKVXAutoProxyOptions options;
  bool run = false;
  if (AProxySettings->GetAutoDetect()) {
    options.AutoDetect = true;
    run = true;
  }
  TKVXPtr<IKVXHttpFileServer> fileServer;
  TServerStop stop(fileServer);
  const std::string scriptUrl = AProxySettings->GetAutoConfigUrl();
  if (AProxySettings->GetUseAutoConfigUrl() && !scriptUrl.empty()) {
    run = true;
    // http and https script URLs go to the reader unchanged; anything else is treated as a local
    // file.
    if (StartsTextAscii(scriptUrl, "http://") || StartsTextAscii(scriptUrl, "https://")) {
      options.AutoConfigUrl = scriptUrl;
    } else if (const std::string path = LocalScriptPath(scriptUrl); !path.empty()) {
      fileServer = NewHttpFileServer(path);
      fileServer->Start();
      options.AutoConfigUrl = fmt::format("http://{}:{}/{}", fileServer->IP(), fileServer->Port(),
                                          PercentEncodedName(path.substr(path.rfind('/') + 1)));
    } else {
      UtilsLogWarning(this, "Proxy auto-config script is no absolute local path (%s)",
                      DescribeForLog(scriptUrl));
      options.AutoConfigUrl = "http://127.0.0.1:0/";  // fails, so the fallback below applies
    }
  }
  std::string list;
  // When no lookup is set up, or the lookup fails, the manual proxy applies unless the bypass list
  // matches.
  if (run && WinHttpAutoDetectProxy(AURL, options, list)) {
    ParseProxyList(list, TIdURI(AURL).Protocol, AProxyServer, AProxyPort);
  } else if (!IsBypassed(AURL, AProxySettings->GetProxyByPass())) {
    AProxyServer = AProxySettings->GetProxy();
    AProxyPort = AProxySettings->GetPort();
  }
}

bool TKVXIEProxySetting::WinHttpAutoDetectProxy(const std::string& AURL,
                                                const TKVXAutoProxyOptions& AOptions,
                                                std::string& AProxyList) {
  GlobalUtilsLog()->EnterMethod(this, "WinHttpAutoDetectProxy");
  AProxyList.clear();
  bool ok = false;
  if (!FWinHttp->Available()) {
    UtilsLogWarning(this, "WinHTTPAvailable failed");
  } else {
    UtilsLogDebug(this, "Call slow WinHttpGetProxyForUrl");
    const uint32_t error = FWinHttp->GetProxyForUrl(AURL, AOptions, AProxyList);
    ok = error == 0;
    if (!ok) {
      // A failed lookup never leaves a partial list behind.
      AProxyList.clear();
      if (error == CAutoProxyDetectionFailed) {
        // nothing found: the normal answer of a network without auto-configuration
      } else if (IsWarningCode(error)) {
        UtilsLogWarning(this, "Auto proxy failed err=%d url=%s", error, UrlForLog(AURL));
      } else {
        UtilsLogError(this, "Auto proxy failed err=%d url=%s", error, UrlForLog(AURL));
      }
    }
    UtilsLogDebug(this, "Call slow WinHttpGetProxyForUrl finished");
  }
  GlobalUtilsLog()->ExitMethod(this, "WinHttpAutoDetectProxy");
  return ok;
}

void TKVXIEProxySetting::ParseProxyList(const std::string& AList, const std::string& AProtocol,
                                        std::string& AHost, int& APort) {
  AHost.clear();
  APort = 0;
  // An empty list means direct: an empty host and port 0.
  if (AList.empty()) return;
  std::string first;
  for (const std::string& raw : SplitNonEmpty(AList, ";")) {
    const std::string entry = Trim(raw);
    if (entry.empty()) continue;
    if (first.empty()) first = entry;
    const size_t eq = entry.find('=');
    // "http=p1:8080;https=p2:3128" with protocol "https" gives p2 and 3128; "p:8080;q:80" gives p
    // and 8080; "p:8080;https=q:1" with "http" gives nothing, because the list contains '='.
    if (eq != std::string::npos && SameTextAscii(Trim(entry.substr(0, eq)), AProtocol)) {
      SplitHostAndPort(Trim(entry.substr(eq + 1)), AHost, APort);
      return;
    }
  }
  // Unnamed entries serve every protocol (the first one); named ones only their own.
  if (AList.find('=') == std::string::npos && !first.empty()) SplitHostAndPort(first, AHost, APort);
}

bool TKVXIEProxySetting::IsBypassed(const std::string& AURL, const std::string& AByPassList) {
  const std::string host = TIdURI(AURL).Host;
  if (SameTextAscii(host, "localhost") || host == "127.0.0.1") return true;
  if (Trim(AByPassList).empty()) return false;
  for (const std::string& raw : SplitNonEmpty(AByPassList, ";")) {
    const std::string mask = Trim(raw);
    // Each trimmed, non-empty entry of the semicolon-separated list is tried as a mask against the
    // URL's host; the first match bypasses.
    if (!mask.empty() && MatchesMask(host, mask, true)) return true;
  }
  return false;
}

}  // namespace kvx
