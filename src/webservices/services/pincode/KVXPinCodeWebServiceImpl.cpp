/*
 * Implements the PIN-code client, its asynchronous service and its factory. RequestAuth prepares
 * the PIN-code port, sends the meeting identifier and code, checks that the reply carries both
 * records and converts them into a TKVXPinCodeAuth. The asynchronous service delivers that auth
 * object as the operation result. The factory builds each client with a fresh SOAP helper and
 * ignores any authentication.
 */
#include "webservices/services/pincode/KVXPinCodeWebServiceImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/async/KVXCallWSCommand.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/meeting/KVXMeetingInfosImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {

TKVXPinCodeAuth::TKVXPinCodeAuth(TKVXPtr<IKVXUserInfos> AUserInfos,
                                 TKVXPtr<IKVXMeetingListingInfos> AMeetingInfos)
    : FGetUserInfos(std::move(AUserInfos)), FGetMeetingInfos(std::move(AMeetingInfos)) {
  // Both infos objects are required; RequestAuth guarantees them by checking the reply first.
  KVX_ASSERT(FGetUserInfos, "pu");
  KVX_ASSERT(FGetMeetingInfos, "pm");
}

TKVXPinCodeWebService::TKVXPinCodeWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FHelper(std::move(AHelper)) {
  KVX_ASSERT(FHelper, "web service helper");
}

TKVXPtr<IKVXPinCodeAuth> TKVXPinCodeWebService::RequestAuth(const std::string& AMeetingID,
                                                            const std::string& APinCode) {
  TKVXPtr<IKVXInterface> guard;
  // Passes false as the second argument, where the conversation and device-token calls pass true.
  auto port = PreparePortType<PinCodeServicePortType>(FHelper, false, guard);
  if (!port) throw EKVXWebServiceNotPrepared("The PIN-code service cannot be called");
  const auto reply = port->authenticateOnMeetingWithPinCode(AMeetingID, APinCode);
  // What the server sent is checked, not asserted: a reply without its records fails the call.
  if (!reply || !reply->meetingInfos.Get() || !reply->userInfos.Get())
    throw EKVXSoapReplyError("The PIN-code reply holds no meeting and user");
  // Each SOAP record is converted into its KVX object before the auth object is built.
  return MakeKVX<TKVXPinCodeAuth>(UserInfosFromSOAP(*reply->userInfos.Get()),
                                  MeetingListingInfosFromSOAP(*reply->meetingInfos.Get()));
}

namespace {
KVX_CALL_WS(RequestAuth, IKVXPinCodeWebService, "p")
}  // namespace

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncPinCodeService::RequestAuth(
    const std::string& AMeetingID, const std::string& APinCode) {
  return CreateOperation(Make_RequestAuth([=](const TKVXPtr<IKVXPinCodeWebService>& S) {
    // The auth object itself is the operation result; no success marker is needed.
    return S->RequestAuth(AMeetingID, APinCode);
  }));
}

// The authentication argument is unnamed and unused; the helper is built with nullptr as its first
// argument and a new PIN-code port getter.
TKVXPtr<IKVXWebService> TKVXPinCodeWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>&) {
  return MakeKVX<TKVXPinCodeWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewPinCodeServicePortTypeGetter()));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncPinCodeServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                TKVXPinCodeWebServiceFactoryImpl, TKVXAsyncPinCodeService>>(
      std::move(ACache), std::move(AFactory));
}

}  // namespace kvx
