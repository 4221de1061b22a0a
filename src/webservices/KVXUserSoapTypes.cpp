/*
 * Describes TUserToken to the SOAP layer as the record "UserToken" in the data namespace, with the
 * three token strings optional and nillable and the two delays carrying no flags.
 */
#include "webservices/KVXUserSoapTypes.h"

namespace kvx {

const TSoapRecordDesc& TUserToken::SoapDesc() const {
  using R = TUserToken;
  // A function-local static, so the descriptor is built on the first call and then shared by every
  // instance.
  static const TSoapRecordDesc d{
      "UserToken",
      TSoapNs::Data,
      {
          SoapField<&R::refreshToken>("refreshToken", sfOpt | sfNil),
          SoapField<&R::refreshTokenExpiryDelay>("refreshTokenExpiryDelay"),
          SoapField<&R::sessionToken>("sessionToken", sfOpt | sfNil),
          SoapField<&R::sessionTokenExpiryDelay>("sessionTokenExpiryDelay"),
          SoapField<&R::rememberMeToken>("rememberMeToken", sfOpt | sfNil),
      }};
  return d;
}

}  // namespace kvx
