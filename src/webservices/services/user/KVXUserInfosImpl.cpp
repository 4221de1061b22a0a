/*
 * Implements the user object hierarchy and its SOAP conversions. Every copy goes through Assign:
 * each level first runs its parent's Assign, then takes its own fields only when the source
 * supports that level's interface. A narrower source therefore fills what it can and leaves the
 * rest untouched. Clone pairs the virtual NewEmpty with Assign so the copy keeps the source's
 * class. The FromSOAP functions build from the base record upward, and the ToSOAP functions fill
 * fresh records through the getters.
 */
#include "webservices/services/user/KVXUserInfosImpl.h"

#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/text/KVXLowerCase.h"

namespace kvx {
std::string NormalizedEmail(const std::string& AEmail) {
  size_t b = 0, e = AEmail.size();
  while (b < e && uint8_t(AEmail[b]) <= 32) ++b;
  while (e > b && uint8_t(AEmail[e - 1]) <= 32) --e;
  return KVXLowerCase(std::string_view(AEmail).substr(b, e - b));
}

TKVXUserBaseInfos::TKVXUserBaseInfos(EKVXUserType AUserType, const std::string& AEmail,
                                     std::string AFirstName, std::string ALastName,
                                     std::string ALanguage, std::string ATimeZoneID)
    : FUserType(AUserType),
      FEmail(NormalizedEmail(AEmail)),
      FFirstName(std::move(AFirstName)),
      FLastName(std::move(ALastName)),
      FLanguage(std::move(ALanguage)),
      FTimeZoneID(std::move(ATimeZoneID)) {}

// The qualified call runs only the base Assign, copying the six base fields even when the source
// is a richer user object.
TKVXUserBaseInfos::TKVXUserBaseInfos(const TKVXPtr<IKVXUserBaseInfos>& ABaseUserInfos) {
  TKVXUserBaseInfos::Assign(ABaseUserInfos);
}

TKVXPtr<IKVXCloneable> TKVXUserBaseInfos::Clone() {
  TKVXPtr<TKVXUserBaseInfos> copy = NewEmpty();
  // NewEmpty is virtual, so a TKVXContactInfos clones into a TKVXContactInfos, and the virtual
  // Assign then copies every level.
  copy->Assign(TKVXPtr<IKVXUserBaseInfos>(this));
  return copy;
}

void TKVXUserBaseInfos::Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) {
  if (!ASource) return;
  FUserType = ASource->GetUserType();
  FEmail = ASource->GetEmail();
  FFirstName = ASource->GetFirstName();
  FLastName = ASource->GetLastName();
  FLanguage = ASource->GetLanguage();
  FTimeZoneID = ASource->GetTimeZoneID();
}

std::string TKVXUserBaseInfos::GetFullName() {
  // For example, "Ann" and "Lee" give "Ann Lee"; both empty give an empty string.
  if (!FFirstName.empty() && !FLastName.empty()) return FFirstName + " " + FLastName;
  return FFirstName.empty() ? FLastName : FFirstName;
}

TKVXUserInfos::TKVXUserInfos(const TKVXPtr<IKVXUserBaseInfos>& ABaseUserInfos, int64_t AUserId,
                             UserOnlineStatusType AOnlineStatus, TKVXPtr<IKVXUserToken> AUserToken,
                             TKVXPtr<IKVXFeatures> AFeatures)
    : FUserId(AUserId),
      FOnlineStatus(AOnlineStatus),
      FFeatures(std::move(AFeatures)),
      FUserToken(std::move(AUserToken)) {
  // Only base fields are copied from ABaseUserInfos, so the id, status, token and features given
  // as arguments win over any that the source carries.
  TKVXUserBaseInfos::Assign(ABaseUserInfos);
}

void TKVXUserInfos::Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) {
  TKVXUserBaseInfos::Assign(ASource);
  // The can-add-as-contact flag is not among the copied fields, so it keeps the target's current
  // value.
  if (auto user = Supports<IKVXUserInfos>(ASource)) {
    FUserId = user->GetUserId();
    FOnlineStatus = user->GetOnlineStatus();
    FFeatures = user->GetFeatures();
    FUserToken = user->GetUserToken();
  }
}

TKVXMeetingUserInfos::TKVXMeetingUserInfos(const TKVXPtr<IKVXUserBaseInfos>& AUserBaseInfos) {
  TKVXMeetingUserInfos::Assign(AUserBaseInfos);
}

void TKVXMeetingUserInfos::Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) {
  TKVXUserInfos::Assign(ASource);
  if (auto user = Supports<IKVXMeetingUserInfos>(ASource)) FCallState = user->GetCallState();
}

