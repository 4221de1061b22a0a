/*
 * Concrete classes behind the meeting interfaces. TKVXMeetingBaseInfos holds every base field with
 * inline accessors and a virtual CopyTo. The listing and editing classes derive from it and the
 * full class derives from editing, each overriding Validate and CopyTo to add its own fields.
 * History entries, conference calls, SIP providers and paged lists stand alone. The conference
 * call and SIP provider keep all their fields const and set them once in the constructor. Every
 * class here except the base implements IKVXCloneable.
 */
#pragma once
// The meeting descriptions (threads: KVXMeetingInfos.h).

#include "webservices/services/meeting/KVXMeetingInfos.h"

namespace kvx {

// Not cloneable itself. Each concrete subclass creates an object of its own type and fills it by
// calling CopyTo.
class TKVXMeetingBaseInfos : public TKVXInterfacedObject, public virtual IKVXMeetingBaseInfos {
 public:
  int32_t GetDuration() override { return FDuration; }
  void SetDuration(int32_t A) override { FDuration = A; }
  int64_t GetMeetingId() override { return FMeetingId; }
  void SetMeetingId(int64_t A) override { FMeetingId = A; }
  bool GetMustSendEmails() override { return FMustSendEmails; }
  void SetMustSendEmails(bool A) override { FMustSendEmails = A; }
  std::string GetCreatorEmail() override { return FCreatorEmail; }
  void SetCreatorEmail(const std::string& AValue) override;
  TKVXLocalDateTime GetStartDate() override { return FStartDate; }
  void SetStartDate(TKVXLocalDateTime A) override { FStartDate = A; }
  std::string GetTimeZone() override { return FTimeZone; }
  void SetTimeZone(const std::string& A) override { FTimeZone = A; }
  bool GetStarted() override { return FStarted; }
  void SetStarted(bool A) override { FStarted = A; }
  bool GetStrictDuration() override { return FStrictDuration; }
  void SetStrictDuration(bool A) override { FStrictDuration = A; }
  std::string GetSubject() override { return FSubject; }
  void SetSubject(const std::string& A) override { FSubject = A; }
  void SetOrganizersEmails(const std::vector<std::string>& A) override { FOrganizersEmails = A; }
  std::vector<std::string> GetOrganizersEmails() override { return FOrganizersEmails; }
  // Moderators are outside the interface and reachable only through this concrete class. CopyTo
  // still carries them over.
  std::vector<std::string> GetModeratorsEmails() { return FModeratorsEmails; }
  void SetModeratorsEmails(const std::vector<std::string>& A) { FModeratorsEmails = A; }
  bool GetCall() override { return FCall; }
  void SetCall(bool A) override { FCall = A; }
  bool GetAudioOnly() override { return FAudioOnly; }
  void SetAudioOnly(bool A) override { FAudioOnly = A; }
  MeetingState GetState() override { return FState; }
  void SetState(MeetingState A) override { FState = A; }
  void SetMeetingMode(MeetingMode A) override { FMeetingMode = A; }
  MeetingMode GetMeetingMode() override { return FMeetingMode; }
  void SetMeetingType(MeetingType A) override { FMeetingType = A; }
  MeetingType GetMeetingType() override { return FMeetingType; }
  void SetMeetingOptions(const ArrayOfMeetingOption& A) override { FMeetingOptions = A; }
  ArrayOfMeetingOption GetMeetingOptions() override { return FMeetingOptions; }
  void SetAllowPINCode(bool A) override { FAllowPINCode = A; }
  bool GetAllowPINCode() override { return FAllowPINCode; }
  void SetAllowWebRTC(bool A) override { FAllowWebRTC = A; }
  bool GetAllowWebRTC() override { return FAllowWebRTC; }
  void SetAllowPhone(bool A) override { FAllowPhone = A; }
  bool GetAllowPhone() override { return FAllowPhone; }
  void SetAllowMeetingRoom(bool A) override { FAllowMeetingRoom = A; }
  bool GetAllowMeetingRoom() override { return FAllowMeetingRoom; }
  bool Validate() override;
  std::string ToString() override;
  bool Equals(const TKVXPtr<IKVXMeetingBaseInfos>& Value) override;

  // Copies this object's values into ATarget; the time zone and the allow flags stay behind.
  virtual void CopyTo(TKVXMeetingBaseInfos& ATarget);

