#pragma once
// Protection of small secrets for the current user: AES-256-GCM under a random 256-bit key of
// the user's, kept in a file only the user can read, in the configuration folder (made on first
// use). A blob decodes only under the key it was made with; a damaged blob, or one made under
// another key, raises instead of decoding to anything. Any thread.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "config/credentials/KVXSecureString.h"
#include "foundation/containers/KVXBytes.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

KVX_DECLARE_EXCEPTION(EKVXDataProtectionError, EKVXException);

class IKVXDataProtection : public virtual IKVXInterface {
 public:
  // ALocalMachine asks for a blob any user of the machine can decode; where that cannot be
  // honoured the blob is made for the current user and the fact is logged.
  virtual TKVXBytes Protect(const uint8_t* AData, size_t ALength, bool ALocalMachine) = 0;
  // Raises EKVXDataProtectionError for a blob that does not authenticate under the user's key.
  virtual TKVXSecureString Unprotect(const TKVXBytes& ABlob) = 0;
};

class TKVXFileKeyDataProtection : public TKVXInterfacedObject, public IKVXDataProtection {
 public:
  static constexpr const char* KeyFileName = "userdata.key";

  // The key lives in AKeyFolder / KeyFileName.
  explicit TKVXFileKeyDataProtection(std::string AKeyFolder);
  TKVXBytes Protect(const uint8_t* AData, size_t ALength, bool ALocalMachine) override;
  TKVXSecureString Unprotect(const TKVXBytes& ABlob) override;
  std::string KeyFile() const;

 private:
  // Reads the key, making it first when there is none yet; raises when it cannot be had.
  TKVXSecureString Key();

  std::string FKeyFolder;
  std::mutex FLock;
  TKVXSecureString FKey;
};

// The process's protection, over the user's configuration folder unless one was set.
TKVXPtr<IKVXDataProtection> DefaultDataProtection();
// nullptr restores the default (tests point it at a folder of their own).
void SetDefaultDataProtection(TKVXPtr<IKVXDataProtection> AProtection);

}  // namespace kvx
