#pragma once
// Downloads a proxy auto-config script, always without a proxy (the script is what decides the
// proxy). Any thread; blocks for at most the fetcher's time limit.

#include <cstddef>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

inline constexpr size_t CMaxPacScriptBytes = 1024 * 1024;
inline constexpr int CPacFetchTimeoutMs = 10000;

class IKVXPacScriptFetcher : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B7EC80B8-C5A3-49ED-8EDD-9113A9EACD3E}");
  // True with the body of AURL when the server answered 200 with at most AMaxBytes in time.
  // Failures are logged (without the body) and give false.
  virtual bool FetchScript(const std::string& AURL, size_t AMaxBytes, std::string& AScript) = 0;
};

// Fetches "http://" URLs, and "https://" ones over the TLS layer of all HTTP traffic (its peer
// check and pins) unless AHttpsFetcher is given to take them. Other schemes fail.
TKVXPtr<IKVXPacScriptFetcher> NewPacScriptFetcher(
    TKVXPtr<IKVXPacScriptFetcher> AHttpsFetcher = nullptr, int ATimeoutMs = CPacFetchTimeoutMs);

}  // namespace kvx
