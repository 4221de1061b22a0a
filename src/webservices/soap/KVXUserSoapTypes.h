/*
 * Declares the user records exchanged with the server as TRemotable classes, with the enumerations
 * they use. Each field is a TSoapValue that records whether it was assigned. TUserInfos extends
 * UserBaseInfos, and MeetingUserInfos and ContactInfos extend TUserInfos; their SoapDesc
 * descriptors are chained the same way in the implementation.
 */
#pragma once
// The user records of the server's SOAP contracts (data namespace; entry and string2stringMap
// in the service namespace; enumerations in the type namespace). One thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "webservices/soap/KVXSoapTypes.h"

namespace kvx {

enum class EKVXUserType : uint8_t { REGISTERED, UNAUTHENTICATED, DIRECTORY };
// The name strings follow the enumerators one for one and in the same order; keep them aligned
// when adding a value.
KVX_SOAP_ENUM(EKVXUserType, "REGISTERED", "UNAUTHENTICATED", "DIRECTORY");
enum class UserOnlineStatusType : uint8_t {
  UNKNOWN,
  OFFLINE,
  AWAY,
  ONLINE,
  BUSY,
  FORCE_AWAY,
  FORCE_OFFLINE
};
KVX_SOAP_ENUM(UserOnlineStatusType, "UNKNOWN", "OFFLINE", "AWAY", "ONLINE", "BUSY", "FORCE_AWAY",
              "FORCE_OFFLINE");
enum class MeetingUserCallState : uint8_t {
  CONNECTED,
  WAITING_FOR_ATTENDEES_TO_JOIN,
  REJECTED,
  DISCONNECTED,
  RINGING
};
KVX_SOAP_ENUM(MeetingUserCallState, "CONNECTED", "WAITING_FOR_ATTENDEES_TO_JOIN", "REJECTED",
              "DISCONNECTED", "RINGING");
enum class ContactInfosSource : uint8_t { SUBSCRIPTION, SUBSCRIPTION_LDAP, PERSONAL };
KVX_SOAP_ENUM(ContactInfosSource, "SUBSCRIPTION", "SUBSCRIPTION_LDAP", "PERSONAL");

// Its own namespace: the REST API's token data object is kvx::TUserToken.
namespace soap {
// A record with three tokens, each beside a 32-bit expiry delay except the remember-me token.
class TUserToken : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> refreshToken;
  TSoapValue<int32_t> refreshTokenExpiryDelay;
  TSoapValue<std::string> sessionToken;
  TSoapValue<int32_t> sessionTokenExpiryDelay;
  TSoapValue<std::string> rememberMeToken;
};
}  // namespace soap

class entry : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> key;
  TSoapValue<std::string> value;
};
using string2stringMap = std::vector<std::unique_ptr<entry>>;

class UserBaseInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<EKVXUserType> userType;
  TSoapValue<std::string> email;
  TSoapValue<std::string> firstName;
  TSoapValue<std::string> lastName;
  TSoapValue<std::string> language;
  TSoapValue<std::string> timeZoneID;
};

class TUserInfos : public UserBaseInfos {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  // Key/value pairs as a list of owned entry records, not a map, so order and duplicates are kept
  // as received.
  TSoapValue<string2stringMap> features;
  TSoapValue<UserOnlineStatusType> onlineStatus;
  TSoapValue<int64_t> userId;
  // Owned nested token record of the soap namespace, not the REST one.
  TSoapValue<std::unique_ptr<soap::TUserToken>> userToken;
};

class UserEditingInfos : public UserBaseInfos {
 public:
  // Declared so the password can be zeroed when the record is destroyed.
  ~UserEditingInfos() override;
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> password;
};

class TMeetingUserInfos : public TUserInfos {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<MeetingUserCallState> callState;
};

class ContactInfos : public TUserInfos {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<ContactInfosSource> source;
  TSoapValue<bool> sourcePersonal;
  TSoapValue<bool> sourceSubscription;
  TSoapValue<bool> sourceSubscriptionLdap;
};

// The fields of ABase followed by AOwn (a derived record's descriptor).
TSoapRecordDesc ExtendSoapDesc(const TSoapRecordDesc& ABase, const char* AXmlType,
                               std::vector<TSoapFieldDesc> AOwn);

}  // namespace kvx
