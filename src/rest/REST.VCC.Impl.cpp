/*
 * Defines the JX2 members of the token record from its field list.
 */
#include "rest/REST.VCC.Impl.h"

namespace kvx {

KVX_JX2_DEFINE(TUserToken, KVX_JX2_FIELDS_UserToken)

}  // namespace kvx
