/*
 * Implements every asynchronous attendee, activities and registration method the same way. The
 * arguments are captured by value into a lambda, and Closure wraps that lambda as an async
 * web-service call. The call queries the given web service for the needed REST client.
 * CreateOperation, from the base service, turns the call into the returned operation. Methods
 * whose REST call returns a record store it through the result reference; those whose call returns
 * nothing leave it untouched. The three factory functions bind each service class to the REST
 * layer's factory and the proxy cache.
 */
#include "webservices/KVXFirstRestAsyncServicesImpl.h"

#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/async/KVXClosureAsyncWSCall.h"

namespace kvx {
namespace {

// A closure over the REST client I: AProc(client, result); a client of another kind raises.
template <class I, class F>
TKVXPtr<IKVXAsyncWSCall> Closure(F AProc) {
  // The procedure is moved into the outer lambda, which receives the web service and a result
  // reference that the procedure may fill.
  return MakeAsyncWSCall([proc = std::move(AProc)](const TKVXPtr<IKVXWebService>& AService,
                                                   TKVXPtr<IKVXInterface>& AResult) {
    auto client = Supports<I>(AService);
    if (!client) throw EKVXException("Invalid interface cast");
    proc(client, AResult);
  });
}

using TAttendees = const TKVXPtr<IKVXMeetingAttendeeWebService>&;
using TActivities = const TKVXPtr<IKVXActivitiesWebService>&;
using TRegistration = const TKVXPtr<IKVXUserRegistrationWebService>&;
using TResult = TKVXPtr<IKVXInterface>&;

}  // namespace

using TAOp = IKVXAsyncMeetingAttendeeService::TOp;

TAOp TKVXAsyncMeetingAttendeeService::GetInfos(const std::string& AUID) {
  // [=] copies AUID into the closure, so the caller's string may be gone before the call runs.
  // Every capturing method below relies on the same copy of its arguments.
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult R) { R = C->GetInfos(AUID); }));
}
TAOp TKVXAsyncMeetingAttendeeService::GetMeetingUID(const std::string& ASUMI,
                                                    const std::string& APinCode) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult R) { R = C->GetMeetingUID(ASUMI, APinCode); }));
}
TAOp TKVXAsyncMeetingAttendeeService::PostJoinMeeting(const std::string& AMeetingUID) {
  // No result is set. Success is only that the REST call returned without raising.
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult) { C->PostJoinMeeting(AMeetingUID); }));
}
TAOp TKVXAsyncMeetingAttendeeService::PostAnonymousJoinMeeting(const std::string& AMeetingUID,
                                                               const std::string& AFullname) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult R) { R = C->PostAnonymousJoinMeeting(AMeetingUID, AFullname); }));
}
TAOp TKVXAsyncMeetingAttendeeService::PatchWaitingUserStatus(const std::string& AMeetingUID,
                                                             WaitingUserStatus AStatus,
                                                             const std::string& ARequestUID) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>([=](TAttendees C, TResult) {
    C->PatchWaitingUserStatus(AMeetingUID, AStatus, ARequestUID);
  }));
}
TAOp TKVXAsyncMeetingAttendeeService::DeleteAttendees(const std::string& AMeetingUID,
                                                      const TKeys& AUserKeys) {
  // The key vector is copied whole into the closure. An empty vector is passed on as it is.
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult) { C->DeleteAttendees(AMeetingUID, AUserKeys); }));
}
TAOp TKVXAsyncMeetingAttendeeService::PatchAttendeesStatus(const std::string& AMeetingUID,
                                                           UserMeetingStatus AStatus,
                                                           const TKeys& AUserKeys) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult) { C->PatchAttendeesStatus(AMeetingUID, AStatus, AUserKeys); }));
}
TAOp TKVXAsyncMeetingAttendeeService::GetWaitingList(const std::string& AMeetingUID) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult R) { R = C->GetWaitingList(AMeetingUID); }));
}
TAOp TKVXAsyncMeetingAttendeeService::GetMyStatus(const std::string& AMeetingUID) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult R) { R = C->GetMyStatus(AMeetingUID); }));
}
TAOp TKVXAsyncMeetingAttendeeService::GetWaitingRequestStatus(const std::string& ARequestUID) {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [=](TAttendees C, TResult R) { R = C->GetWaitingRequestStatus(ARequestUID); }));
}
TAOp TKVXAsyncMeetingAttendeeService::GetUserMe() {
  return CreateOperation(
      Closure<IKVXMeetingAttendeeWebService>([](TAttendees C, TResult R) { R = C->GetUserMe(); }));
}
TAOp TKVXAsyncMeetingAttendeeService::GetUserMeFeatures() {
  return CreateOperation(Closure<IKVXMeetingAttendeeWebService>(
      [](TAttendees C, TResult R) { R = C->GetUserMeFeatures(); }));
}

