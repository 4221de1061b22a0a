#include "comm/message/KVXEncryptDecryptImpl.h"

#include <algorithm>
#include <cstring>

namespace kvx {

namespace {
// Word-wise: the byte loop is not vectorized at -O2, since data and key may alias.
void XorRun(uint8_t* AData, const uint8_t* AKey, size_t ACount) {
  size_t i = 0;
  for (; i + 32 <= ACount; i += 32) {
    uint64_t d[4], k[4];
    std::memcpy(d, AData + i, 32);
    std::memcpy(k, AKey + i, 32);
    for (int w = 0; w < 4; ++w) d[w] ^= k[w];
    std::memcpy(AData + i, d, 32);
  }
  for (; i < ACount; ++i) AData[i] ^= AKey[i];
}
}  // namespace

void XorWithKey(std::span<uint8_t> AData, std::span<const uint8_t> AKey, size_t AOffset) {
  if (AKey.empty() || AData.empty()) return;
  // Key-length runs keep the inner loop free of the modulo.
  size_t k = AOffset % AKey.size();
  uint8_t* p = AData.data();
  size_t remaining = AData.size();
  while (remaining > 0) {
    const size_t n = std::min(remaining, AKey.size() - k);
    XorRun(p, AKey.data() + k, n);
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
