/*
 * Gives each user record its SOAP descriptor: XML type name, namespace, and ordered fields with
 * their flags. Each descriptor is a function-local static built on its first call. Derived records
 * start from their base's descriptor through ExtendSoapDesc, so the base's fields come first and
 * keep their order.
 */
#include "webservices/soap/KVXUserSoapTypes.h"

#include <cstring>

namespace kvx {

TSoapRecordDesc ExtendSoapDesc(const TSoapRecordDesc& ABase, const char* AXmlType,
                               std::vector<TSoapFieldDesc> AOwn) {
  // The derived record keeps the base's namespace and only the XML type name changes. With
  // UserBaseInfos' six fields and four of its own, UserInfos ends up with ten, base fields first.
  TSoapRecordDesc d{AXmlType, ABase.Ns, ABase.Fields};
  d.Fields.insert(d.Fields.end(), AOwn.begin(), AOwn.end());
  return d;
}

const TSoapRecordDesc& soap::TUserToken::SoapDesc() const {
  using R = soap::TUserToken;
  static const TSoapRecordDesc d{
      "UserToken",
      TSoapNs::Data,
      {
          SoapField<&R::refreshToken>("refreshToken", KOptNil),
          SoapField<&R::refreshTokenExpiryDelay>("refreshTokenExpiryDelay"),
          SoapField<&R::sessionToken>("sessionToken", KOptNil),
          SoapField<&R::sessionTokenExpiryDelay>("sessionTokenExpiryDelay"),
          SoapField<&R::rememberMeToken>("rememberMeToken", KOptNil),
      }};
  return d;
}

const TSoapRecordDesc& entry::SoapDesc() const {
  static const TSoapRecordDesc d{
      "entry",
      TSoapNs::Service,
      {SoapField<&entry::key>("key", TSoapFlag::sfRequired), SoapField<&entry::value>("value")}};
  return d;
}

const TSoapRecordDesc& UserBaseInfos::SoapDesc() const {
  using R = UserBaseInfos;
  static const TSoapRecordDesc d{"UserBaseInfos",
                                 TSoapNs::Data,
                                 {
                                     SoapField<&R::userType>("userType", KOptNil),
                                     SoapField<&R::email>("email", KOptNil),
                                     SoapField<&R::firstName>("firstName", KOptNil),
                                     SoapField<&R::lastName>("lastName", KOptNil),
                                     SoapField<&R::language>("language", KOptNil),
                                     SoapField<&R::timeZoneID>("timeZoneID", KOptNil),
                                 }};
  return d;
}

const TSoapRecordDesc& TUserInfos::SoapDesc() const {
  using R = TUserInfos;
  // The qualified call runs the base's SoapDesc on this object without virtual dispatch, so the
  // base's descriptor is extended, not this one. A static initialiser is used, so the fields are
  // joined once per process.
  static const TSoapRecordDesc d =
      ExtendSoapDesc(UserBaseInfos::SoapDesc(), "UserInfos",
                     {
                         SoapField<&R::features>("features", KOptNil, TSoapNs::None, "entry"),
                         SoapField<&R::onlineStatus>("onlineStatus", KOptNil),
                         SoapField<&R::userId>("userId"),
                         SoapField<&R::userToken>("userToken", KOptNil),
                     });
  return d;
}

UserEditingInfos::~UserEditingInfos() {
  // Zeroes the password's characters before the string is destroyed, and only when a value was
  // assigned.
  if (password.IsAssigned()) {
    std::string& p = password.Mutable();
    std::memset(p.data(), 0, p.size());
  }
}

const TSoapRecordDesc& UserEditingInfos::SoapDesc() const {
  static const TSoapRecordDesc d =
      ExtendSoapDesc(UserBaseInfos::SoapDesc(), "UserEditingInfos",
                     {SoapField<&UserEditingInfos::password>("password", KOptNil)});
  return d;
}

const TSoapRecordDesc& TMeetingUserInfos::SoapDesc() const {
  // Extends TUserInfos' descriptor, which already extends UserBaseInfos. MeetingUserInfos
  // therefore lists six base fields, then four user fields, then callState: eleven in all.
  static const TSoapRecordDesc d =
      ExtendSoapDesc(TUserInfos::SoapDesc(), "MeetingUserInfos",
                     {SoapField<&TMeetingUserInfos::callState>("callState", KOptNil)});
  return d;
}

const TSoapRecordDesc& ContactInfos::SoapDesc() const {
  using R = ContactInfos;
  // Six base fields, four from TUserInfos, then these four: fourteen fields in ContactInfos'
  // descriptor.
  static const TSoapRecordDesc d =
      ExtendSoapDesc(TUserInfos::SoapDesc(), "ContactInfos",
                     {
                         SoapField<&R::source>("source", KOptNil),
                         SoapField<&R::sourcePersonal>("sourcePersonal"),
                         SoapField<&R::sourceSubscription>("sourceSubscription"),
                         SoapField<&R::sourceSubscriptionLdap>("sourceSubscriptionLdap"),
                     });
  return d;
}

}  // namespace kvx
