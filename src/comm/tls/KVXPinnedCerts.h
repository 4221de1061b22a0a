#pragma once
// Certificate pinning: a certificate file in the pinned-certificates folder, named after a host,
// makes the client accept for that host only a server certificate with the same SHA-256
// fingerprint. Loaded once at start on the main thread; read-only afterwards, read from the
// connection threads.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXPinCheck : int {
  pcNotPinned = 0,  // the host has no pin
  pcMatch = 1,      // the pin equals the fingerprint
  pcMismatch = 2,   // the pin differs, or the given fingerprint is empty
};

class IKVXPinnedCerts : public virtual IKVXInterface {
 public:
  // (Re)reads the folder: one pin per host, the first file of a host (by name) wins.
  virtual void LoadCerts() = 0;
  // AFQDN is compared in NormalizeCertHostName form; the fingerprint as CertFingerprint writes it.
  virtual TKVXPinCheck CheckCert(const std::string& AFQDN, const std::string& ACertFingerPrint) = 0;
};

// The process's pin store (empty until LoadPinnedCertificates).
TKVXPtr<IKVXPinnedCerts> GetPinnedCertificates();
void SetPinnedCertificates(TKVXPtr<IKVXPinnedCerts> APinnedCerts);
// Start sequence, after the TLS library is loaded: a store of PinnedCertsDir(), loaded and kept.
void LoadPinnedCertificates();

}  // namespace kvx
