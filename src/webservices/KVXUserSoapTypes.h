#pragma once
// The user records of the server's SOAP contracts (data namespace). One thread at a time.

#include <string>

#include "webservices/KVXSoapTypes.h"

namespace kvx {

class TUserToken : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> refreshToken;
  TSoapValue<int32_t> refreshTokenExpiryDelay;
  TSoapValue<std::string> sessionToken;
  TSoapValue<int32_t> sessionTokenExpiryDelay;
  TSoapValue<std::string> rememberMeToken;
};

}  // namespace kvx
