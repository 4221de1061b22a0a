#pragma once
// The desktop's proxy facilities on Linux: the proxy variables for the user's configuration,
// libproxy for auto-detection, and our PAC evaluator for a script URL (libproxy takes none).
// Any thread: the parts are thread-safe and every lookup has its own state.

#include <string>

#include "comm/proxy/KVXLibProxyResolver.h"
#include "comm/proxy/KVXProxyEnvironment.h"
#include "comm/proxy/KVXSystemProxyReader.h"
#include "comm/proxy/pac/KVXPacEvaluator.h"
#include "comm/proxy/pac/KVXPacScriptFetcher.h"

namespace kvx {

class TKVXSystemProxyReader : public TKVXInterfacedObject, public IKVXSystemProxyReader {
 public:
  // Without a resolver auto-detection fails with an internal error; fetcher and evaluator are
  // required.
  TKVXSystemProxyReader(TKVXEnvironmentReader AEnvironment,
                        TKVXPtr<IKVXAutoProxyResolver> AResolver,
                        TKVXPtr<IKVXPacScriptFetcher> AFetcher,
                        TKVXPtr<IKVXPacEvaluator> AEvaluator);

  bool Available() override { return true; }  // the variables can always be read
  uint32_t GetLastError() override { return 0; }
  uint32_t GetProxyConfigForCurrentUser(TKVXCurrentUserProxyConfig& AConfig) override;
  uint32_t GetProxyForUrl(const std::string& AURL, const TKVXAutoProxyOptions& AOptions,
                          std::string& AProxyList) override;

 protected:
  ~TKVXSystemProxyReader() override = default;

 private:
  uint32_t AutoDetect(const std::string& AURL, std::string& AProxyList);
  uint32_t RunScript(const std::string& AScriptUrl, const std::string& AURL,
                     std::string& AProxyList);

  TKVXEnvironmentReader FEnvironment;
  TKVXPtr<IKVXAutoProxyResolver> FResolver;
  TKVXPtr<IKVXPacScriptFetcher> FFetcher;
  TKVXPtr<IKVXPacEvaluator> FEvaluator;
};

}  // namespace kvx
