#pragma once
// Key-stream XOR of comm messages. The key is set before use and only read afterwards, so one
// object serves every thread once it is set.

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXKeySetup : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2884A198-FCD9-4260-8825-EE6979CF8394}");
  virtual void SetKey(TKVXBytes AKey) = 0;
};

// XORs the buffer in place with the key repeated from its first byte; an empty key changes
// nothing. Encrypting and decrypting are the same operation.
class IKVXEncrypt : public virtual IKVXKeySetup {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{75E678B0-0293-4FF9-8585-EDC1ABAD541D}");
  virtual void Encrypt(TKVXBytes& ABuffer) = 0;
};

class IKVXDecrypt : public virtual IKVXKeySetup {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C1630E48-328E-4EE4-9A83-E2DE2DD4F427}");
  virtual void Decrypt(TKVXBytes& ABuffer) = 0;
};

// A key prepared for XORing a vector register at a time: the key followed by as many of its own
// bytes as a block needs, so a block never has to be split where the key wraps. Made once per
// key and only read afterwards.
class TKVXXorKey {
 public:
  TKVXXorKey() = default;
  explicit TKVXXorKey(std::span<const uint8_t> AKey);

  bool Empty() const { return FLength == 0; }
  size_t Length() const { return FLength; }
  // The key itself.
  std::span<const uint8_t> Bytes() const { return std::span(FExtended).first(FLength); }
  // Byte i of AData (counted from the start of the whole buffer, which begins AOffset bytes
  // before AData) is XORed with key byte i mod key length; an empty key changes nothing.
  void Apply(std::span<uint8_t> AData, size_t AOffset = 0) const;

 private:
  TKVXBytes FExtended;
  size_t FLength = 0;
};

// The same with a key prepared for this one call.
void XorWithKey(std::span<uint8_t> AData, std::span<const uint8_t> AKey, size_t AOffset = 0);

}  // namespace kvx