// Contacts start with a null token; only a later Assign from a user infos can give them one.
TKVXContactInfos::TKVXContactInfos(const TKVXPtr<IKVXUserBaseInfos>& ABaseUserInfos,
                                   int64_t AUserId, UserOnlineStatusType AOnlineStatus,
                                   TKVXPtr<IKVXFeatures> AFeatures, ContactInfosSource ASource,
                                   bool ASourcePersonal, bool ASourceSubscription,
                                   bool ASourceSubscriptionLdap)
    : TKVXUserInfos(ABaseUserInfos, AUserId, AOnlineStatus, nullptr, std::move(AFeatures)),
      FSource(ASource),
      FSourcePersonal(ASourcePersonal),
      FSourceSubscription(ASourceSubscription),
      FSourceSubscriptionLdap(ASourceSubscriptionLdap) {}

void TKVXContactInfos::Assign(const TKVXPtr<IKVXUserBaseInfos>& ASource) {
  TKVXUserInfos::Assign(ASource);
  // Contact-source fields are copied only from another contact; any other source leaves them at
  // their current values.
  if (auto contact = Supports<IKVXContactInfos>(ASource)) {
    FSource = contact->GetSource();
    FSourceSubscription = contact->GetSourceSubscription();
    FSourceSubscriptionLdap = contact->GetSourceSubscriptionLdap();
    FSourcePersonal = contact->GetSourcePersonal();
  }
}

TKVXPtr<IKVXUserBaseInfos> UserBaseInfosFromSOAP(const UserBaseInfos& ARecord) {
  return MakeKVX<TKVXUserBaseInfos>(ARecord.userType.Get(), ARecord.email.Get(),
                                    ARecord.firstName.Get(), ARecord.lastName.Get(),
                                    ARecord.language.Get(), ARecord.timeZoneID.Get());
}

TKVXPtr<IKVXFeatures> FeaturesFromSOAP(const TSoapValue<string2stringMap>& AMap) {
  TKVXPtr<IKVXFeatures> features = NewCaseSensitiveStringMap();
  // Null entries are skipped, and keys are case-sensitive, so "Lang" and "lang" stay separate
  // entries.
  for (const auto& e : AMap.Get())
    if (e) features->AddOrSetValue(e->key.Get(), e->value.Get());
  return features;
}

TKVXPtr<IKVXUserInfos> UserInfosFromSOAP(const TUserInfos& ARecord) {
  // The token record's raw pointer is passed on; when the record has no token it is null, and the
  // infos get a null token.
  return MakeKVX<TKVXUserInfos>(
      UserBaseInfosFromSOAP(ARecord), ARecord.userId.Get(), ARecord.onlineStatus.Get(),
      UserTokenFromSOAP(ARecord.userToken.Get().get()), FeaturesFromSOAP(ARecord.features));
}

TKVXPtr<IKVXMeetingUserInfos> MeetingUserInfosFromSOAP(const TMeetingUserInfos& ARecord) {
  // The record's user part is built first. The meeting constructor's Assign finds no call state in
  // it, so the default stays until SetCallState overwrites it.
  auto infos = MakeKVX<TKVXMeetingUserInfos>(UserInfosFromSOAP(ARecord));
  infos->SetCallState(ARecord.callState.Get());
  return infos;
}

TKVXPtr<IKVXContactInfos> ContactInfosFromSOAP(const ContactInfos& ARecord) {
  return MakeKVX<TKVXContactInfos>(
      UserBaseInfosFromSOAP(ARecord), ARecord.userId.Get(), ARecord.onlineStatus.Get(),
      FeaturesFromSOAP(ARecord.features), ARecord.source.Get(), ARecord.sourcePersonal.Get(),
      ARecord.sourceSubscription.Get(), ARecord.sourceSubscriptionLdap.Get());
}

void FillSOAPUserBaseInfos(const TKVXPtr<IKVXUserBaseInfos>& AInfos, UserBaseInfos& ARecord) {
  // AInfos must not be null, since it is dereferenced without a check.
  ARecord.email.Set(AInfos->GetEmail());
  ARecord.firstName.Set(AInfos->GetFirstName());
  ARecord.lastName.Set(AInfos->GetLastName());
  ARecord.language.Set(AInfos->GetLanguage());
  ARecord.timeZoneID.Set(AInfos->GetTimeZoneID());
}

void FillSOAPUserEditingInfos(const TKVXPtr<IKVXUserEditingInfos>& AInfos,
                              UserEditingInfos& ARecord) {
  FillSOAPUserBaseInfos(AInfos, ARecord);
  ARecord.password.Set(AInfos->GetPassword());
}

std::unique_ptr<UserBaseInfos> UserBaseInfosToSOAP(const TKVXPtr<IKVXUserBaseInfos>& AInfos) {
  auto record = std::make_unique<UserBaseInfos>();
  FillSOAPUserBaseInfos(AInfos, *record);
  return record;
}

std::unique_ptr<UserEditingInfos> UserEditingInfosToSOAP(
    const TKVXPtr<IKVXUserEditingInfos>& AInfos) {
  auto record = std::make_unique<UserEditingInfos>();
  FillSOAPUserEditingInfos(AInfos, *record);
  return record;
}

}  // namespace kvx
