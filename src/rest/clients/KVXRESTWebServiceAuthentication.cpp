/*
 * Only stores credentials, since Authenticate leaves the given service untouched.
 */
#include "rest/clients/KVXRESTWebServiceAuthentication.h"

namespace kvx {

TKVXRESTWebServiceAuthentication::TKVXRESTWebServiceAuthentication(std::string ALogin,
                                                                   TKVXSecureString APassword)
    : FUserName(std::move(ALogin)), FPassword(std::move(APassword)) {}

void TKVXRESTWebServiceAuthentication::Authenticate(const TKVXPtr<IKVXInterface>&) {}

}  // namespace kvx
