#pragma once
// The password store over the data protection of KVXDataProtection. Any thread; instances have
// no state of their own, the local-machine switch is process-wide.

#include "config/credentials/KVXDataProtection.h"
#include "config/credentials/KVXSecurePasswordStore.h"

namespace kvx {

class TKVXSecurePasswordStore : public TKVXInterfacedObject, public IKVXSecurePasswordStore {
 public:
  // Over the process's default protection.
  TKVXSecurePasswordStore() = default;
  explicit TKVXSecurePasswordStore(TKVXPtr<IKVXDataProtection> AProtection)
      : FProtection(std::move(AProtection)) {}

  TKVXSecureString EncodePassword(std::string_view AAccountName,
                                  const TKVXSecureString& APassword) override;
  std::string DecodePassword(std::string_view AAccountName,
                             const TKVXSecureString& APassword) override;
  TKVXSecureString EncodeBase64(const TKVXSecureString& APassword) override;

  // Follows the config.ini key "CryptProtectLocalMachine"; applies to every later encoding.
  static void SetCryptProtectLocalMachine(bool AValue);
  static bool GetCryptProtectLocalMachine();

 private:
  TKVXPtr<IKVXDataProtection> Protection() const;

  TKVXPtr<IKVXDataProtection> FProtection;
};

}  // namespace kvx
