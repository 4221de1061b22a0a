#pragma once
// The signature check on OpenSSL's digest-verify functions: the data is hashed once, in reads of
// BufferSize bytes, and each signature is checked against a copy of the same finished state.

#include <cstddef>

#include "config/credentials/KVXDigestVerify.h"

namespace kvx {

class TKVXDigestVerify : public TKVXInterfacedObject, public IKVXDigestVerify {
 public:
  static constexpr size_t BufferSize = 4096;  // also the largest key and signature taken

  TKVXDigestVerify();
  bool Verify(std::string_view APublicKey, std::string_view AData,
              std::string_view ASignatures) override;
  bool Verify(std::istream& APublicKey, std::istream& AData, std::istream& ASignatures) override;
};

}  // namespace kvx
