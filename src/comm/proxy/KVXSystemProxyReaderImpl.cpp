/*
 * Answers IKVXSystemProxyReader from parts injected at construction. The user's configuration
 * comes from the environment reader. GetProxyForUrl clears the output, runs AutoDetect when asked,
 * and returns at once if it succeeds. Otherwise, when a script URL is given, RunScript fetches the
 * script, evaluates it for the URL and lowercased host, and converts its answer into a proxy list.
 * Each failure maps to one of the CAutoProxy error codes.
 */
#include "comm/proxy/KVXSystemProxyReaderImpl.h"

#include "comm/proxy/KVXProxyListText.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUrlBase.h"

namespace kvx {

TKVXSystemProxyReader::TKVXSystemProxyReader(TKVXEnvironmentReader AEnvironment,
                                             TKVXPtr<IKVXAutoProxyResolver> AResolver,
                                             TKVXPtr<IKVXPacScriptFetcher> AFetcher,
                                             TKVXPtr<IKVXPacEvaluator> AEvaluator)
    : FEnvironment(std::move(AEnvironment)),
      FResolver(std::move(AResolver)),
      FFetcher(std::move(AFetcher)),
      FEvaluator(std::move(AEvaluator)) {
  // The resolver is not asserted: AutoDetect reports CAutoProxyInternalError when it is null.
  KVX_ASSERT(FEnvironment, "env");
  KVX_ASSERT(FFetcher, "pf");
  KVX_ASSERT(FEvaluator, "pe");
}

uint32_t TKVXSystemProxyReader::GetProxyConfigForCurrentUser(TKVXCurrentUserProxyConfig& AConfig) {
  AConfig = ProxyConfigFromEnvironment(FEnvironment);
  return 0;
}

uint32_t TKVXSystemProxyReader::GetProxyForUrl(const std::string& AURL,
                                               const TKVXAutoProxyOptions& AOptions,
                                               std::string& AProxyList) {
  AProxyList.clear();
  // With neither option set the answer is CAutoProxyDetectionFailed with an empty list. If
  // auto-detection fails and no script URL is given, the auto-detection error is returned.
  uint32_t error = CAutoProxyDetectionFailed;
  if (AOptions.AutoDetect) {
    error = AutoDetect(AURL, AProxyList);
    if (error == 0) return 0;
  }
  if (!AOptions.AutoConfigUrl.empty()) error = RunScript(AOptions.AutoConfigUrl, AURL, AProxyList);
  return error;
}

uint32_t TKVXSystemProxyReader::AutoDetect(const std::string& AURL, std::string& AProxyList) {
  std::vector<std::string> proxies;
  if (!FResolver || !FResolver->GetProxies(AURL, proxies)) return CAutoProxyInternalError;
  for (const std::string& proxy : proxies) {
    std::string entry;
    // Entries are tried in the resolver's order, and the first proxy or direct entry decides. A
    // direct entry leaves AProxyList empty, which callers read as a direct connection.
    switch (ProxyEntryFromUrl(proxy, entry)) {
      case TKVXProxyEntryKind::pekProxy:
        AProxyList = entry;
        return 0;
      case TKVXProxyEntryKind::pekDirect:
        return 0;
      case TKVXProxyEntryKind::pekUnsupported:
        UtilsLogWarning(this, "Auto-detected proxy of scheme %s skipped: not supported",
                        entry.empty() ? std::string("?") : entry);
        break;
      case TKVXProxyEntryKind::pekInvalid:
        // Only the entry's length goes into the log line, not its text.
        UtilsLogWarning(this, "Auto-detected proxy not usable (len=%d)", int(proxy.size()));
        break;
    }
  }
  return CAutoProxyDetectionFailed;
}

uint32_t TKVXSystemProxyReader::RunScript(const std::string& AScriptUrl, const std::string& AURL,
                                          std::string& AProxyList) {
  std::string script;
  if (!FFetcher->FetchScript(AScriptUrl, CMaxPacScriptBytes, script))
    return CAutoProxyDownloadFailed;
  std::string host = TIdURI(AURL).Host;
  // Lowercases ASCII letters only, without depending on the locale: "Proxy.Example" becomes
  // "proxy.example".
  for (char& c : host) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string result;
  if (FEvaluator->FindProxyForURL(script, UrlForPacScript(AURL), host, result) !=
      TKVXPacOutcome::poOk)
    return CAutoProxyBadScript;
  // A script that ran but whose answer PacResultToProxyList rejects counts as nothing found rather
  // than as a script error.
  return PacResultToProxyList(result, AProxyList) ? 0 : CAutoProxyDetectionFailed;
}

TKVXPtr<IKVXSystemProxyReader> NewSystemProxyReader() {
  return MakeKVX<TKVXSystemProxyReader>(ProcessEnvironment(), NewLibProxyResolver(),
                                        NewPacScriptFetcher(), NewPacEvaluator());
}

}  // namespace kvx