TAOp TKVXAsyncActivitiesService::GetActivities(TKVXLocalDateTime AFirstDate, int32_t ACount,
                                               bool AOnlyNotRead, TKVXLocalDateTime AAfterDate) {
  return CreateOperation(Closure<IKVXActivitiesWebService>([=](TActivities C, TResult R) {
    // The async and REST names differ: GetActivities calls GetActivityFeed. ACount and both dates
    // are passed on unchecked.
    R = C->GetActivityFeed(AFirstDate, ACount, AOnlyNotRead, AAfterDate);
  }));
}
TAOp TKVXAsyncActivitiesService::GetActivitiesInfo() {
  return CreateOperation(Closure<IKVXActivitiesWebService>(
      [](TActivities C, TResult R) { R = C->GetActivitiesInfo(); }));
}
TAOp TKVXAsyncActivitiesService::Delete(const TKVXPtr<IActivity>& AActivity) {
  // The closure holds its own copy of the activity pointer; the record itself is not cloned.
  return CreateOperation(
      Closure<IKVXActivitiesWebService>([=](TActivities C, TResult) { C->Delete(AActivity); }));
}
TAOp TKVXAsyncActivitiesService::Delete() {
  // With no argument this calls the REST client's Delete() overload, not the one that takes an
  // activity.
  return CreateOperation(
      Closure<IKVXActivitiesWebService>([](TActivities C, TResult) { C->Delete(); }));
}
TAOp TKVXAsyncActivitiesService::SetRead(bool AValue) {
  return CreateOperation(
      Closure<IKVXActivitiesWebService>([=](TActivities C, TResult) { C->SetRead(AValue); }));
}
TAOp TKVXAsyncActivitiesService::SetRead(const std::vector<TKVXPtr<IActivity>>& AActivities,
                                         bool value) {
  // Only the vector of pointers is copied; the activity records stay shared with the caller.
  return CreateOperation(Closure<IKVXActivitiesWebService>(
      [=](TActivities C, TResult) { C->SetRead(AActivities, value); }));
}
TAOp TKVXAsyncActivitiesService::SetRead(const std::string& AEntityUID, bool value) {
  return CreateOperation(Closure<IKVXActivitiesWebService>(
      [=](TActivities C, TResult) { C->SetRead(AEntityUID, value); }));
}

TAOp TKVXAsyncUserRegistrationService::GetConstraints() {
  return CreateOperation(Closure<IKVXUserRegistrationWebService>(
      [](TRegistration C, TResult R) { R = C->GetConstraints(); }));
}
TAOp TKVXAsyncUserRegistrationService::Signup(const std::string& AEmail,
                                              const std::string& AFirstname,
                                              const std::string& ALastname,
                                              const TKVXSecureString& APassword) {
  // The copy shares the caller's buffer, which stays unwiped until the closure goes.
  TKVXSecureString password;
  // Assign fills this local variable, which [=] then captures. The closure therefore holds a
  // TKVXSecureString of its own, not a reference to the caller's.
  password.Assign(APassword);
  return CreateOperation(Closure<IKVXUserRegistrationWebService>(
      [=](TRegistration C, TResult R) { R = C->Signup(AEmail, AFirstname, ALastname, password); }));
}
TAOp TKVXAsyncUserRegistrationService::RegistrationEmail(const std::string& AEmail) {
  return CreateOperation(Closure<IKVXUserRegistrationWebService>(
      [=](TRegistration C, TResult) { C->RegistrationEmail(AEmail); }));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncMeetingAttendeeServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory) {
  // The proxy cache and the REST factory are moved into the generic factory template,
  // parameterised by the attendee service class.
  return MakeKVX<TKVXAsyncRestServiceFactoryOf<TKVXAsyncMeetingAttendeeService>>(
      std::move(ACache), std::move(ARestFactory));
}
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncActivitiesServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory) {
  // Same construction, parameterised by the activities service class.
  return MakeKVX<TKVXAsyncRestServiceFactoryOf<TKVXAsyncActivitiesService>>(
      std::move(ACache), std::move(ARestFactory));
}
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncUserRegistrationServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory) {
  // Same construction, parameterised by the registration service class.
  return MakeKVX<TKVXAsyncRestServiceFactoryOf<TKVXAsyncUserRegistrationService>>(
      std::move(ACache), std::move(ARestFactory));
}

}  // namespace kvx
