#pragma once
// The XOR encrypter and decrypter.

#include "comm/message/KVXEncryptDecrypt.h"

namespace kvx {

class TKVXXorEncrypter : public TKVXInterfacedObject, public IKVXEncrypt {
 public:
  void SetKey(TKVXBytes AKey) override { FKey = TKVXXorKey(AKey); }
  void Encrypt(TKVXBytes& ABuffer) override { FKey.Apply(ABuffer); }
  // The same from byte AOffset of the buffer on, with the key aligned to the buffer's start.
  void EncryptFrom(std::span<uint8_t> ABuffer, size_t AOffset);
  const TKVXXorKey& Key() const { return FKey; }

 private:
  TKVXXorKey FKey;
};

class TKVXXorDecrypter : public TKVXInterfacedObject, public IKVXDecrypt {
 public:
  void SetKey(TKVXBytes AKey) override { FKey = TKVXXorKey(AKey); }
  void Decrypt(TKVXBytes& ABuffer) override { FKey.Apply(ABuffer); }

 private:
  TKVXXorKey FKey;
};

}  // namespace kvx
