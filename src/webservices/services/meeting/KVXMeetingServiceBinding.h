/*
 * Declares the meeting wire types, plus the two SOAP port interfaces and their implementations.
 * Each enumeration is paired with KVX_SOAP_ENUM, which lists its wire names in enumerator order.
 * Each record derives from TRemotable, holds TSoapValue members and returns its descriptor from
 * SoapDesc. The records form two chains from MeetingBaseInfos: editing then full infos, and
 * listing infos. Every Impl method forwards to Invoke with the operation name and its arguments,
 * and the two getter factories tie each Impl to its service's WSDL path.
 */
#pragma once
// The SOAP contract of the meeting service and of the PIN-code service (data namespace; the
// enumerations in the type namespace). Used by the worker thread of one call.

#include <memory>
#include <string>
#include <vector>

#include "webservices/services/contactserver/KVXContactServerBinding.h"
#include "webservices/soap/KVXSoapPortType.h"
#include "webservices/soap/KVXUserSoapTypes.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

// Values follow declaration order, so MEETING is 0, FUSION 1 and CONFERENCE 2 in the underlying
// uint8_t.
enum class MeetingMode : uint8_t { MEETING, FUSION, CONFERENCE };
KVX_SOAP_ENUM(MeetingMode, "MEETING", "FUSION", "CONFERENCE");
enum class MeetingState : uint8_t { SCHEDULED, STARTED, WAITING_TO_END, STOPPED };
KVX_SOAP_ENUM(MeetingState, "SCHEDULED", "STARTED", "WAITING_TO_END", "STOPPED");
enum class MeetingType : uint8_t { OPENED, SECURED };
KVX_SOAP_ENUM(MeetingType, "OPENED", "SECURED");
enum class MeetingOption : uint8_t { PIN_CODE, WEB_RTC, PSTN, SIP_H323 };
KVX_SOAP_ENUM(MeetingOption, "PIN_CODE", "WEB_RTC", "PSTN", "SIP_H323");
// ORGANIZER is 0 and ATTENDEE 1. ConnectToMeeting of the web service layer returns this value cast
// to int32_t.
enum class MeetingUserStatusType : uint8_t { ORGANIZER, ATTENDEE };
KVX_SOAP_ENUM(MeetingUserStatusType, "ORGANIZER", "ATTENDEE");
using ArrayOfMeetingOption = std::vector<MeetingOption>;

// Fields shared by the editing, full and listing records. Every member is a TSoapValue, read with
// Get and written with Set or Mutable by the web service layer.
class MeetingBaseInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<bool> call;
  TSoapValue<bool> audioOnly;
  TSoapValue<std::string> creatorEmail;
  TSoapValue<int32_t> duration;
  TSoapValue<int64_t> meetingId;
  TSoapValue<MeetingMode> mode;
  TSoapValue<bool> mustSendEmails;
  TSoapValue<ArrayOfMeetingOption> options;
  TSoapValue<std::vector<std::string>> organizersEmails;
  // Holds UTC. The web service layer converts it to local time when reading a reply and back to
  // UTC when sending.
  TSoapValue<TKVXSoapDateTime> startDate;
  TSoapValue<bool> started;
  TSoapValue<MeetingState> state;
  TSoapValue<bool> strictDuration;
  TSoapValue<std::string> subject;
  TSoapValue<std::string> timeZone;
  TSoapValue<MeetingType> type_;
};

// The record a client sends to create, update, validate or call a meeting. The full infos extend
// it with fields that only the server returns.
class MeetingEditingInfos : public MeetingBaseInfos {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  // Filled from the emails of the client's attendee objects. It is left untouched when the client
  // meeting has no attendee list.
  TSoapValue<std::vector<std::string>> attendeesEmails;
  TSoapValue<std::string> iCalendarUid;
  TSoapValue<std::string> recurrence;
  TSoapValue<std::string> serverFQDN;  // never assigned by the client
};

// One entry of the meetings-to-attend listing. It adds server addresses, remaining time and a
// unique id to the base fields.
class MeetingListingInfos : public MeetingBaseInfos {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<int64_t> remainingTime;
  TSoapValue<std::string> serverAddress;
  TSoapValue<std::string> serverRelay;
  TSoapValue<std::string> uniqueId;
};

class SipProviderInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::string> callNumber;
  TSoapValue<std::string> countryCode;
  TSoapValue<std::string> name_;
  TSoapValue<std::string> price;
  TSoapValue<int64_t> sipProviderId;
};

class ConfCallInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<int32_t> accessCode;
  TSoapValue<int64_t> confCallId;
  // Owned provider records; null entries are skipped when the web service layer copies them.
  TSoapValue<std::vector<std::unique_ptr<SipProviderInfos>>> sipProviders;
  TSoapValue<bool> started;
};

class MeetingFullInfos : public MeetingEditingInfos {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  // Each attendee is converted with MeetingUserInfosFromSOAP. When this list is empty, the client
  // object's attendees stay null.
  TSoapValue<std::vector<std::unique_ptr<TMeetingUserInfos>>> attendees;
  TSoapValue<std::unique_ptr<ConfCallInfos>> confCall;
  TSoapValue<std::string> uniqueId;
};

class MeetingHistoryInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  // Carried as 64-bit here, but the client history entry stores it as 32-bit, keeping only the low
  // 32 bits.
  TSoapValue<int64_t> countAttachments;
  TSoapValue<std::string> creatorEmail;
  TSoapValue<int32_t> duration;
  TSoapValue<int64_t> meetingId;
  TSoapValue<std::string> uniqueId;
  TSoapValue<TKVXSoapDateTime> startDateTime;
  TSoapValue<std::string> subject;
};

class MeetingsHistoryInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  // count and firstIndex describe the page as the server reports it. The items can be fewer,
  // because null entries are skipped.
  TSoapValue<int32_t> count;
  TSoapValue<int32_t> firstIndex;
  TSoapValue<std::vector<std::unique_ptr<MeetingHistoryInfos>>> items;
};

// Reply of authenticateOnMeetingWithPinCode. It holds a meeting listing and a user record, and
// either of them may be nil.
class PinCodeAuthInfos : public TRemotable {
 public:
  const TSoapRecordDesc& SoapDesc() const override;
  TSoapValue<std::unique_ptr<MeetingListingInfos>> meetingInfos;
  TSoapValue<std::unique_ptr<TUserInfos>> userInfos;
};

using TMeetingListings = std::vector<std::unique_ptr<MeetingListingInfos>>;

// Obtained by IID through PreparePortType in the web service layer. Its arguments are positional,
// and each one's meaning is fixed by the client wrapper that calls it.
class MeetingServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{51C7E9A2-0D48-4B36-8F15-A2E6D9B0C374}");
  // nullptr when the reply holds no status.
  virtual std::unique_ptr<MeetingUserStatusType> connectToMeeting(const std::string& arg0) = 0;
  virtual std::string getCallState(int64_t arg0) = 0;
  virtual int32_t validateMeetingInfos(const MeetingEditingInfos& arg0) = 0;
  virtual TMeetingListings getMyMeetingsToAttend() = 0;
  virtual void startRecordingMeeting(int64_t arg0) = 0;
  virtual std::unique_ptr<MeetingsHistoryInfos> getMyMeetingsHistory(int64_t arg0,
                                                                     int64_t arg1) = 0;
  virtual int64_t createMeeting(const MeetingEditingInfos& arg0) = 0;
  virtual void disconnectFromMeeting(const std::string& arg0, const std::string& arg1) = 0;
  virtual int64_t makeCall(const MeetingEditingInfos& arg0) = 0;
  virtual void deleteMeetingWithoutSendingEmails(int64_t arg0) = 0;
  virtual void stopMeeting(int64_t arg0) = 0;
  virtual void updateMeeting(const MeetingEditingInfos& arg0) = 0;
  virtual std::unique_ptr<MeetingFullInfos> getMeetingFullInfos(int64_t arg0) = 0;
  virtual std::unique_ptr<MeetingEditingInfos> getMyDefaultMeetingInfos(bool arg0) = 0;
  virtual void cancelMeeting(int64_t arg0) = 0;
  virtual void rejectCall(int64_t arg0, const std::string& arg1) = 0;
  virtual void stopRecordingMeeting(int64_t arg0) = 0;
  virtual void deleteMeeting(int64_t arg0) = 0;
};

