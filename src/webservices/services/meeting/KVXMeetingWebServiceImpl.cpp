/*
 * Implements the synchronous meeting client and its asynchronous wrapper. Each synchronous method
 * gets the meeting port through MeetingPort, calls one SOAP operation, and converts between SOAP
 * records and client objects. CopyCommon and the read methods turn replies into client infos,
 * converting dates from UTC to local. MeetingEditingInfosToSOAP builds outgoing records and
 * converts dates back to UTC. A null or invalid reply raises EKVXSoapReplyError, except for
 * listing entries, which are dropped one by one. Each asynchronous method wraps the matching
 * synchronous call in an operation and boxes its result. NewAsyncMeetingServiceFactory ties both
 * layers to the meeting port getter.
 */
#include "webservices/services/meeting/KVXMeetingWebServiceImpl.h"

#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXLowerCase.h"
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/async/KVXCallWSCommand.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

// Appended to the subject of audio-only meetings before they are sent.
constexpr std::string_view KAudioOnly = " (audio only)";

// AGuard is the caller's local variable, so whatever PreparePortType stores there stays alive
// until the calling method returns, which is after the port call has finished.
TKVXPtr<MeetingServicePortType> MeetingPort(const TKVXPtr<IKVXWebServiceHelper>& AHelper,
                                            TKVXPtr<IKVXInterface>& AGuard) {
  auto port = PreparePortType<MeetingServicePortType>(AHelper, true, AGuard);
  // Every synchronous operation passes through here, so each one raises EKVXWebServiceNotPrepared
  // before converting any argument.
  if (!port) throw EKVXWebServiceNotPrepared("The meeting service cannot be called");
  return port;
}

// Copies the fields every meeting record shares into a client object. organizersEmails, options,
// timeZone and the record-specific fields are left to each caller. Works for any client type that
// has these setters: listing, full and editing alike.
template <class TInfos>
void CopyCommon(const MeetingBaseInfos& R, TInfos& I) {
  I.SetDuration(R.duration.Get());
  I.SetMeetingId(R.meetingId.Get());
  // The server sends UTC and the client object holds local time; MeetingEditingInfosToSOAP does
  // the reverse.
  I.SetStartDate(UTCToLocal(R.startDate));
  I.SetStarted(R.started.Get());
  I.SetStrictDuration(R.strictDuration.Get());
  I.SetSubject(R.subject.Get());
  I.SetMustSendEmails(R.mustSendEmails.Get());
  I.SetCreatorEmail(R.creatorEmail.Get());
  I.SetCall(R.call.Get());
  I.SetState(R.state.Get());
  I.SetMeetingMode(R.mode.Get());
  I.SetMeetingType(R.type_.Get());
  I.SetAudioOnly(R.audioOnly.Get());
}

}  // namespace

// Converts a client meeting into the outgoing SOAP record. Null attendee entries are skipped, but
// a non-null entry that is not an IKVXUserInfos throws EKVXException.
std::unique_ptr<MeetingEditingInfos> MeetingEditingInfosToSOAP(
    const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) {
  KVX_ASSERT(AInfos, "i");
  auto r = std::make_unique<MeetingEditingInfos>();
  // Mutable is reached only when the client has an attendee list. Without a list, attendeesEmails
  // stays as the new record created it.
  if (TKVXPtr<IKVXInterfaceList> attendees = AInfos->GetAttendees()) {
    auto& emails = r->attendeesEmails.Mutable();
    for (int i = 0; i < attendees->GetCount(); ++i) {
      TKVXPtr<IKVXInterface> item = attendees->Get(i);
      if (!item) continue;
      auto user = Supports<IKVXUserInfos>(item);
      if (!user) throw EKVXException("Invalid interface cast");
      emails.push_back(user->GetEmail());
    }
  }
  r->duration.Set(AInfos->GetDuration());
  r->meetingId.Set(AInfos->GetMeetingId());
  r->organizersEmails.Set(AInfos->GetOrganizersEmails());
  // Local time back to UTC, the reverse of CopyCommon.
  r->startDate.Set(LocalToUTC(AInfos->GetStartDate()));
  r->timeZone.Set(AInfos->GetTimeZone());
  r->started.Set(AInfos->GetStarted());
  r->strictDuration.Set(AInfos->GetStrictDuration());
  // Example: a subject Review with audio only set becomes Review (audio only). Sending that result
  // again leaves it unchanged, and without audio only the subject passes as is.
  std::string subject = AInfos->GetSubject();
  // Appended once: an update of a meeting read back from the server does not grow it again.
  if (AInfos->GetAudioOnly() && !std::string_view(subject).ends_with(KAudioOnly))
    subject += KAudioOnly;
  r->subject.Set(subject);
  r->mustSendEmails.Set(AInfos->GetMustSendEmails());
  r->iCalendarUid.Set(AInfos->GetiCalendarUid());
  r->recurrence.Set(AInfos->GetRecurrence());
  r->creatorEmail.Set(AInfos->GetCreatorEmail());
  r->call.Set(AInfos->GetCall());
  r->state.Set(AInfos->GetState());
  r->mode.Set(AInfos->GetMeetingMode());
  r->type_.Set(AInfos->GetMeetingType());
  r->options.Set(AInfos->GetMeetingOptions());
  r->audioOnly.Set(AInfos->GetAudioOnly());
  return r;
}

