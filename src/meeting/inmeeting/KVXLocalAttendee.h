#pragma once
// A detached copy of an attendee: what a scene keeps of an attendee after the list has moved on.
// Any thread once made; Assign by its owner.

#include "foundation/object/KVXCloneable.h"
#include "meeting/inmeeting/KVXInMeetingRightsManager.h"

namespace kvx {

class TKVXLocalAttendee : public TKVXInterfacedObject,
                          public virtual IKVXCloneable,
                          public virtual IKVXAttendee {
 public:
  TKVXLocalAttendee(int32_t ASessionID, bool AIsSpecialGatewayUser, TKVXInMeetingRights ARights,
                    std::string ALogin, std::string ANickName);

  // Copies the five values of ASource; nullptr changes nothing.
  void Assign(const TKVXPtr<IKVXAttendee>& ASource);
  TKVXPtr<IKVXCloneable> Clone() override;

  int32_t GetSessionID() override { return FSessionID; }
  std::string GetNickName() override { return FNickName; }
  std::string GetLogin() override { return FLogin; }
  TKVXInMeetingRights GetRights() override { return FRights; }
  bool IsSpecialGatewayUser() override { return FIsSpecialGatewayUser; }

 private:
  int32_t FSessionID;
  std::string FNickName;
  std::string FLogin;
  TKVXInMeetingRights FRights;
  bool FIsSpecialGatewayUser;
};

}  // namespace kvx
