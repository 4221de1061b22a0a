#pragma once
// The meeting service: meetings to attend, history, full infos, defaults, validation, creation,
// update, calls, joining and recording. The synchronous client runs on the worker of one call;
// the asynchronous service is used on the main thread.

#include <string>

#include "webservices/KVXWebService.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/services/meeting/KVXMeetingInfos.h"

namespace kvx {

// Every operation raises EKVXWebServiceNotPrepared when no call can be made.
class IKVXMeetingWebService : public virtual IKVXWebService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4D9A27E6-B180-4F5C-9E37-0C6B1F8A2D94}");
  // The valid listings; invalid ones are dropped with a warning.
  virtual TKVXPtr<IKVXInterfaceList> GetMyMeetingsToAttend() = 0;
  virtual TKVXPtr<IKVXPaginedList> GetMyMeetingsHistory(int64_t AStartIndex, int64_t ACount) = 0;
  // An invalid reply (no attendees, among others) fails the call.
  virtual TKVXPtr<IKVXMeetingFullInfos> GetMeetingFullInfos(int64_t AMeetingId) = 0;
  virtual void StopMeeting(int64_t AMeetingId) = 0;
  virtual void DeleteMeeting(int64_t AMeetingId) = 0;
  virtual void DeleteMeetingWithoutSendingEmails(int64_t AMeetingId) = 0;
  virtual void UpdateMeeting(const TKVXPtr<IKVXMeetingEditingInfos>& AMeetingEditingInfos) = 0;
  // The new meeting's 64-bit id.
  virtual int64_t CreateMeeting(const TKVXPtr<IKVXMeetingEditingInfos>& AMeetingEditingInfos) = 0;
  virtual TKVXPtr<IKVXMeetingEditingInfos> GetMyDefaultMeetingInfos(const std::string& AEmail,
                                                                    const std::string& AFirstName,
                                                                    const std::string& ALastName,
                                                                    bool AIsCall) = 0;
  // The seats still available.
  virtual int32_t ValidateMeetingInfos(
      const TKVXPtr<IKVXMeetingEditingInfos>& AMeetingEditingInfos) = 0;
  // 0 organizer, 1 attendee.
  virtual int32_t ConnectToMeeting(const std::string& AUniqueMeetingId) = 0;
  virtual void DisconnectFromMeeting(const std::string& AUniqueMeetingId,
                                     const std::string& AEmail) = 0;
  virtual int64_t MakeCall(const TKVXPtr<IKVXMeetingEditingInfos>& AMeetingEditingInfos) = 0;
  virtual void RejectCall(int64_t AMeetingId, const std::string& AUserEmail) = 0;
  virtual void startRecordingMeeting(int64_t AMeetingId) = 0;
  virtual void stopRecordingMeeting(int64_t AMeetingId) = 0;
};

class IKVXAsyncMeetingService : public virtual IKVXAsyncService {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B72E0C45-9F16-4A83-8D5B-E3A1C7F04269}");
  using TOp = TKVXPtr<IKVXAsyncServiceOperation>;
  using TEditing = TKVXPtr<IKVXMeetingEditingInfos>;
  virtual TOp GetMyMeetingsToAttend() = 0;
  virtual TOp GetMyMeetingsHistory(int64_t AStartIndex, int64_t ACount) = 0;
  virtual TOp GetMeetingFullInfos(int64_t AMeetingId) = 0;
  virtual TOp StopMeeting(int64_t AMeetingId) = 0;
  virtual TOp DeleteMeeting(int64_t AMeetingId) = 0;
  virtual TOp ValidateMeetingInfos(const TEditing& AMeetingInfos) = 0;  // a TKVXInteger
  virtual TOp GetMyDefaultMeetingInfos(const std::string& AEmail, const std::string& AFirstName,
                                       const std::string& ALastName, bool AIsCall) = 0;
  virtual TOp UpdateMeeting(const TEditing& AMeetingEditingInfos) = 0;
  // A TKVXInt64 with the new id (it also answers IKVXInteger with the low 32 bits).
  virtual TOp CreateMeeting(const TEditing& AMeetingEditingInfos) = 0;
  virtual TOp ConnectToMeeting(const std::string& AUniqueMeetingId) = 0;  // a TKVXInteger
  virtual TOp DisconnectFromMeeting(const std::string& AUniqueMeetingId,
                                    const std::string& AEmail) = 0;
  virtual TOp MakeCall(const TEditing& AMeetingEditingInfos) = 0;  // a TKVXInt64
  virtual TOp RejectCall(int64_t AMeetingId, const std::string& AUserEmail) = 0;
  virtual TOp startRecordingMeeting(int64_t AMeetingId) = 0;
  virtual TOp stopRecordingMeeting(int64_t AMeetingId) = 0;
};

}  // namespace kvx
