/*
 * Interfaces only, with no storage of their own. The base infos carry a meeting's schedule,
 * creator, flags, state, mode, type and options. Listing infos add server addresses, presenter and
 * remaining time. Editing infos add attendees, an iCalendar uid and a recurrence, and full infos
 * extend editing with a conference call and a unique meeting id. History entries, SIP providers
 * and conference calls do not derive from the base, and a paged list holds any items with a first
 * index and a count. Each interface carries an IID constant so that interface queries such as
 * Supports<> can find it.
 */
#pragma once
// The program's meeting descriptions: base, listing and history entries, editing and full
// infos with their telephone conference and dial-in numbers, and a page of the history. Value
// holders with validation, comparison and cloning; filled on a worker and handed to the main
// thread as clones. No lock of their own; their lists are the thread-safe interface lists, and
// clones share them.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/containers/KVXInterfaceList.h"
#include "foundation/object/KVXCloneable.h"
#include "webservices/services/meeting/KVXMeetingServiceBinding.h"
#include "webservices/timezone/KVXTimeZone.h"

namespace kvx {

// The root of the listing, editing and full meeting interfaces; the setters are meant to be called
// on the worker before the object is cloned for the main thread.
class IKVXMeetingBaseInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{0D6E2F91-4A37-4C85-B1E9-7F3A0C5D2B68}");
  virtual int32_t GetDuration() = 0;  // minutes
  virtual void SetDuration(int32_t AValue) = 0;
  virtual int64_t GetMeetingId() = 0;
  virtual void SetMeetingId(int64_t AValue) = 0;
  virtual bool GetMustSendEmails() = 0;
  virtual void SetMustSendEmails(bool AValue) = 0;
  virtual std::string GetCreatorEmail() = 0;
  virtual void SetCreatorEmail(const std::string& AValue) = 0;  // trimmed, lower-cased
  virtual TKVXLocalDateTime GetStartDate() = 0;                 // local time
  virtual void SetStartDate(TKVXLocalDateTime AValue) = 0;
  virtual std::string GetTimeZone() = 0;
  virtual void SetTimeZone(const std::string& AValue) = 0;
  virtual bool GetStarted() = 0;
  virtual void SetStarted(bool AValue) = 0;
  virtual bool GetStrictDuration() = 0;
  virtual void SetStrictDuration(bool AValue) = 0;
  virtual std::string GetSubject() = 0;
  virtual void SetSubject(const std::string& AValue) = 0;
  virtual void SetOrganizersEmails(const std::vector<std::string>& AValue) = 0;
  virtual std::vector<std::string> GetOrganizersEmails() = 0;
  virtual bool GetCall() = 0;
  virtual void SetCall(bool AValue) = 0;
  virtual bool GetAudioOnly() = 0;
  virtual void SetAudioOnly(bool AValue) = 0;
  virtual MeetingState GetState() = 0;
  virtual void SetState(MeetingState AValue) = 0;
  virtual void SetMeetingMode(MeetingMode AValue) = 0;
  virtual MeetingMode GetMeetingMode() = 0;
  virtual void SetMeetingType(MeetingType AValue) = 0;
  virtual MeetingType GetMeetingType() = 0;
  virtual void SetMeetingOptions(const ArrayOfMeetingOption& AValue) = 0;
  virtual ArrayOfMeetingOption GetMeetingOptions() = 0;
  virtual void SetAllowPINCode(bool AValue) = 0;
  virtual bool GetAllowPINCode() = 0;
  virtual void SetAllowWebRTC(bool AValue) = 0;
  virtual bool GetAllowWebRTC() = 0;
  virtual void SetAllowPhone(bool AValue) = 0;
  virtual bool GetAllowPhone() = 0;
  virtual void SetAllowMeetingRoom(bool AValue) = 0;
  virtual bool GetAllowMeetingRoom() = 0;
  // Implementations tighten this step by step: the base checks ranges and the creator e-mail, and
  // listing and full infos also require a nonzero id and a non-blank subject and unique id.
  virtual bool Validate() = 0;
  // "Subject=%s MeetingId=%d CreatorEmail=%s Start=YYYY-MM-DD HH:MM:SS Duration=%d".
  virtual std::string ToString() = 0;
  // Time zone, moderators, options and the allow flags take no part.
  virtual bool Equals(const TKVXPtr<IKVXMeetingBaseInfos>& Value) = 0;
};

// Adds the server addresses needed to join. A started listing entry is valid only if it names a
// server address.
class IKVXMeetingListingInfos : public virtual IKVXMeetingBaseInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E73B5A08-C29D-4F61-8A42-1D6F9E0B3C75}");
  virtual std::string GetServerAddress() = 0;
  virtual void SetServerAddress(const std::string& AValue) = 0;
  virtual std::string GetServerRelayAddress() = 0;
  virtual void SetServerRelayAddress(const std::string& AValue) = 0;
  virtual std::string GetPresenterName() = 0;
  virtual void SetPresenterName(const std::string& AValue) = 0;
  virtual int64_t GetRemainingTime() = 0;
  virtual void SetRemainingTime(int64_t AValue) = 0;
  virtual std::string GetUniqueMeetingId() = 0;
  virtual void SetUniqueMeetingId(const std::string& AValue) = 0;
};