TKVXMeetingWebService::TKVXMeetingWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FWebServiceHelper(std::move(AHelper)) {
  KVX_ASSERT(FWebServiceHelper, "web service helper");
}

TKVXPtr<IKVXInterfaceList> TKVXMeetingWebService::GetMyMeetingsToAttend() {
  TKVXPtr<IKVXInterface> guard;
  const TMeetingListings reply = MeetingPort(FWebServiceHelper, guard)->getMyMeetingsToAttend();
  TKVXPtr<IKVXInterfaceList> list = NewCloneItemsList();
  for (const auto& r : reply) {
    // A null or invalid entry never ends the loop, so the result can hold fewer listings than the
    // reply.
    if (!r) continue;
    auto l = MakeKVX<TKVXMeetingListingInfosImpl>();
    CopyCommon(*r, *l);
    l->SetServerAddress(r->serverAddress.Get());
    l->SetServerRelayAddress(r->serverRelay.Get());
    l->SetRemainingTime(r->remainingTime.Get());
    l->SetUniqueMeetingId(r->uniqueId.Get());
    // Set after the common copy. The order does not matter, since CopyCommon never writes
    // organizersEmails.
    l->SetOrganizersEmails(r->organizersEmails.Get());
    if (l->Validate())
      list->Add(TKVXPtr<IKVXMeetingListingInfos>(l));
    else
      UtilsLogWarning(this, "%s", "Invalid MeetingListingInfos");
  }
  return list;
}

TKVXPtr<IKVXPaginedList> TKVXMeetingWebService::GetMyMeetingsHistory(int64_t AStartIndex,
                                                                     int64_t ACount) {
  TKVXPtr<IKVXInterface> guard;
  auto reply = MeetingPort(FWebServiceHelper, guard)->getMyMeetingsHistory(AStartIndex, ACount);
  // A null reply raises EKVXSoapReplyError rather than returning an empty page.
  if (!reply) throw EKVXSoapReplyError("The reply holds no history");
  auto page = MakeKVX<TKVXPaginedList>();
  // firstIndex and count are taken from the server as is. They are not recomputed from the items,
  // which can be fewer after null entries are skipped.
  page->SetFirstIndex(reply->firstIndex.Get());
  page->SetCount(reply->count.Get());
  for (const auto& h : reply->items.Get()) {
    if (!h) continue;
    auto item = MakeKVX<TKVXMeetingHistoryInfosImpl>();
    // The 64-bit count is narrowed to its low 32 bits, read as signed; a count of 3 stays 3.
    item->SetCountAttachments(int32_t(uint32_t(uint64_t(h->countAttachments.Get()))));
    item->SetCreatorEmail(h->creatorEmail.Get());
    item->SetDuration(h->duration.Get());
    item->SetMeetingId(h->meetingId.Get());
    item->SetUniqueId(h->uniqueId.Get());
    item->SetStartDateTime(UTCToLocal(h->startDateTime));
    item->SetSubject(h->subject.Get());
    page->GetItems()->Add(TKVXPtr<IKVXMeetingHistoryInfos>(item));
  }
  return page;
}

