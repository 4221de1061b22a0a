/*
 * Declares the REST client interfaces, their result types, and the asynchronous counterparts that
 * wrap each client call in an operation. One macro makes every result type as an empty interface.
 * It carries only an IID and inherits cloning from IKVXCloneable, so nothing here reads their
 * fields. The IIDs let Supports<> find an interface on an object, which is how the async closures
 * reach the right client.
 */
#pragma once
// The first-generation REST clients of the meeting server that the asynchronous layer calls:
// meeting attendees, activities and user registration. Declared here, made by the REST layer;
// every operation raises on failure. Their results are cloneable records passed through to the
// scenes. Synchronous clients run on the worker of one call; asynchronous services are used on
// the main thread.

#include <string>
#include <vector>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXCloneable.h"
#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/timezone/KVXTimeZone.h"

namespace kvx {

// Explicit uint8_t storage. The enumerators take the values 0, 1, 2 in order, so reordering them
// changes their numeric values.
enum class WaitingUserStatus : uint8_t { APPROVED, REJECTED, PENDING };
// NONE is 0, then WAITING 1, ATTENDEE 2, ORGANIZER 3.
enum class UserMeetingStatus : uint8_t { NONE, WAITING, ATTENDEE, ORGANIZER };

// Defines Name as an interface with no members of its own beyond the IID built from Guid. The
// trailing semicolon comes from each use.
#define KVX_REST_RECORD(Name, Guid)                 \
  class Name : public virtual IKVXCloneable {       \
   public:                                          \
    static constexpr TKVXGuid IID = KVX_GUID(Guid); \
  }
KVX_REST_RECORD(IKVXMeetingAttendeeInfos, "{0A7E3C51-9B24-4D86-8F10-5C2E7A9B3D64}");
KVX_REST_RECORD(IKVXExtendedMeetingUIDResult, "{71D4B8E2-3F05-4A69-9C27-E0B6F1A8C352}");
KVX_REST_RECORD(IKVXAnonymousJoinMeetingResult, "{C2F91A06-7E38-4B5D-A4C1-9D3E0B7F6A28}");
KVX_REST_RECORD(IKVXWaitingListResult, "{5B36E0D9-A1C7-4F82-B9E4-2D7C8F0A1E95}");
KVX_REST_RECORD(IKVXMyStatusResult, "{E8A25F73-0C91-4D3B-8E6A-47B1D9C2F0A6}");
KVX_REST_RECORD(IKVXWaitingRequestStatusResult, "{3D0C7B48-E6F2-4915-A8D3-B5F9E1C07A42}");
KVX_REST_RECORD(IKVXUserMeResult, "{96F1E2A5-4B73-4C08-9D6E-0A3F7B5C1D89}");
KVX_REST_RECORD(IKVXUserMeFeaturesResult, "{2C58A9D0-71E6-4F3A-B240-E9C6D3A7F815}");
// IActivity is also an input: the activities calls take activity records back in order to mark or
// delete them.
KVX_REST_RECORD(IActivity, "{A47D0E3C-28B9-4E51-8F76-1C0D9B3A5E27}");
KVX_REST_RECORD(IActivityFeed, "{6F93C1B8-D054-4A27-9E8B-3A5F2C7D0E61}");
KVX_REST_RECORD(IActivitiesInfo, "{D1B6E47A-9C30-4F85-A2E9-7B0C5D3F8A14}");
KVX_REST_RECORD(IKVXConstraints, "{48E0A2D7-B5C1-4E69-8F34-C9A7D0E2B563}");
KVX_REST_RECORD(IKVXUserRegistration, "{B03F9C6E-1A57-4D28-9B8E-5E2D7A0C4F91}");
#undef KVX_REST_RECORD

class IKVXMeetingAttendeeWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7E2A4D90-C618-4B35-A0F7-D3B9E5C1A286}");
  // The parameter is named AMeetingUID here, while the async GetInfos calls it AUID; the same
  // string is passed straight through.
  virtual TKVXPtr<IKVXMeetingAttendeeInfos> GetInfos(const std::string& AMeetingUID) = 0;
  // The meeting is looked up by the SUMI and PIN code pair. The result is an extended record, not
  // a bare UID string.
  virtual TKVXPtr<IKVXExtendedMeetingUIDResult> GetMeetingUID(const std::string& ASUMI,
                                                              const std::string& APinCode) = 0;
  virtual void PostJoinMeeting(const std::string& AMeetingUID) = 0;
  virtual TKVXPtr<IKVXAnonymousJoinMeetingResult> PostAnonymousJoinMeeting(
      const std::string& AMeetingUID, const std::string& AFullname) = 0;
  virtual void PatchWaitingUserStatus(const std::string& AMeetingUID, WaitingUserStatus AStatus,
                                      const std::string& ARequestUID) = 0;
  // User keys are plain strings. When called from an async closure, the vector taken by reference
  // is the closure's own copy.
  virtual void DeleteAttendees(const std::string& AMeetingUID,
                               const std::vector<std::string>& AUserKeys) = 0;
  virtual void PatchAttendeesStatus(const std::string& AMeetingUID, UserMeetingStatus AStatus,
                                    const std::vector<std::string>& AUserKeys) = 0;
  virtual TKVXPtr<IKVXWaitingListResult> GetWaitingList(const std::string& AMeetingUID) = 0;
  virtual TKVXPtr<IKVXMyStatusResult> GetMyStatus(const std::string& AMeetingUID) = 0;
  virtual TKVXPtr<IKVXWaitingRequestStatusResult> GetWaitingRequestStatus(
      const std::string& ARequestUID) = 0;
  virtual TKVXPtr<IKVXUserMeResult> GetUserMe() = 0;
  virtual TKVXPtr<IKVXUserMeFeaturesResult> GetUserMeFeatures() = 0;
};

class IKVXActivitiesWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{F50B8E21-3D96-4A7C-B1E8-6C4A0D9F2B37}");
  // Both dates are TKVXLocalDateTime values from the time-zone module; ACount is a signed 32-bit
  // value.
  virtual TKVXPtr<IActivityFeed> GetActivityFeed(TKVXLocalDateTime AFirstDate, int32_t ACount,
                                                 bool AOnlyNotRead,
                                                 TKVXLocalDateTime AAfterDate) = 0;
  virtual TKVXPtr<IActivitiesInfo> GetActivitiesInfo() = 0;
  // The three SetRead overloads differ only in target: a list of activity records, one entity UID,
  // or none. Value is the flag they pass.
  virtual void SetRead(const std::vector<TKVXPtr<IActivity>>& AActivities, bool Value) = 0;
  virtual void SetRead(const std::string& AEntityUID, bool Value) = 0;
  virtual void SetRead(bool Value) = 0;
  // Delete with no argument and Delete with an activity are separate calls, and the async service
  // keeps both.
  virtual void Delete() = 0;
  virtual void Delete(const TKVXPtr<IActivity>& AActivity) = 0;
};

class IKVXUserRegistrationWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{29C7D0A4-E85B-4F16-9A3D-B7E1C6F0548A}");
  virtual TKVXPtr<IKVXConstraints> GetConstraints() = 0;
  virtual TKVXPtr<IKVXUserRegistration> Signup(const std::string& AEmail,
                                               const std::string& AFirstname,
                                               const std::string& ALastname,
                                               const TKVXSecureString& APassword) = 0;
  virtual void RegistrationEmail(const std::string& AEmail) = 0;
};

// TOp is the operation handle each method returns. TKeys is reused by the implementation's
// declarations.
class IKVXAsyncMeetingAttendeeService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8B1F6E3D-0A72-4C59-B4E6-D2A9C7F3E015}");
  using TOp = TKVXPtr<IKVXAsyncServiceOperation>;
  using TKeys = std::vector<std::string>;
  virtual TOp GetInfos(const std::string& AUID) = 0;
  virtual TOp GetMeetingUID(const std::string& ASUMI, const std::string& APinCode) = 0;
  virtual TOp PostJoinMeeting(const std::string& AMeetingUID) = 0;
  virtual TOp PostAnonymousJoinMeeting(const std::string& AMeetingUID,
                                       const std::string& AFullname) = 0;
  virtual TOp PatchWaitingUserStatus(const std::string& AMeetingUID, WaitingUserStatus AStatus,
                                     const std::string& ARequestUID) = 0;
  virtual TOp DeleteAttendees(const std::string& AMeetingUID, const TKeys& AUserKeys) = 0;
  virtual TOp PatchAttendeesStatus(const std::string& AMeetingUID, UserMeetingStatus AStatus,
                                   const TKeys& AUserKeys) = 0;
  virtual TOp GetWaitingList(const std::string& AMeetingUID) = 0;
  virtual TOp GetMyStatus(const std::string& AMeetingUID) = 0;
  virtual TOp GetWaitingRequestStatus(const std::string& ARequestUID) = 0;
  virtual TOp GetUserMe() = 0;
  virtual TOp GetUserMeFeatures() = 0;
};

class IKVXAsyncActivitiesService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{D64A0B92-5E17-4F3C-A8D1-0C7E9B2F6A53}");
  using TOp = TKVXPtr<IKVXAsyncServiceOperation>;
  // GetActivities is the async name for GetActivityFeed; its parameters are the same in number and
  // order.
  virtual TOp GetActivities(TKVXLocalDateTime AFirstDate, int32_t ACount, bool AOnlyNotRead,
                            TKVXLocalDateTime AAfterDate) = 0;
  virtual TOp GetActivitiesInfo() = 0;
  virtual TOp Delete(const TKVXPtr<IActivity>& AActivity) = 0;
  virtual TOp Delete() = 0;
  virtual TOp SetRead(bool AValue) = 0;
  virtual TOp SetRead(const std::vector<TKVXPtr<IActivity>>& AActivities, bool value) = 0;
  virtual TOp SetRead(const std::string& AEntityUID, bool value) = 0;
};

class IKVXAsyncUserRegistrationService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1E85C3F7-B960-4A2D-9F0B-A6D4E8C2B179}");
  using TOp = TKVXPtr<IKVXAsyncServiceOperation>;
  // In the implementation, each method calls the REST method of the same name. Signup's password
  // is first copied into a local that the closure captures.
  virtual TOp GetConstraints() = 0;
  // The password's buffer is held (shared, not copied) until the call ran.
  virtual TOp Signup(const std::string& AEmail, const std::string& AFirstname,
                     const std::string& ALastname, const TKVXSecureString& APassword) = 0;
  virtual TOp RegistrationEmail(const std::string& AEmail) = 0;
};

}  // namespace kvx
