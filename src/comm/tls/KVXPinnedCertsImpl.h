#pragma once
// The pin store: FQDN (file name without extension) -> fingerprint of the file's certificate.
// ".pem" files are read as unencrypted PEM (first certificate), ".crt", ".cer" and ".der" as DER.

#include "comm/tls/KVXPinnedCerts.h"
#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"

namespace kvx {

enum class TKVXCertEncoding { ceUnknown, cePEM, ceDER };

class TKVXPinnedCerts : public TKVXInterfacedObject, public IKVXPinnedCerts {
 public:
  explicit TKVXPinnedCerts(std::string AFolder);
  ~TKVXPinnedCerts() override;

  void LoadCerts() override;
  TKVXPinCheck CheckCert(const std::string& AFQDN, const std::string& ACertFingerPrint) override;

  // The certificate's fingerprint, empty on any failure (each logged).
  std::string LoadCert(const std::string& AFile, TKVXCertEncoding AEncoding);

 private:
  std::string FFolder;
  TKVXPtr<TVnxUStrUStrMap> FFqdnCertFingerPrintMap = MakeKVX<TVnxUStrUStrMap>(true);
};

}  // namespace kvx
