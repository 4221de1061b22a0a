#pragma once
// The REST API's user-token object as the configuration layer sees it: the signed-in user's
// session and refresh tokens with their lifetimes, and the remember-me token. The REST layer
// implements it; the token store only holds and hands back the reference. Any thread.

#include <cstdint>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IUserToken : public virtual IKVXInterface {
 public:
  virtual TKVXSecureString GetSessionToken() = 0;
  virtual int64_t GetSessionTokenExpiresIn() = 0;  // seconds
  virtual TKVXSecureString GetRefreshToken() = 0;
  virtual int64_t GetRefreshTokenExpiresIn() = 0;  // seconds
  virtual TKVXSecureString GetRememberMeToken() = 0;
};

}  // namespace kvx
