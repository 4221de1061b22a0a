/*
 * Declares the synchronous meeting client, which keeps the web-service helper it is built with and
 * implements each operation of IKVXMeetingWebService, and the asynchronous meeting service, whose
 * methods mirror those operations but each return an operation (TOp) instead of a result.
 * MeetingEditingInfosToSOAP turns client-side editing infos into the SOAP editing element.
 * NewAsyncMeetingServiceFactory builds the generic async-service factory for meetings from a
 * proxy-settings cache and a proxy-settings retriever factory.
 */
#pragma once
// The meeting clients and factory (threads: KVXMeetingWebService.h).

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "config/legacy/KVXProxySettings.h"
#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/meeting/KVXMeetingWebService.h"

namespace kvx {

// Its only field is the helper, which is const, so every call of one instance goes through the
// same helper for the object's whole life.
class TKVXMeetingWebService : public TKVXInterfacedObject, public virtual IKVXMeetingWebService {
 public:
  explicit TKVXMeetingWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  // Hands out the helper passed to the constructor, shared rather than copied.
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FWebServiceHelper; }
  TKVXPtr<IKVXInterfaceList> GetMyMeetingsToAttend() override;
  // History is paged: AStartIndex and ACount pick the window, and the result is a paged list
  // rather than the plain list that GetMyMeetingsToAttend returns.
  TKVXPtr<IKVXPaginedList> GetMyMeetingsHistory(int64_t AStartIndex, int64_t ACount) override;
  TKVXPtr<IKVXMeetingFullInfos> GetMeetingFullInfos(int64_t AMeetingId) override;
  void StopMeeting(int64_t AMeetingId) override;
  void DeleteMeeting(int64_t AMeetingId) override;
  void DeleteMeetingWithoutSendingEmails(int64_t AMeetingId) override;
  void UpdateMeeting(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) override;
  // Returns the new meeting's id, while UpdateMeeting returns nothing; both take the same editing
  // infos.
  int64_t CreateMeeting(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) override;
  TKVXPtr<IKVXMeetingEditingInfos> GetMyDefaultMeetingInfos(const std::string& AEmail,
                                                            const std::string& AFirstName,
                                                            const std::string& ALastName,
                                                            bool AIsCall) override;
  int32_t ValidateMeetingInfos(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) override;
  int32_t ConnectToMeeting(const std::string& AUniqueMeetingId) override;
  void DisconnectFromMeeting(const std::string& AUniqueMeetingId,
                             const std::string& AEmail) override;
  int64_t MakeCall(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) override;
  void RejectCall(int64_t AMeetingId, const std::string& AUserEmail) override;
  void startRecordingMeeting(int64_t AMeetingId) override;
  void stopRecordingMeeting(int64_t AMeetingId) override;

 private:
  const TKVXPtr<IKVXWebServiceHelper> FWebServiceHelper;
};

// Takes TKVXAsyncService's constructors unchanged and adds no fields. Its operations match the
// synchronous client one to one, with editing infos passed as TEditing, except that
// DeleteMeetingWithoutSendingEmails has no asynchronous counterpart.
class TKVXAsyncMeetingService : public TKVXAsyncService, public virtual IKVXAsyncMeetingService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TOp GetMyMeetingsToAttend() override;
  TOp GetMyMeetingsHistory(int64_t AStartIndex, int64_t ACount) override;
  TOp GetMeetingFullInfos(int64_t AMeetingId) override;
  TOp StopMeeting(int64_t AMeetingId) override;
  TOp DeleteMeeting(int64_t AMeetingId) override;
  TOp ValidateMeetingInfos(const TEditing& AMeetingInfos) override;
  TOp GetMyDefaultMeetingInfos(const std::string& AEmail, const std::string& AFirstName,
                               const std::string& ALastName, bool AIsCall) override;
  TOp UpdateMeeting(const TEditing& AMeetingEditingInfos) override;
  TOp CreateMeeting(const TEditing& AMeetingEditingInfos) override;
  TOp ConnectToMeeting(const std::string& AUniqueMeetingId) override;
  TOp DisconnectFromMeeting(const std::string& AUniqueMeetingId,
                            const std::string& AEmail) override;
  TOp MakeCall(const TEditing& AMeetingEditingInfos) override;
  TOp RejectCall(int64_t AMeetingId, const std::string& AUserEmail) override;
  TOp startRecordingMeeting(int64_t AMeetingId) override;
  TOp stopRecordingMeeting(int64_t AMeetingId) override;
};

// The SOAP editing element of AInfos (nil attendees skipped, no list sends none, the start
// date in UTC, " (audio only)" appended once to the subject of an audio-only meeting).
std::unique_ptr<MeetingEditingInfos> MeetingEditingInfosToSOAP(
    const TKVXPtr<IKVXMeetingEditingInfos>& AInfos);

// Both arguments are taken by value as shared pointers; the result is typed as the generic
// async-service factory, not as a meeting-specific one.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncMeetingServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);

}  // namespace kvx