 protected:
  // Held by value, so the getters return copies and editing a returned vector does not change the
  // object.
  std::vector<std::string> FOrganizersEmails, FModeratorsEmails;
  int32_t FDuration = 0;
  int64_t FMeetingId = 0;
  // New meetings send e-mails unless told otherwise; every other flag starts false.
  bool FMustSendEmails = true;
  std::string FCreatorEmail;
  TKVXLocalDateTime FStartDate;
  bool FStarted = false;
  std::string FTimeZone;
  bool FStrictDuration = false;
  std::string FSubject;
  // The state, mode and type start as scheduled, meeting and opened.
  MeetingState FState = MeetingState::SCHEDULED;
  bool FCall = false, FAudioOnly = false;
  MeetingMode FMeetingMode = MeetingMode::MEETING;
  MeetingType FMeetingType = MeetingType::OPENED;
  bool FAllowPINCode = false, FAllowWebRTC = false, FAllowPhone = false, FAllowMeetingRoom = false;
  // Copied by CopyTo and ignored by Equals.
  ArrayOfMeetingOption FMeetingOptions;
};

// A listing entry, as filled by MeetingListingInfosFromSOAP. Clone keeps the concrete type so that
// CopyTo copies the server and presenter fields too.
class TKVXMeetingListingInfosImpl : public TKVXMeetingBaseInfos,
                                    public virtual IKVXMeetingListingInfos,
                                    public virtual IKVXCloneable {
 public:
  TKVXPtr<IKVXCloneable> Clone() override;
  std::string GetServerAddress() override { return FServerAddress; }
  void SetServerAddress(const std::string& A) override { FServerAddress = A; }
  std::string GetServerRelayAddress() override { return FServerRelayAddress; }
  void SetServerRelayAddress(const std::string& A) override { FServerRelayAddress = A; }
  std::string GetPresenterName() override { return FPresenterName; }
  void SetPresenterName(const std::string& A) override { FPresenterName = A; }
  int64_t GetRemainingTime() override { return FRemainingTime; }
  void SetRemainingTime(int64_t A) override { FRemainingTime = A; }
  std::string GetUniqueMeetingId() override { return FUniqueMeetingId; }
  void SetUniqueMeetingId(const std::string& A) override { FUniqueMeetingId = A; }
  bool Validate() override;
  void CopyTo(TKVXMeetingBaseInfos& ATarget) override;

 private:
  std::string FServerAddress, FServerRelayAddress, FPresenterName;
  // Zero until set; Validate does not check it.
  int64_t FRemainingTime = 0;
  std::string FUniqueMeetingId;
};

// Shares no code with the base class. Its fields are stored separately, with no validation and no
// CopyTo, so Clone copies through the setters.
class TKVXMeetingHistoryInfosImpl : public TKVXInterfacedObject,
                                    public virtual IKVXMeetingHistoryInfos,
                                    public virtual IKVXCloneable {
 public:
  TKVXPtr<IKVXCloneable> Clone() override;
  int32_t GetcountAttachments() override { return FCountAttachments; }
  void SetCountAttachments(int32_t A) override { FCountAttachments = A; }
  std::string GetCreatorEmail() override { return FCreatorEmail; }
  void SetCreatorEmail(const std::string& A) override { FCreatorEmail = A; }
  int32_t GetDuration() override { return FDuration; }
  void SetDuration(int32_t A) override { FDuration = A; }
  int64_t GetMeetingId() override { return FMeetingId; }
  void SetMeetingId(int64_t A) override { FMeetingId = A; }
  std::string GetUniqueId() override { return FUniqueId; }
  void SetUniqueId(const std::string& A) override { FUniqueId = A; }
  TKVXLocalDateTime GetStartDateTime() override { return FStartDateTime; }
  void SetStartDateTime(TKVXLocalDateTime A) override { FStartDateTime = A; }
  std::string GetSubject() override { return FSubject; }
  void SetSubject(const std::string& A) override { FSubject = A; }

 private:
  int32_t FCountAttachments = 0;
  std::string FCreatorEmail;
  int32_t FDuration = 0;
  int64_t FMeetingId = 0;
  std::string FUniqueId;
  TKVXLocalDateTime FStartDateTime;
  std::string FSubject;
};

// Base infos plus attendees; also the base of the full infos, so CopyTo here serves both.
class TKVXMeetingEditingInfos : public TKVXMeetingBaseInfos,
                                public virtual IKVXMeetingEditingInfos,
                                public virtual IKVXCloneable {
 public:
  TKVXPtr<IKVXCloneable> Clone() override;
  TKVXPtr<IKVXInterfaceList> GetAttendees() override { return FAttendees; }
  void SetAttendees(const TKVXPtr<IKVXInterfaceList>& A) override { FAttendees = A; }
  std::string GetiCalendarUid() override { return FiCalendarUid; }
  void SetiCalendarUid(const std::string& A) override { FiCalendarUid = A; }
  std::string GetRecurrence() override { return FRecurrence; }
  void SetRecurrence(const std::string& A) override { FRecurrence = A; }
  bool RemoveAttendeeByEmail(const std::string& AEmail) override;
  bool Validate() override;
  std::string ToString() override;
  void CopyTo(TKVXMeetingBaseInfos& ATarget) override;

 protected:
  // Null until SetAttendees and shared by pointer with clones, so changes to the list show in
  // every copy.
  TKVXPtr<IKVXInterfaceList> FAttendees;
  std::string FiCalendarUid, FRecurrence;
};

// Cloneable through the editing class; its own Clone creates a full object so that the conference
// call and unique id are copied too.
class TKVXMeetingFullInfos : public TKVXMeetingEditingInfos, public virtual IKVXMeetingFullInfos {
 public:
  TKVXPtr<IKVXCloneable> Clone() override;
  TKVXPtr<IKVXConfCallInfos> GetConfCall() override { return FConfCall; }
  void SetConfCall(const TKVXPtr<IKVXConfCallInfos>& A) override { FConfCall = A; }
  std::string GetUniqueMeetingId() override { return FUniqueMeetingId; }
  void SetUniqueMeetingId(const std::string& A) override { FUniqueMeetingId = A; }
  bool Validate() override;
  void CopyTo(TKVXMeetingBaseInfos& ATarget) override;

