#pragma once
// The classes of the REST API's sign-in data objects.

#include "config/credentials/KVXUserToken.h"
#include "rest/engine/KVXJX2RequestResponse.h"

namespace kvx {

// The answer of every login call. Any endpoint whose response type it is renews the tokens held
// by the connect infos' REST token store.
KVX_JX2_CLASS(TUserToken, TKVXJX2Response, IUserToken, KVX_JX2_FIELDS_UserToken);

}  // namespace kvx