TKVXPtr<IKVXMeetingFullInfos> TKVXMeetingWebService::GetMeetingFullInfos(int64_t AMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  auto reply = MeetingPort(FWebServiceHelper, guard)->getMeetingFullInfos(AMeetingId);
  if (!reply) throw EKVXSoapReplyError("The reply holds no meeting");
  TKVXPtr<IKVXConfCallInfos> confCall;
  // A conference call object is built only when the reply has one; otherwise confCall stays null.
  if (const auto& c = reply->confCall.Get()) {
    TKVXPtr<IKVXInterfaceList> providers = NewCloneItemsList();
    // Each provider is copied field by field in constructor order: call number, country code,
    // name, price, id. Null entries are skipped.
    for (const auto& p : c->sipProviders.Get())
      if (p)
        providers->Add(MakeKVX<TKVXSipProviderInfos>(p->callNumber.Get(), p->countryCode.Get(),
                                                     p->name_.Get(), p->price.Get(),
                                                     p->sipProviderId.Get()));
    confCall = MakeKVX<TKVXConfCallInfos>(c->accessCode.Get(), c->confCallId.Get(), providers,
                                          c->started.Get());
  }
  TKVXPtr<IKVXInterfaceList> attendees;
  // attendees stays null, not an empty list, when the reply lists none.
  if (!reply->attendees.Get().empty()) {
    attendees = NewCloneItemsList();
    for (const auto& a : reply->attendees.Get())
      if (a) attendees->Add(MeetingUserInfosFromSOAP(*a));
  }
  auto full = MakeKVX<TKVXMeetingFullInfos>();
  full->SetAttendees(attendees);
  full->SetOrganizersEmails(reply->organizersEmails.Get());
  full->SetConfCall(confCall);
  // CopyCommon runs after attendees, organizers and the conference call are set. It touches none
  // of them, so the order is free.
  CopyCommon(*reply, *full);
  full->SetUniqueMeetingId(reply->uniqueId.Get());
  full->SetiCalendarUid(reply->iCalendarUid.Get());
  full->SetRecurrence(reply->recurrence.Get());
  full->SetMeetingOptions(reply->options.Get());
  // Validation runs on the assembled object, and a failure is both logged and raised.
  if (!full->Validate()) {
    UtilsLogWarning(this, "%s", "Invalid MeetingFullInfos");
    throw EKVXSoapReplyError("Invalid MeetingFullInfos");
  }
  return full;
}

void TKVXMeetingWebService::StopMeeting(int64_t AMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->stopMeeting(AMeetingId);
}

void TKVXMeetingWebService::DeleteMeeting(int64_t AMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->deleteMeeting(AMeetingId);
}

void TKVXMeetingWebService::DeleteMeetingWithoutSendingEmails(int64_t AMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->deleteMeetingWithoutSendingEmails(AMeetingId);
}

void TKVXMeetingWebService::UpdateMeeting(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) {
  TKVXPtr<IKVXInterface> guard;
  // The port is fetched before the infos are converted, so an unprepared service throws before
  // AInfos is read. The converted record is a temporary that lives until the call returns.
  auto port = MeetingPort(FWebServiceHelper, guard);
  port->updateMeeting(*MeetingEditingInfosToSOAP(AInfos));
}

int64_t TKVXMeetingWebService::CreateMeeting(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) {
  TKVXPtr<IKVXInterface> guard;
  auto port = MeetingPort(FWebServiceHelper, guard);
  return port->createMeeting(*MeetingEditingInfosToSOAP(AInfos));
}

TKVXPtr<IKVXMeetingEditingInfos> TKVXMeetingWebService::GetMyDefaultMeetingInfos(
    const std::string& AEmail, const std::string& AFirstName, const std::string& ALastName,
    bool AIsCall) {
  TKVXPtr<IKVXInterface> guard;
  auto reply = MeetingPort(FWebServiceHelper, guard)->getMyDefaultMeetingInfos(AIsCall);
  if (!reply) throw EKVXSoapReplyError("The reply holds no default meeting");
  if (reply->organizersEmails.Get().size() != 1 ||
      (!AEmail.empty() && KVXLowerCase(reply->creatorEmail.Get()) != KVXLowerCase(AEmail))) {
    UtilsLogWarning(this, "%s", "Invalid MeetingEditingInfos");
    throw EKVXSoapReplyError("Invalid MeetingEditingInfos");
  }
  // A registered, online user built from the reply's creator email and the caller's names. It
  // becomes both the only attendee and the only organizer.
  auto user = MakeKVX<TKVXUserInfos>(
      MakeKVX<TKVXUserBaseInfos>(EKVXUserType::REGISTERED, reply->creatorEmail.Get(), AFirstName,
                                 ALastName, "", ""),
      0, UserOnlineStatusType::ONLINE, nullptr, nullptr);
  auto editing = MakeKVX<TKVXMeetingEditingInfos>();
  TKVXPtr<IKVXInterfaceList> attendees = NewInterfaceList();
  attendees->Add(TKVXPtr<IKVXUserInfos>(user));
  editing->SetAttendees(attendees);
  // The reply's own organizer entry is only counted above, never copied. The organizer set here is
  // the creator email.
  editing->SetOrganizersEmails({user->GetEmail()});
  CopyCommon(*reply, *editing);
  editing->SetiCalendarUid(reply->iCalendarUid.Get());
  editing->SetRecurrence(reply->recurrence.Get());
  // A rejected object is logged and raised as a reply error, in the same way as an invalid full
  // infos reply.
  if (!editing->Validate()) {
    UtilsLogWarning(this, "%s", "Invalid MeetingEditingInfos");
    throw EKVXSoapReplyError("Invalid MeetingEditingInfos");
  }
  return editing;
}

