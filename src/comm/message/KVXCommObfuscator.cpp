#include "comm/message/KVXCommObfuscator.h"

#include <openssl/evp.h>

#include <mutex>

#include "comm/message/KVXEncryptDecrypt.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

namespace {
constexpr size_t CSha1Length = 20;
}

void ExtendObfuscationKey(TKVXBytes& AKey) {
  do {
    uint8_t h[CSha1Length];
    unsigned int len = 0;
    if (EVP_Digest(AKey.data(), AKey.size(), h, &len, EVP_sha1(), nullptr) != 1 ||
        len != CSha1Length)
      throw EKVXException("SHA-1 is not available");
    // Each pass appends 20 zero bytes and then the 20 digest bytes, 40 in all, and XORs the whole
    // key with the digest; a 12-byte UID reaches 4132 bytes after 103 passes.
    AKey.resize(AKey.size() + CSha1Length, 0);
    AKey.insert(AKey.end(), h, h + CSha1Length);
    XorWithKey(AKey, std::span<const uint8_t>(h, CSha1Length));
  } while (AKey.size() < CMinObfuscationKeyLength);
}

TKVXBytes ObfuscationKeyMaterial(std::string_view AMeetingID) {
  const size_t at = AMeetingID.find('@');
  if (at == std::string_view::npos) return {};
  return TKVXBytes(AMeetingID.begin(), AMeetingID.begin() + at);
}

TKVXBytes BuildObfuscationKey(std::string_view AMeetingID) {
  // A hundred SHA-1 passes over a growing key: each join of a meeting needs the same one, so the
  // last meeting's key is kept.
  static std::mutex lock;
  static TKVXBytes lastMaterial, lastKey;
  TKVXBytes key = ObfuscationKeyMaterial(AMeetingID);
  {
    std::lock_guard guard(lock);
    if (!lastKey.empty() && key == lastMaterial) return lastKey;
  }
  const TKVXBytes material = key;
  ExtendObfuscationKey(key);
  // The passes run outside the lock, so two threads may both compute; the last one to store wins.
  std::lock_guard guard(lock);
  lastMaterial = material;
  lastKey = key;
  return key;
}

}  // namespace kvx
