#pragma once
// The user objects and their conversions from and to the SOAP records (threads:
// KVXUserInfos.h).

#include <memory>

#include "webservices/services/user/KVXUserInfos.h"

namespace kvx {

class TKVXUserBaseInfos : public TKVXInterfacedObject,
                          public virtual IKVXUserBaseInfos,
                          public virtual IKVXCloneable {
 public:
  TKVXUserBaseInfos() = default;
  // The e-mail trimmed (codes 0 to 32 at both ends) and lower-cased; the rest unchanged.
  TKVXUserBaseInfos(EKVXUserType AUserType, const std::string& AEmail, std::string AFirstName,
                    std::string ALastName, std::string ALanguage, std::string ATimeZoneID);
  explicit TKVXUserBaseInfos(const TKVXPtr<IKVXUserBaseInfos>& ABaseUserInfos);

  // An empty object of the same class, then Assign from this one.
  TKVXPtr<IKVXCloneable> Clone() override;
  void Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) override;
  EKVXUserType GetUserType() override { return FUserType; }
  void SetUserType(EKVXUserType AValue) override { FUserType = AValue; }
  std::string GetEmail() override { return FEmail; }
  void SetEmail(const std::string& AValue) override { FEmail = AValue; }
  std::string GetFirstName() override { return FFirstName; }
  std::string GetLastName() override { return FLastName; }
  std::string GetLanguage() override { return FLanguage; }
  std::string GetTimeZoneID() override { return FTimeZoneID; }
  std::string GetFullName() override;

 protected:
  virtual TKVXPtr<TKVXUserBaseInfos> NewEmpty() { return MakeKVX<TKVXUserBaseInfos>(); }

  EKVXUserType FUserType = EKVXUserType::REGISTERED;
  std::string FEmail, FFirstName, FLastName, FLanguage, FTimeZoneID;
};

class TKVXUserInfos : public TKVXUserBaseInfos, public virtual IKVXUserInfos {
 public:
  TKVXUserInfos() = default;
  TKVXUserInfos(const TKVXPtr<IKVXUserBaseInfos>& ABaseUserInfos, int64_t AUserId,
                UserOnlineStatusType AOnlineStatus, TKVXPtr<IKVXUserToken> AUserToken,
                TKVXPtr<IKVXFeatures> AFeatures);
  void Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) override;
  int64_t GetUserId() override { return FUserId; }
  void SetUserId(int64_t AValue) override { FUserId = AValue; }
  UserOnlineStatusType GetOnlineStatus() override { return FOnlineStatus; }
  TKVXPtr<IKVXFeatures> GetFeatures() override { return FFeatures; }
  TKVXPtr<IKVXUserToken> GetUserToken() override { return FUserToken; }
  void SetUserToken(const TKVXPtr<IKVXUserToken>& AValue) override { FUserToken = AValue; }
  bool GetCanAddAsContact() override { return FCanAddAsContact; }
  void SetCanAddAsContact(bool AValue) override { FCanAddAsContact = AValue; }

 protected:
  TKVXPtr<TKVXUserBaseInfos> NewEmpty() override { return MakeKVX<TKVXUserInfos>(); }

  int64_t FUserId = 0;
  UserOnlineStatusType FOnlineStatus = UserOnlineStatusType::UNKNOWN;
  TKVXPtr<IKVXFeatures> FFeatures;
  TKVXPtr<IKVXUserToken> FUserToken;
  bool FCanAddAsContact = false;
};

class TKVXMeetingUserInfos : public TKVXUserInfos, public virtual IKVXMeetingUserInfos {
 public:
  TKVXMeetingUserInfos() = default;
  // Every value the source offers is taken from it.
  explicit TKVXMeetingUserInfos(const TKVXPtr<IKVXUserBaseInfos>& AUserBaseInfos);
  void Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) override;
  MeetingUserCallState GetCallState() override { return FCallState; }
  void SetCallState(MeetingUserCallState AValue) override { FCallState = AValue; }

 protected:
  TKVXPtr<TKVXUserBaseInfos> NewEmpty() override { return MakeKVX<TKVXMeetingUserInfos>(); }

  MeetingUserCallState FCallState = MeetingUserCallState::CONNECTED;
};

class TKVXContactInfos : public TKVXUserInfos, public virtual IKVXContactInfos {
 public:
  TKVXContactInfos() = default;
  TKVXContactInfos(const TKVXPtr<IKVXUserBaseInfos>& ABaseUserInfos, int64_t AUserId,
                   UserOnlineStatusType AOnlineStatus, TKVXPtr<IKVXFeatures> AFeatures,
                   ContactInfosSource ASource, bool ASourcePersonal, bool ASourceSubscription,
                   bool ASourceSubscriptionLdap);
  void Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) override;
  bool GetSourceSubscriptionLdap() override { return FSourceSubscriptionLdap; }
  bool GetSourceSubscription() override { return FSourceSubscription; }
  bool GetSourcePersonal() override { return FSourcePersonal; }
  ContactInfosSource GetSource() override { return FSource; }

 protected:
  TKVXPtr<TKVXUserBaseInfos> NewEmpty() override { return MakeKVX<TKVXContactInfos>(); }

  ContactInfosSource FSource = ContactInfosSource::SUBSCRIPTION;
  bool FSourcePersonal = false, FSourceSubscription = false, FSourceSubscriptionLdap = false;
};

// An e-mail as the server's identity: codes 0 to 32 trimmed at both ends, lower-cased.
std::string NormalizedEmail(const std::string& AEmail);

// SOAP records to program objects; values the server did not send keep their defaults.
TKVXPtr<IKVXUserBaseInfos> UserBaseInfosFromSOAP(const UserBaseInfos& ARecord);
// Always a map, empty for an absent one; the last of two equal keys wins.
TKVXPtr<IKVXFeatures> FeaturesFromSOAP(const TSoapValue<string2stringMap>& AMap);
TKVXPtr<IKVXUserInfos> UserInfosFromSOAP(const TUserInfos& ARecord);
TKVXPtr<IKVXMeetingUserInfos> MeetingUserInfosFromSOAP(const TMeetingUserInfos& ARecord);
// Without the record's token.
TKVXPtr<IKVXContactInfos> ContactInfosFromSOAP(const ContactInfos& ARecord);

// Program objects to SOAP records; the user type is never sent.
void FillSOAPUserBaseInfos(const TKVXPtr<IKVXUserBaseInfos>& AInfos, UserBaseInfos& ARecord);
void FillSOAPUserEditingInfos(const TKVXPtr<IKVXUserEditingInfos>& AInfos,
                              UserEditingInfos& ARecord);
std::unique_ptr<UserBaseInfos> UserBaseInfosToSOAP(const TKVXPtr<IKVXUserBaseInfos>& AInfos);
std::unique_ptr<UserEditingInfos> UserEditingInfosToSOAP(
    const TKVXPtr<IKVXUserEditingInfos>& AInfos);

}  // namespace kvx