// Each override passes the operation name and its arguments unchanged to Invoke. The template
// argument of Invoke sets the type the reply is read as.
class TMeetingServicePortTypeImpl : public TKVXSoapPortType, public virtual MeetingServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  // Defined out of line because its text reply is parsed by hand.
  std::unique_ptr<MeetingUserStatusType> connectToMeeting(const std::string& arg0) override;
  std::string getCallState(int64_t arg0) override {
    return Invoke<std::string>({"getCallState"}, arg0);
  }
  int32_t validateMeetingInfos(const MeetingEditingInfos& arg0) override {
    return Invoke<int32_t>({"validateMeetingInfos"}, arg0);
  }
  TMeetingListings getMyMeetingsToAttend() override {
    // The only operation that returns a bare array, and the only one that names the element type
    // MeetingListingInfos beside the operation name.
    return Invoke<TMeetingListings>({"getMyMeetingsToAttend", "MeetingListingInfos"});
  }
  void startRecordingMeeting(int64_t arg0) override {
    Invoke<void>({"startRecordingMeeting"}, arg0);
  }
  std::unique_ptr<MeetingsHistoryInfos> getMyMeetingsHistory(int64_t arg0, int64_t arg1) override {
    // arg0 is the start index and arg1 the count, passed in that order by GetMyMeetingsHistory of
    // the web service layer.
    return Invoke<std::unique_ptr<MeetingsHistoryInfos>>({"getMyMeetingsHistory"}, arg0, arg1);
  }
  int64_t createMeeting(const MeetingEditingInfos& arg0) override {
    return Invoke<int64_t>({"createMeeting"}, arg0);
  }
  void disconnectFromMeeting(const std::string& arg0, const std::string& arg1) override {
    // arg0 is the unique meeting id and arg1 the email.
    Invoke<void>({"disconnectFromMeeting"}, arg0, arg1);
  }
  int64_t makeCall(const MeetingEditingInfos& arg0) override {
    return Invoke<int64_t>({"makeCall"}, arg0);
  }
  void deleteMeetingWithoutSendingEmails(int64_t arg0) override {
    Invoke<void>({"deleteMeetingWithoutSendingEmails"}, arg0);
  }
  void stopMeeting(int64_t arg0) override { Invoke<void>({"stopMeeting"}, arg0); }
  void updateMeeting(const MeetingEditingInfos& arg0) override {
    Invoke<void>({"updateMeeting"}, arg0);
  }
  std::unique_ptr<MeetingFullInfos> getMeetingFullInfos(int64_t arg0) override {
    return Invoke<std::unique_ptr<MeetingFullInfos>>({"getMeetingFullInfos"}, arg0);
  }
  std::unique_ptr<MeetingEditingInfos> getMyDefaultMeetingInfos(bool arg0) override {
    // arg0 is the call flag. The web service layer rejects the reply unless it names exactly one
    // organizer.
    return Invoke<std::unique_ptr<MeetingEditingInfos>>({"getMyDefaultMeetingInfos"}, arg0);
  }
  void cancelMeeting(int64_t arg0) override { Invoke<void>({"cancelMeeting"}, arg0); }
  void rejectCall(int64_t arg0, const std::string& arg1) override {
    Invoke<void>({"rejectCall"}, arg0, arg1);
  }
  void stopRecordingMeeting(int64_t arg0) override { Invoke<void>({"stopRecordingMeeting"}, arg0); }
  void deleteMeeting(int64_t arg0) override { Invoke<void>({"deleteMeeting"}, arg0); }
};

// A separate port for PIN-code authentication, with its own IID and WSDL path.
class PinCodeServicePortType : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B3F6A058-7C12-4E9D-A4B0-D1E8C5F2A967}");
  virtual std::unique_ptr<PinCodeAuthInfos> authenticateOnMeetingWithPinCode(
      const std::string& arg0, const std::string& arg1) = 0;
};

class TPinCodeServicePortTypeImpl : public TKVXSoapPortType, public virtual PinCodeServicePortType {
 public:
  using TKVXSoapPortType::TKVXSoapPortType;
  std::unique_ptr<PinCodeAuthInfos> authenticateOnMeetingWithPinCode(
      const std::string& arg0, const std::string& arg1) override {
    return Invoke<std::unique_ptr<PinCodeAuthInfos>>({"authenticateOnMeetingWithPinCode"}, arg0,
                                                     arg1);
  }
};

// Each call builds a new getter bound to the meeting Impl and the meeting service's relative WSDL
// path. The meeting web service factory takes this function as a template argument.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewMeetingServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TMeetingServicePortTypeImpl>>(
      "services/MeetingService?wsdl");
}
// Same as above, for the PIN-code Impl and its path.
inline TKVXPtr<IKVXWebServicePortTypeGetter> NewPinCodeServicePortTypeGetter() {
  return MakeKVX<TKVXWebServicePortTypeGetter<TPinCodeServicePortTypeImpl>>(
      "services/PinCodeService?wsdl");
}

}  // namespace kvx