// Does not derive from the base interface, so its creator e-mail, duration, id and subject are
// declared separately. The implementation stores the creator e-mail as given.
class IKVXMeetingHistoryInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{38A1D6F4-9B05-4E72-A3C8-F0E4B7D1A926}");
  virtual int32_t GetcountAttachments() = 0;
  virtual void SetCountAttachments(int32_t AValue) = 0;
  virtual std::string GetCreatorEmail() = 0;
  virtual void SetCreatorEmail(const std::string& AValue) = 0;
  virtual int32_t GetDuration() = 0;
  virtual void SetDuration(int32_t AValue) = 0;
  virtual int64_t GetMeetingId() = 0;
  virtual void SetMeetingId(int64_t AValue) = 0;
  virtual std::string GetUniqueId() = 0;
  virtual void SetUniqueId(const std::string& AValue) = 0;
  virtual TKVXLocalDateTime GetStartDateTime() = 0;
  virtual void SetStartDateTime(TKVXLocalDateTime AValue) = 0;
  virtual std::string GetSubject() = 0;
  virtual void SetSubject(const std::string& AValue) = 0;
};

// Adds attendees, an iCalendar uid and a recurrence to the base. An editing object stays invalid
// until an attendee list has been set.
class IKVXMeetingEditingInfos : public virtual IKVXMeetingBaseInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{A9C40E17-63B8-4D2F-95E1-C7B2A0F8D453}");
  virtual TKVXPtr<IKVXInterfaceList> GetAttendees() = 0;  // IKVXUserInfos; nullptr until set
  virtual void SetAttendees(const TKVXPtr<IKVXInterfaceList>& AValue) = 0;
  virtual std::string GetiCalendarUid() = 0;
  virtual void SetiCalendarUid(const std::string& AValue) = 0;
  virtual std::string GetRecurrence() = 0;
  virtual void SetRecurrence(const std::string& AValue) = 0;
  // Removes the first attendee whose e-mail is AEmail exactly.
  virtual bool RemoveAttendeeByEmail(const std::string& AEmail) = 0;
};

// Read-only: values come in only through the implementation's constructor.
class IKVXSipProviderInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5D02F8B6-1E49-4A73-B6C0-8E3D9F2A1C57}");
  virtual std::string GetCallNumber() = 0;
  virtual std::string GetCountryCode() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetPrice() = 0;
  virtual int64_t GetSipProviderId() = 0;
  virtual bool Validate() = 0;
};

// Read-only like the SIP provider. It is valid only with an access code of at least 1, a positive
// id and a provider list.
class IKVXConfCallInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{C16E3A90-B758-4F24-8D0E-2A9F7C4B6E13}");
  virtual int32_t GetAccessCode() = 0;
  virtual int64_t GetConfCallId() = 0;
  // Clones of a conference call return the same list object.
  virtual TKVXPtr<IKVXInterfaceList> GetSipProviders() = 0;
  virtual bool GetStarted() = 0;
  virtual bool Validate() = 0;
};

// Editing infos plus a conference call. Its Validate also adds the listing-style checks on the id,
// subject and unique id.
class IKVXMeetingFullInfos : public virtual IKVXMeetingEditingInfos {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{72F9B1C3-0A64-4E85-9D27-B5E1F3A0C846}");
  virtual TKVXPtr<IKVXConfCallInfos> GetConfCall() = 0;
  virtual void SetConfCall(const TKVXPtr<IKVXConfCallInfos>& AValue) = 0;
  // Declared separately from the listing interface's pair of the same name, since full infos do
  // not derive from listing infos.
  virtual std::string GetUniqueMeetingId() = 0;
  virtual void SetUniqueMeetingId(const std::string& AValue) = 0;
};

// One page of results: items plus the index of the first item and a count, which the setters keep
// apart from the item list.
class IKVXPaginedList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1BE84D07-F3A2-4C69-A5D1-E0C7B9F2A384}");
  virtual int32_t GetFirstIndex() = 0;
  virtual void SetFirstIndex(int32_t AValue) = 0;
  virtual int32_t GetCount() = 0;
  virtual void SetCount(int32_t AValue) = 0;
  // The implementation starts with an empty list, so this is non-null unless null is set.
  virtual TKVXPtr<IKVXInterfaceList> GetItems() = 0;
  virtual void SetItems(const TKVXPtr<IKVXInterfaceList>& AValue) = 0;
};

}  // namespace kvx
