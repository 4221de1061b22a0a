/*
 * Builds the current user's proxy configuration from environment variables read through an
 * injectable reader, so callers can supply their own values. Each proxy variable is looked up in
 * lower and then upper case and reduced to one "host:port" entry. The entries are combined into a
 * per-protocol list, and no_proxy becomes the bypass masks.
 */
#include "comm/proxy/KVXProxyEnvironment.h"

#include <cstdlib>

#include "comm/proxy/KVXProxyListText.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

namespace {

std::optional<std::string> Variable(const TKVXEnvironmentReader& AEnvironment,
                                    const std::string& ALowerName) {
  std::string upper = ALowerName;
  // The variable name is upper-cased for ASCII letters only. A set but empty variable counts as
  // unset, so an empty http_proxy falls through to HTTP_PROXY.
  for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const std::string& name : {ALowerName, upper})
    if (auto value = AEnvironment(name.c_str()); value && !value->empty()) return value;
  return std::nullopt;
}

// The "host:port" of a proxy variable, or empty when it is not set or not usable.
std::string ProxyVariable(const TKVXEnvironmentReader& AEnvironment, const char* AName) {
  const std::optional<std::string> value = Variable(AEnvironment, AName);
  if (!value) return {};
  std::string entry;
  switch (ProxyEntryFromUrl(*value, entry)) {
    case TKVXProxyEntryKind::pekProxy:
      return entry;
    case TKVXProxyEntryKind::pekDirect:
      return {};
    case TKVXProxyEntryKind::pekUnsupported:
      UtilsLogWarning(nullptr, "Proxy variable %s skipped: scheme %s is not supported", AName,
                      entry.empty() ? std::string("?") : entry);
      return {};
    case TKVXProxyEntryKind::pekInvalid:
      break;
  }
  // The value may hold a password: only its length is told.
  UtilsLogWarning(nullptr, "Proxy variable %s skipped: not a proxy address (len=%d)", AName,
                  int(value->size()));
  return {};
}

}  // namespace

TKVXEnvironmentReader ProcessEnvironment() {
  return [](const char* AName) -> std::optional<std::string> {
    if (const char* v = std::getenv(AName)) return std::string(v);
    return std::nullopt;
  };
}

TKVXCurrentUserProxyConfig ProxyConfigFromEnvironment(const TKVXEnvironmentReader& AEnvironment) {
  TKVXCurrentUserProxyConfig config;
  const std::string http = ProxyVariable(AEnvironment, "http_proxy");
  const std::string https = ProxyVariable(AEnvironment, "https_proxy");
  const std::string all = ProxyVariable(AEnvironment, "all_proxy");
  // E.g. only all_proxy=p:3128 gives the bare list "p:3128", while http_proxy=h:80 with
  // all_proxy=p:3128 gives "http=h:80;ws=h:80;https=p:3128;wss=p:3128".
  if (http.empty() && https.empty()) {
    config.ProxyList = all;
  } else {
    const std::string forHttp = http.empty() ? all : http;
    const std::string forHttps = https.empty() ? all : https;
    for (const auto& [protocol, entry] :
         {std::pair{"http", forHttp}, {"ws", forHttp}, {"https", forHttps}, {"wss", forHttps}})
      if (!entry.empty())
        config.ProxyList +=
            (config.ProxyList.empty() ? "" : ";") + std::string(protocol) + "=" + entry;
  }
  // Auto-detection is chosen only when no variable produced an entry; no_proxy is applied either
  // way.
  config.AutoDetect = config.ProxyList.empty();
  if (auto noProxy = Variable(AEnvironment, "no_proxy"))
    config.ProxyBypass = NoProxyToBypassList(*noProxy);
  return config;
}

}  // namespace kvx
