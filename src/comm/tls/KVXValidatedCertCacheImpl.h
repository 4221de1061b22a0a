#pragma once
// The validated-certificate cache: host -> its own copy of the accepted DER bytes. Any thread;
// both operations run under the cache's lock.

#include <mutex>
#include <vector>

#include "comm/tls/KVXValidatedCertCache.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"

namespace kvx {

class TKVXValidCertificate : public TKVXInterfacedObject, public IKVXValidCertificate {
 public:
  explicit TKVXValidCertificate(std::span<const uint8_t> ACert);
  const uint8_t* GetCertBuf() override { return FCertBuf.data(); }
  int GetSize() override { return int(FCertBuf.size()); }

 private:
  std::vector<uint8_t> FCertBuf;
};

class TKVXValidatedCertCache : public TKVXInterfacedObject, public IKVXValidatedCertCache {
 public:
  void StoreCertValidated(const std::string& AHostname, std::span<const uint8_t> ACert) override;
  bool IsCertValid(const std::string& AHostname, std::span<const uint8_t> ACert) override;
  void Clear() override;

 private:
  std::mutex FLock;
  TKVXPtr<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXValidCertificate>>> FValidCertsList =
      MakeKVX<TKVXThreadSafeDictionary<std::string, TKVXPtr<IKVXValidCertificate>>>();
};

}  // namespace kvx
