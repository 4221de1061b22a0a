/*
 * Keeps, per normalized host name, its own copy of the DER bytes of a server certificate that was
 * accepted once, and answers whether a later certificate is byte for byte that one.
 * StoreCertValidated, IsCertValid and Clear each take FLock, so a store and a lookup never
 * interleave. GetValidatedCertCache hands every caller the one instance made with the unit's
 * statics.
 */
#include "comm/tls/KVXValidatedCertCacheImpl.h"

#include <algorithm>
#include <new>

#include "comm/tls/KVXCertificateText.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// Made with the unit, released at process end.
const TKVXPtr<IKVXValidatedCertCache> GValidatedCertCache = MakeKVX<TKVXValidatedCertCache>();

}  // namespace

// When the copy cannot be allocated, the error is logged and the entry holds zero bytes, so
// IsCertValid's size check rejects every non-empty certificate for that host.
TKVXValidCertificate::TKVXValidCertificate(std::span<const uint8_t> ACert) {
  try {
    FCertBuf.assign(ACert.begin(), ACert.end());
  } catch (const std::bad_alloc&) {
    UtilsLogError(this, "%s", "TKVXValidCertificate: unable to allocate memory");
  }
}

void TKVXValidatedCertCache::StoreCertValidated(const std::string& AHostname,
                                                std::span<const uint8_t> ACert) {
  std::lock_guard lock(FLock);
  FValidCertsList->AddOrSetValue(NormalizeCertHostName(AHostname),
                                 MakeKVX<TKVXValidCertificate>(ACert));
}

bool TKVXValidatedCertCache::IsCertValid(const std::string& AHostname,
                                         std::span<const uint8_t> ACert) {
  std::lock_guard lock(FLock);
  TKVXPtr<IKVXValidCertificate> entry;
  // An empty input is rejected before the lookup, so it never matches, not even an entry that
  // holds zero bytes.
  if (ACert.empty() || !FValidCertsList->TryGetValue(NormalizeCertHostName(AHostname), entry) ||
      !entry)
    return false;
  if (size_t(entry->GetSize()) != ACert.size()) {
    UtilsLogWarning(this,
                    "IsCertValid: input certificate size: %d differs from valid cached one: %d.",
                    ACert.size(), entry->GetSize());
    return false;
  }
  if (!std::equal(ACert.begin(), ACert.end(), entry->GetCertBuf())) {
    UtilsLogWarning(this,
                    "IsCertValid: input certificate content differs from valid cached one: "
                    "hostname : %s",
                    AHostname);
    return false;
  }
  return true;
}

void TKVXValidatedCertCache::Clear() {
  std::lock_guard lock(FLock);
  FValidCertsList->Clear();
}

TKVXPtr<IKVXValidatedCertCache> GetValidatedCertCache() {
  KVX_ASSERT(GValidatedCertCache, "vcc");
  return GValidatedCertCache;
}

}  // namespace kvx
