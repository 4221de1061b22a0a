/*
 * Implements the user token. Its strings are overwritten with zero bytes before they are emptied,
 * both on destruction and on Clean. Clones and SOAP conversions build new objects from the field
 * values.
 */
#include "webservices/services/token/KVXUserToken.h"

#include <cstring>

#include "webservices/soap/KVXUserSoapTypes.h"

namespace kvx {
namespace {

// Zeroes every byte of the string's current contents in place, then clears it; an empty string is
// left as it is.
void WipeToken(std::string& AText) {
  std::memset(AText.data(), 0, AText.size());
  AText.clear();
}

}  // namespace

TKVXUserToken::TKVXUserToken(std::string ARefreshToken, int32_t ARefreshTokenExpiryDelay,
                             std::string ASessionToken, int32_t ASessionTokenExpiryDelay,
                             std::string ARememberMeToken)
    : FRefreshToken(std::move(ARefreshToken)),
      FRefreshTokenExpiryDelay(ARefreshTokenExpiryDelay),
      FSessionToken(std::move(ASessionToken)),
      FSessionTokenExpiryDelay(ASessionTokenExpiryDelay),
      FRememberMeToken(std::move(ARememberMeToken)) {}

// Same wiping as Clean, but the delays are not reset, since the object is going away.
TKVXUserToken::~TKVXUserToken() {
  WipeToken(FRefreshToken);
  WipeToken(FSessionToken);
  WipeToken(FRememberMeToken);
}

// The constructor takes its strings by value, so the clone gets its own copies, and wiping or
// destroying either object leaves the other's tokens intact.
TKVXPtr<IKVXCloneable> TKVXUserToken::Clone() {
  return MakeKVX<TKVXUserToken>(FRefreshToken, FRefreshTokenExpiryDelay, FSessionToken,
                                FSessionTokenExpiryDelay, FRememberMeToken);
}

void TKVXUserToken::Clean() {
  WipeToken(FRefreshToken);
  WipeToken(FSessionToken);
  WipeToken(FRememberMeToken);
  FRefreshTokenExpiryDelay = -1;
  FSessionTokenExpiryDelay = -1;
}

TKVXPtr<IKVXUserToken> UserTokenFromSOAP(const soap::TUserToken* AToken) {
  if (!AToken) return nullptr;
  return MakeKVX<TKVXUserToken>(AToken->refreshToken.Get(), AToken->refreshTokenExpiryDelay.Get(),
                                AToken->sessionToken.Get(), AToken->sessionTokenExpiryDelay.Get(),
                                AToken->rememberMeToken.Get());
}

}  // namespace kvx