int32_t TKVXMeetingWebService::ValidateMeetingInfos(
    const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) {
  TKVXPtr<IKVXInterface> guard;
  auto port = MeetingPort(FWebServiceHelper, guard);
  return port->validateMeetingInfos(*MeetingEditingInfosToSOAP(AInfos));
}

int32_t TKVXMeetingWebService::ConnectToMeeting(const std::string& AUniqueMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  auto status = MeetingPort(FWebServiceHelper, guard)->connectToMeeting(AUniqueMeetingId);
  // A reply with no status text arrives as nullptr and becomes an error here.
  if (!status) throw EKVXSoapReplyError("The reply holds no meeting status");
  // The enum value is returned as is: ORGANIZER gives 0 and ATTENDEE gives 1, following their
  // declaration order.
  return int32_t(*status);
}

void TKVXMeetingWebService::DisconnectFromMeeting(const std::string& AUniqueMeetingId,
                                                  const std::string& AEmail) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->disconnectFromMeeting(AUniqueMeetingId, AEmail);
}

int64_t TKVXMeetingWebService::MakeCall(const TKVXPtr<IKVXMeetingEditingInfos>& AInfos) {
  TKVXPtr<IKVXInterface> guard;
  auto port = MeetingPort(FWebServiceHelper, guard);
  return port->makeCall(*MeetingEditingInfosToSOAP(AInfos));
}

void TKVXMeetingWebService::RejectCall(int64_t AMeetingId, const std::string& AUserEmail) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->rejectCall(AMeetingId, AUserEmail);
}

void TKVXMeetingWebService::startRecordingMeeting(int64_t AMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->startRecordingMeeting(AMeetingId);
}

void TKVXMeetingWebService::stopRecordingMeeting(int64_t AMeetingId) {
  TKVXPtr<IKVXInterface> guard;
  MeetingPort(FWebServiceHelper, guard)->stopRecordingMeeting(AMeetingId);
}

