#include "comm/message/KVXEncryptDecryptImpl.h"

#include <algorithm>

namespace kvx {

void XorWithKey(std::span<uint8_t> AData, std::span<const uint8_t> AKey, size_t AOffset) {
  if (AKey.empty() || AData.empty()) return;
  // Key-length runs keep the inner loop free of the modulo, so it vectorizes.
  size_t k = AOffset % AKey.size();
  uint8_t* p = AData.data();
  size_t remaining = AData.size();
  while (remaining > 0) {
    const size_t n = std::min(remaining, AKey.size() - k);
    const uint8_t* key = AKey.data() + k;
    for (size_t i = 0; i < n; ++i) p[i] ^= key[i];
    p += n;
    remaining -= n;
    k = 0;
  }
}

void TKVXXorEncrypter::EncryptFrom(TKVXBytes& ABuffer, size_t AOffset) {
  if (AOffset >= ABuffer.size()) return;
  XorWithKey(std::span<uint8_t>(ABuffer).subspan(AOffset), FKey, AOffset);
}

}  // namespace kvx
