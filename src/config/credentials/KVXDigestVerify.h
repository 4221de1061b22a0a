#pragma once
// Checking downloaded data (client packages, themes) against a list of RSA signatures of its
// SHA-256 digest under a public key. Stateless; any thread.

#include <istream>
#include <string_view>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXDigestVerify : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{57E27DAE-FA11-457E-ADFD-1CA2A4AD3476}");
  // True when one signature of the list verifies the data under the PEM public key. The list is
  // the signatures one after the other, each as long as the key's largest signature; a list of
  // another length raises EKVXStreamReadError. Every rejection is a false result.
  virtual bool Verify(std::string_view APublicKey, std::string_view AData,
                      std::string_view ASignatures) = 0;
  // The same over seekable streams, each read from its start whatever its position.
  virtual bool Verify(std::istream& APublicKey, std::istream& AData, std::istream& ASignatures) = 0;
};

}  // namespace kvx
