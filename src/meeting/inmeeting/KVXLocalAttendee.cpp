/*
 * Builds detached attendee copies: the constructor takes the five values directly, Assign pulls
 * them through another attendee's getters, and Clone combines both by making a blank attendee and
 * assigning this one into it.
 */
#include "meeting/inmeeting/KVXLocalAttendee.h"

namespace kvx {

TKVXLocalAttendee::TKVXLocalAttendee(int32_t ASessionID, bool AIsSpecialGatewayUser,
                                     TKVXInMeetingRights ARights, std::string ALogin,
                                     std::string ANickName)
    : FSessionID(ASessionID),
      FNickName(std::move(ANickName)),
      FLogin(std::move(ALogin)),
      FRights(ARights),
      FIsSpecialGatewayUser(AIsSpecialGatewayUser) {}

void TKVXLocalAttendee::Assign(const TKVXPtr<IKVXAttendee>& ASource) {
  if (!ASource) return;
  FSessionID = ASource->GetSessionID();
  FNickName = ASource->GetNickName();
  FLogin = ASource->GetLogin();
  FRights = ASource->GetRights();
  FIsSpecialGatewayUser = ASource->IsSpecialGatewayUser();
}

TKVXPtr<IKVXCloneable> TKVXLocalAttendee::Clone() {
  // Every placeholder value here is overwritten by the Assign below.
  const auto copy = MakeKVX<TKVXLocalAttendee>(0, false, TKVXInMeetingRights(0), "", "");
  // The copy reads this attendee's getters once and keeps its own values afterwards.
  copy->Assign(TKVXPtr<IKVXAttendee>(this));
  return copy;
}

}  // namespace kvx
