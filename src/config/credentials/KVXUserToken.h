#pragma once
// The REST API's user-token data object as the configuration layer sees it: the tokens of the
// signed-in user as the server's login answer gave them. The REST layer makes it (TUserToken);
// the token store only holds and hands back the reference. Filled by one thread, then read.

#include "foundation/object/KVXJX2.h"

namespace kvx {

// sessionTokenExpiryDelay: life of the session token, milliseconds (32-bit integer).
// refreshToken, rememberMeToken: texts. sessionToken: text; managed REST calls send it as their
// bearer token once every "jwt:" is removed. refreshTokenExpiryDelay: life of the refresh token,
// milliseconds (32-bit integer). Members the answer lacks stay empty.
#define KVX_JX2_FIELDS_UserToken(F)  \
  F(Scalar, sessionTokenExpiryDelay) \
  F(Scalar, refreshToken)            \
  F(Scalar, rememberMeToken)         \
  F(Scalar, sessionToken)            \
  F(Scalar, refreshTokenExpiryDelay)
KVX_JX2_INTERFACE(IUserToken, IJX2, KVX_JX2_FIELDS_UserToken);

}  // namespace kvx