 private:
  // Shared by pointer with clones.
  TKVXPtr<IKVXConfCallInfos> FConfCall;
  std::string FUniqueMeetingId;
};

// All four fields are const and set only by the constructor, so Clone builds a new object through
// the constructor rather than through CopyTo.
class TKVXConfCallInfos : public TKVXInterfacedObject,
                          public virtual IKVXConfCallInfos,
                          public virtual IKVXCloneable {
 public:
  // The provider list is moved in, so the object shares the caller's list rather than copying it.
  TKVXConfCallInfos(int32_t AAccessCode, int64_t AConfCallId,
                    TKVXPtr<IKVXInterfaceList> ASipProviders, bool AStarted)
      : FAccessCode(AAccessCode),
        FConfCallId(AConfCallId),
        FSipProviders(std::move(ASipProviders)),
        FStarted(AStarted) {}
  TKVXPtr<IKVXCloneable> Clone() override {
    return MakeKVX<TKVXConfCallInfos>(FAccessCode, FConfCallId, FSipProviders, FStarted);
  }
  int32_t GetAccessCode() override { return FAccessCode; }
  int64_t GetConfCallId() override { return FConfCallId; }
  TKVXPtr<IKVXInterfaceList> GetSipProviders() override { return FSipProviders; }
  bool GetStarted() override { return FStarted; }
  // The providers in the list are not checked one by one; only the list's presence counts.
  bool Validate() override { return FAccessCode >= 1 && FConfCallId > 0 && FSipProviders; }

 private:
  const int32_t FAccessCode;
  const int64_t FConfCallId;
  const TKVXPtr<IKVXInterfaceList> FSipProviders;
  const bool FStarted;
};

// Immutable like the conference call. Clone passes copies of the four strings and the id to a new
// instance.
class TKVXSipProviderInfos : public TKVXInterfacedObject,
                             public virtual IKVXSipProviderInfos,
                             public virtual IKVXCloneable {
 public:
  TKVXSipProviderInfos(std::string ACallNumber, std::string ACountryCode, std::string AName_,
                       std::string APrice, int64_t ASipProviderId)
      : FCallNumber(std::move(ACallNumber)),
        FCountryCode(std::move(ACountryCode)),
        FName_(std::move(AName_)),
        FPrice(std::move(APrice)),
        FSipProviderId(ASipProviderId) {}
  TKVXPtr<IKVXCloneable> Clone() override {
    return MakeKVX<TKVXSipProviderInfos>(FCallNumber, FCountryCode, FName_, FPrice, FSipProviderId);
  }
  std::string GetCallNumber() override { return FCallNumber; }
  std::string GetCountryCode() override { return FCountryCode; }
  std::string GetName() override { return FName_; }
  std::string GetPrice() override { return FPrice; }
  int64_t GetSipProviderId() override { return FSipProviderId; }
  bool Validate() override;

 private:
  const std::string FCallNumber, FCountryCode, FName_, FPrice;
  const int64_t FSipProviderId;
};

class TKVXPaginedList : public TKVXInterfacedObject,
                        public virtual IKVXPaginedList,
                        public virtual IKVXCloneable {
 public:
  // Starts with an empty list, so GetItems returns non-null until SetItems is given null.
  TKVXPaginedList() : FItems(NewInterfaceList()) {}
  // The item list is shared with the clone.
  TKVXPtr<IKVXCloneable> Clone() override;
  int32_t GetFirstIndex() override { return FFirstIndex; }
  void SetFirstIndex(int32_t A) override { FFirstIndex = A; }
  int32_t GetCount() override { return FCount; }
  // The count is stored apart from the items, and nothing here ties it to the list size.
  void SetCount(int32_t A) override { FCount = A; }
  TKVXPtr<IKVXInterfaceList> GetItems() override { return FItems; }
  void SetItems(const TKVXPtr<IKVXInterfaceList>& A) override { FItems = A; }

 private:
  int32_t FFirstIndex = 0, FCount = 0;
  TKVXPtr<IKVXInterfaceList> FItems;
};

// The listing element of the meeting and PIN-code services; not validated.
TKVXPtr<IKVXMeetingListingInfos> MeetingListingInfosFromSOAP(const MeetingListingInfos& ARecord);

}  // namespace kvx
