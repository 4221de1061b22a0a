#pragma once
// The in-meeting rights as the local user's scenes see them: attendees with their rights, the
// listeners told when rights are known or change, and the rights manager of the meeting (the
// connected-user list implements it). Names and numbers of rights sets; those are any thread,
// the rest main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comm/remote/KVXInMeetingRights.h"

namespace kvx {

class IKVXModerateDisplayerCallFactory;

class IKVXAttendee : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0E6B2D4F-8A13-4C57-B9E2-6F1A3C5D7E93}");
  virtual int32_t GetSessionID() = 0;
  virtual std::string GetNickName() = 0;
  virtual std::string GetLogin() = 0;
  virtual TKVXInMeetingRights GetRights() = 0;
  // A gateway participant: an H.323 or SIP room, a telephone line.
  virtual bool IsSpecialGatewayUser() = 0;
};

using TKVXAttendees = std::vector<TKVXPtr<IKVXAttendee>>;

class IKVXInMeetingRightsChangeAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DD88E5F2-97B2-4D3A-9593-63F1350022C9}");
  // The rights of AAttendee are known or changed.
  virtual void OnRightsChange(const TKVXPtr<IKVXAttendee>& AAttendee) = 0;
};

class IKVXInMeetingRightsManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1981DB50-D164-49BD-9849-32FE4E3D2F5F}");
  // The task that opens the moderation view when a moderator answers a rights request.
  virtual void SetModerateDisplayerCallFactory(
      const TKVXPtr<IKVXModerateDisplayerCallFactory>& AFactory) = 0;
  // Asks the server's moderators for one right; nothing changes locally.
  virtual void AskRight(TKVXInMeetingRight ARight) = 0;
  // The empty set while the local user's own entry has not arrived.
  virtual TKVXInMeetingRights GetMyRights() = 0;
  // nullptr while the local user's own entry has not arrived.
  virtual TKVXPtr<IKVXAttendee> GetMyAttendee() = 0;
  virtual int32_t GetMyID() = 0;
  // Sends AAttendee's whole new set to the server; false when the server is out of reach. The
  // caller checks the local user's own right to moderate.
  virtual bool GiveRights(const TKVXPtr<IKVXAttendee>& AAttendee, TKVXInMeetingRights ARights) = 0;
  virtual TKVXAttendees GetAttendeeList() = 0;
  // Duplicates allowed; hears the local user's rights at once when they are known.
  virtual void RegisterAsRightsChangeAware(
      const TKVXPtr<IKVXInMeetingRightsChangeAware>& AListener) = 0;
  // Removes the first registration.
  virtual void UnRegisterAsRightsChangeAware(
      const TKVXPtr<IKVXInMeetingRightsChangeAware>& AListener) = 0;
  // Announces the disconnection of that participant and forces it 2000 ms later.
  virtual void DisconnectAttendee(int32_t ASessionID) = 0;
  // False when no participant has this session id.
  virtual bool IsSpecialGatewayUser(int32_t ASessionID) = 0;
};

// The enumeration name of a right ("crCanShare").
std::string_view GetInMeetingRightName(TKVXInMeetingRight ARight);
// The set as a number, bit n for ordinal n, bits 6 and 7 included.
int32_t InMeetingRightsToInteger(TKVXInMeetingRights ARights);
// The names of the rights in the set, in ordinal order.
std::vector<std::string_view> InMeetingRightNames(TKVXInMeetingRights ARights);

}  // namespace kvx