namespace {

using S = const TKVXPtr<IKVXMeetingWebService>&;
KVX_CALL_WS(GetMyMeetingsToAttend, IKVXMeetingWebService, "ws")
KVX_CALL_WS(GetMyMeetingsHistory, IKVXMeetingWebService, "ws")
KVX_CALL_WS(GetMeetingFullInfos, IKVXMeetingWebService, "ws")
KVX_CALL_WS(StopMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(DeleteMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(ValidateMeetingInfos, IKVXMeetingWebService, "ws")
KVX_CALL_WS(GetMyDefaultMeetingInfos, IKVXMeetingWebService, "ws")
KVX_CALL_WS(UpdateMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(CreateMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(ConnectToMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(DisconnectFromMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(MakeCall, IKVXMeetingWebService, "ws")
KVX_CALL_WS(RejectCall, IKVXMeetingWebService, "ws")
KVX_CALL_WS(StartRecordingMeeting, IKVXMeetingWebService, "ws")
KVX_CALL_WS(StopRecordingMeeting, IKVXMeetingWebService, "ws")

}  // namespace

using TOp = IKVXAsyncMeetingService::TOp;
using TEditing = IKVXAsyncMeetingService::TEditing;

TOp TKVXAsyncMeetingService::GetMyMeetingsToAttend() {
  // Each lambda receives the worker's IKVXMeetingWebService as W and returns an interface result.
  // Operations that produce no value return WebServiceSuccess instead.
  return CreateOperation(
      Make_GetMyMeetingsToAttend([](S W) { return W->GetMyMeetingsToAttend(); }));
}
TOp TKVXAsyncMeetingService::GetMyMeetingsHistory(int64_t AStartIndex, int64_t ACount) {
  // [=] copies the index and count, so the operation uses the values passed here even when it runs
  // later.
  return CreateOperation(
      Make_GetMyMeetingsHistory([=](S W) { return W->GetMyMeetingsHistory(AStartIndex, ACount); }));
}
TOp TKVXAsyncMeetingService::GetMeetingFullInfos(int64_t AMeetingId) {
  return CreateOperation(
      Make_GetMeetingFullInfos([=](S W) { return W->GetMeetingFullInfos(AMeetingId); }));
}
TOp TKVXAsyncMeetingService::StopMeeting(int64_t AMeetingId) {
  return CreateOperation(Make_StopMeeting([=](S W) {
    W->StopMeeting(AMeetingId);
    // The synchronous method returns nothing, so success is reported through WebServiceSuccess. An
    // exception it throws propagates out of the lambda instead.
    return WebServiceSuccess();
  }));
}
TOp TKVXAsyncMeetingService::DeleteMeeting(int64_t AMeetingId) {
  return CreateOperation(Make_DeleteMeeting([=](S W) {
    W->DeleteMeeting(AMeetingId);
    return WebServiceSuccess();
  }));
}
TOp TKVXAsyncMeetingService::ValidateMeetingInfos(const TEditing& AMeetingInfos) {
  return CreateOperation(Make_ValidateMeetingInfos(
      [=](S W) { return MakeKVX<TKVXInteger>(W->ValidateMeetingInfos(AMeetingInfos)); }));
}
TOp TKVXAsyncMeetingService::GetMyDefaultMeetingInfos(const std::string& AEmail,
                                                      const std::string& AFirstName,
                                                      const std::string& ALastName, bool AIsCall) {
  return CreateOperation(Make_GetMyDefaultMeetingInfos(
      [=](S W) { return W->GetMyDefaultMeetingInfos(AEmail, AFirstName, ALastName, AIsCall); }));
}
TOp TKVXAsyncMeetingService::UpdateMeeting(const TEditing& AMeetingEditingInfos) {
  // The infos are read when the call runs, not when it is made.
  return CreateOperation(Make_UpdateMeeting([=](S W) {
    W->UpdateMeeting(AMeetingEditingInfos);
    return WebServiceSuccess();
  }));
}
TOp TKVXAsyncMeetingService::CreateMeeting(const TEditing& AMeetingEditingInfos) {
  return CreateOperation(Make_CreateMeeting(
      [=](S W) { return MakeKVX<TKVXInt64>(W->CreateMeeting(AMeetingEditingInfos)); }));
}
TOp TKVXAsyncMeetingService::ConnectToMeeting(const std::string& AUniqueMeetingId) {
  return CreateOperation(Make_ConnectToMeeting(
      [=](S W) { return MakeKVX<TKVXInteger>(W->ConnectToMeeting(AUniqueMeetingId)); }));
}
TOp TKVXAsyncMeetingService::DisconnectFromMeeting(const std::string& AUniqueMeetingId,
                                                   const std::string& AEmail) {
  return CreateOperation(Make_DisconnectFromMeeting([=](S W) {
    W->DisconnectFromMeeting(AUniqueMeetingId, AEmail);
    return WebServiceSuccess();
  }));
}
TOp TKVXAsyncMeetingService::MakeCall(const TEditing& AMeetingEditingInfos) {
  return CreateOperation(
      Make_MakeCall([=](S W) { return MakeKVX<TKVXInt64>(W->MakeCall(AMeetingEditingInfos)); }));
}
TOp TKVXAsyncMeetingService::RejectCall(int64_t AMeetingId, const std::string& AUserEmail) {
  return CreateOperation(Make_RejectCall([=](S W) {
    W->RejectCall(AMeetingId, AUserEmail);
    return WebServiceSuccess();
  }));
}
TOp TKVXAsyncMeetingService::startRecordingMeeting(int64_t AMeetingId) {
  return CreateOperation(Make_StartRecordingMeeting([=](S W) {
    W->startRecordingMeeting(AMeetingId);
    return WebServiceSuccess();
  }));
}
TOp TKVXAsyncMeetingService::stopRecordingMeeting(int64_t AMeetingId) {
  return CreateOperation(Make_StopRecordingMeeting([=](S W) {
    W->stopRecordingMeeting(AMeetingId);
    return WebServiceSuccess();
  }));
}

namespace {

using TKVXMeetingWebServiceFactoryImpl =
    TKVXSoapWebServiceFactoryOf<TKVXMeetingWebService, NewMeetingServicePortTypeGetter, true>;

}  // namespace

// Builds the asynchronous factory from three parts. They are the abstract async base, a SOAP web
// service factory that makes TKVXMeetingWebService objects from NewMeetingServicePortTypeGetter,
// and TKVXAsyncMeetingService for the operations. The proxy cache and retriever factory are moved
// into it.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncMeetingServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                TKVXMeetingWebServiceFactoryImpl, TKVXAsyncMeetingService>>(
      std::move(ACache), std::move(AFactory));
}

}  // namespace kvx
