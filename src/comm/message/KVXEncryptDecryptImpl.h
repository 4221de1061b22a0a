#pragma once
// The XOR encrypter and decrypter.

#include "comm/message/KVXEncryptDecrypt.h"

namespace kvx {

class TKVXXorEncrypter : public TKVXInterfacedObject, public IKVXEncrypt {
 public:
  void SetKey(TKVXBytes AKey) override { FKey = std::move(AKey); }
  void Encrypt(TKVXBytes& ABuffer) override { XorWithKey(ABuffer, FKey); }
  // The same from byte AOffset of the buffer on, with the key aligned to the buffer's start.
  void EncryptFrom(TKVXBytes& ABuffer, size_t AOffset);

 private:
  TKVXBytes FKey;
};

class TKVXXorDecrypter : public TKVXInterfacedObject, public IKVXDecrypt {
 public:
  void SetKey(TKVXBytes AKey) override { FKey = std::move(AKey); }
  void Decrypt(TKVXBytes& ABuffer) override { XorWithKey(ABuffer, FKey); }

 private:
  TKVXBytes FKey;
};

}  // namespace kvx
