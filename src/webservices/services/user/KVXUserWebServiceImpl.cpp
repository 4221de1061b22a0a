/*
 * Implements the user service at three levels. TKVXUserWebService makes each SOAP call
 * synchronously through a port prepared for that call. TKVXUserRestSoapWebService pairs that
 * client with an optional REST client and forwards configuration to both, and the user factory
 * builds these pairs. On the asynchronous side, each request becomes a call object or closure
 * wrapped by CreateOperation; its CallWS later receives a web service and returns the reply as an
 * interface. Void calls return a TKVXWebServiceSuccess.
 */
#include "webservices/services/user/KVXUserWebServiceImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/KVXDeviceInfos.h"
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"
#include "webservices/async/KVXClosureAsyncWSCall.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"
#include "webservices/services/user/KVXUserInfosImpl.h"
#include "webservices/services/user/KVXUserServiceBinding.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {
namespace {

// AGuard is filled by PreparePortType, and each caller keeps it as a local until it returns, so
// whatever it holds lives while the port is in use. A null port raises EKVXWebServiceNotPrepared
// instead of being dereferenced.
TKVXPtr<UserServicePortType> UserPort(const TKVXPtr<IKVXWebServiceHelper>& AHelper,
                                      TKVXPtr<IKVXInterface>& AGuard) {
  auto port = PreparePortType<UserServicePortType>(AHelper, true, AGuard);
  if (!port) throw EKVXWebServiceNotPrepared("The user service cannot be called");
  return port;
}

}  // namespace

TKVXUserWebService::TKVXUserWebService(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FWebServiceHelper(std::move(AHelper)) {
  KVX_ASSERT(FWebServiceHelper, "h");
}

// The device infos go as JSON in the single argument; an empty reply gives nullptr, not an
// exception.
TKVXPtr<IKVXUserInfos> TKVXUserWebService::GetMyUserInfos() {
  TKVXPtr<IKVXInterface> guard;
  auto port = UserPort(FWebServiceHelper, guard);
  const auto reply = port->getMyUserInfos(GetDeviceInfos()->AsJSON());
  return reply ? UserInfosFromSOAP(*reply) : nullptr;
}

void TKVXUserWebService::AddUser(const TKVXPtr<IKVXUserBaseInfos>& AUserInfos) {
  KVX_ASSERT(AUserInfos, "i");
  TKVXPtr<IKVXInterface> guard;
  auto port = UserPort(FWebServiceHelper, guard);
  // The record returned by UserBaseInfosToSOAP is a temporary that lives until the end of this
  // statement, long enough for the call.
  port->addUser(*UserBaseInfosToSOAP(AUserInfos));
}

TKVXPtr<IKVXUserInfos> TKVXUserWebService::GetUserInfosIfExists(const std::string& AEmail) {
  TKVXPtr<IKVXInterface> guard;
  auto port = UserPort(FWebServiceHelper, guard);
  // The e-mail is sent as given; the infos built from the reply hold the e-mail as normalized by
  // the TKVXUserBaseInfos constructor.
  const auto reply = port->getUserInfosIfExists(AEmail);
  return reply ? UserInfosFromSOAP(*reply) : nullptr;
}

void TKVXUserWebService::UpdateMyOnlineStatus(UserOnlineStatusType AOnlineStatus) {
  TKVXPtr<IKVXInterface> guard;
  UserPort(FWebServiceHelper, guard)->updateMyOnlineStatus(AOnlineStatus);
}

void TKVXUserWebService::UpdateUser(const TKVXPtr<IKVXUserEditingInfos>& AUserEditingInfos) {
  KVX_ASSERT(AUserEditingInfos, "i");
  TKVXPtr<IKVXInterface> guard;
  auto port = UserPort(FWebServiceHelper, guard);
  port->updateUser(*UserEditingInfosToSOAP(AUserEditingInfos));
}

// FSoap is required and asserted. FRest may be null: proxy forwarding then skips it and Rest()
// throws.
TKVXUserRestSoapWebService::TKVXUserRestSoapWebService(TKVXPtr<IKVXUserWebService> ASoap,
                                                       TKVXPtr<IKVXUserWebServiceEx> ARest)
    : FSoap(std::move(ASoap)), FRest(std::move(ARest)) {
  KVX_ASSERT(FSoap, "s");
}

void TKVXUserRestSoapWebService::SetServicePort(const std::string& AWSDL) {
  // The port goes only to the SOAP helper; the REST client is not told.
  FSoap->GetWebServiceHelper()->SetServicePort(AWSDL);
}

void TKVXUserRestSoapWebService::SetProxySettingsRetriever(
    const TKVXPtr<IKVXProxySettingsRetriever>& ARetriever) {
  // The retriever is kept here and passed to both helpers, to the REST one only when the REST
  // client and its helper both exist.
  FRetriever = ARetriever;
  FSoap->GetWebServiceHelper()->SetProxySettingsRetriever(ARetriever);
  if (FRest && FRest->GetWebServiceHelper())
    FRest->GetWebServiceHelper()->SetProxySettingsRetriever(ARetriever);
}

const TKVXPtr<IKVXUserWebServiceEx>& TKVXUserRestSoapWebService::Rest() {
  if (!FRest) throw EKVXWebServiceNotPrepared("No REST user service");
  return FRest;
}

TKVXUserWebServiceFactoryImpl::TKVXUserWebServiceFactoryImpl(
    TKVXPtr<IKVXWebServiceFactoryHelper> AHelper,
    TKVXPtr<IKVXProxySettingsRetrieverFactory> ARetrieverFactory,
    TKVXPtr<IKVXWebServiceFactory> ARestFactory)
    : TKVXAbstractWebServiceFactoryImpl(std::move(AHelper), std::move(ARetrieverFactory)),
      FRestFactory(std::move(ARestFactory)) {}

// Each client gets its own SOAP helper, built from the given authentication and a new user port
// getter.
TKVXPtr<IKVXWebService> TKVXUserWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>& AAuthentication) {
  return MakeKVX<TKVXUserWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(AAuthentication, NewUserServicePortTypeGetter()));
}

TKVXPtr<IKVXWebService> TKVXUserWebServiceFactoryImpl::CreateWebService(
    const std::string& ALogin, const TKVXSecureString& APassword, const std::string& ACaptcha,
    const std::string& AChallenge, const std::string& AVMMSAddress) {
  // A base result that is null or lacks IKVXUserWebService ends here with nullptr, before any REST
  // client is made.
  auto soap = Supports<IKVXUserWebService>(TKVXAbstractWebServiceFactoryImpl::CreateWebService(
      ALogin, APassword, ACaptcha, AChallenge, AVMMSAddress));
  if (!soap) return nullptr;
  TKVXPtr<IKVXUserWebServiceEx> rest;
  // The REST client gets the same credentials. Without a REST factory, or when its result lacks
  // IKVXUserWebServiceEx, the pair is built with a null REST side.
  if (FRestFactory)
    rest = Supports<IKVXUserWebServiceEx>(
        FRestFactory->CreateWebService(ALogin, APassword, ACaptcha, AChallenge, AVMMSAddress));
  return MakeKVX<TKVXUserRestSoapWebService>(soap, rest);
}

namespace {

// Asserts that a service was given and that it supports IKVXUserWebService, then returns that
// interface.
TKVXPtr<IKVXUserWebService> UserService(const TKVXPtr<IKVXWebService>& AService) {
  KVX_ASSERT(AService, "s");
  auto service = Supports<IKVXUserWebService>(AService);
  KVX_ASSERT(service, "s");
  return service;
}

// The result is the user infos, or null when the server sent no reply record.
class TKVXCallWS_GetMyUserInfos : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    return UserService(AService)->GetMyUserInfos();
  }
};

class TKVXCallWS_AddUser : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  explicit TKVXCallWS_AddUser(TKVXPtr<IKVXUserBaseInfos> AUserInfos)
      : FUserInfos(std::move(AUserInfos)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    UserService(AService)->AddUser(FUserInfos);
    // A success object stands in for the void reply, so the result is never null.
    return MakeKVX<TKVXWebServiceSuccess>();
  }

 private:
  const TKVXPtr<IKVXUserBaseInfos> FUserInfos;
};

class TKVXCallWS_GetUserInfosIfExists : public TKVXInterfacedObject,
                                        public virtual IKVXAsyncWSCall {
 public:
  explicit TKVXCallWS_GetUserInfosIfExists(std::string AEmail) : FEmail(std::move(AEmail)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    TKVXPtr<IKVXInterface> infos = UserService(AService)->GetUserInfosIfExists(FEmail);
    // The result is either user infos or a success object, so a consumer must test which interface
    // it has, not test for null.
    return infos ? infos : TKVXPtr<IKVXInterface>(MakeKVX<TKVXWebServiceSuccess>());
  }

 private:
  const std::string FEmail;
};

class TKVXCallWS_UpdateMyOnlineStatus : public TKVXInterfacedObject,
                                        public virtual IKVXAsyncWSCall {
 public:
  explicit TKVXCallWS_UpdateMyOnlineStatus(UserOnlineStatusType AStatus) : FOnlineStatus(AStatus) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    UserService(AService)->UpdateMyOnlineStatus(FOnlineStatus);
    return MakeKVX<TKVXWebServiceSuccess>();
  }

 private:
  const UserOnlineStatusType FOnlineStatus;
};

class TKVXCallWS_UpdateUser : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  explicit TKVXCallWS_UpdateUser(TKVXPtr<IKVXUserEditingInfos> AInfos)
      : FUserEditingInfos(std::move(AInfos)) {
    // Unlike TKVXCallWS_AddUser, this constructor asserts its argument at once; AddUser's argument
    // is asserted only when the call runs.
    KVX_ASSERT(FUserEditingInfos, "uei");
  }
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    UserService(AService)->UpdateUser(FUserEditingInfos);
    return MakeKVX<TKVXWebServiceSuccess>();
  }

 private:
  const TKVXPtr<IKVXUserEditingInfos> FUserEditingInfos;
};

// A REST user call as a closure; a record the call returned is the result.
template <class F>
TKVXPtr<IKVXAsyncWSCall> RestCall(F AProc) {
  // AProc is moved into the closure. If the service lacks IKVXUserWebServiceEx, the call throws
  // before AProc runs; otherwise AProc writes any record it wants returned into AResult.
  return MakeAsyncWSCall([proc = std::move(AProc)](const TKVXPtr<IKVXWebService>& AService,
                                                   TKVXPtr<IKVXInterface>& AResult) {
    auto rest = Supports<IKVXUserWebServiceEx>(AService);
    if (!rest) throw EKVXWebServiceNotPrepared("No REST user service");
    proc(rest, AResult);
  });
}

}  // namespace

// Each SOAP request wraps a new call object that stores its arguments.
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceImpl::GetMyUserInfos() {
  return CreateOperation(MakeKVX<TKVXCallWS_GetMyUserInfos>());
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceImpl::AddUser(
    const TKVXPtr<IKVXUserBaseInfos>& AUserInfos) {
  return CreateOperation(MakeKVX<TKVXCallWS_AddUser>(AUserInfos));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceImpl::GetUserInfosIfExists(
    const std::string& AEmail) {
  return CreateOperation(MakeKVX<TKVXCallWS_GetUserInfosIfExists>(AEmail));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceImpl::UpdateMyOnlineStatus(
    UserOnlineStatusType AStatus) {
  return CreateOperation(MakeKVX<TKVXCallWS_UpdateMyOnlineStatus>(AStatus));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceImpl::UpdateUser(
    const TKVXPtr<IKVXUserEditingInfos>& AUserEditingInfos) {
  return CreateOperation(MakeKVX<TKVXCallWS_UpdateUser>(AUserEditingInfos));
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceEx::GetMe() {
  // REST requests are closures. Captured strings and statuses are copies, so they do not depend on
  // the caller's variables once this returns.
  return CreateOperation(RestCall([](auto& R, auto& AResult) { AResult = R->GetMe(); }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceEx::GetPrivacy() {
  return CreateOperation(RestCall([](auto& R, auto& AResult) { AResult = R->GetPrivacy(); }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceEx::GetUser(const std::string& AEMail) {
  return CreateOperation(
      RestCall([AEMail](auto& R, auto& AResult) { AResult = R->GetUser(AEMail); }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceEx::SetOnlineStatus(
    UserOnlineStatusType AStatus) {
  // Writes no result; unlike the SOAP void calls, no success object is set here.
  return CreateOperation(RestCall([AStatus](auto& R, auto&) { R->SetOnlineStatus(AStatus); }));
}
TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncUserServiceEx::GetFileSharingToken(
    const std::string& ARememberMeToken) {
  return CreateOperation(RestCall([ARememberMeToken](auto& R, auto& AResult) {
    AResult = R->GetFileSharingToken(ARememberMeToken);
  }));
}

namespace {

// Binds the user factory and service classes into the abstract async factory, passing the REST
// factory down to every user web-service factory it creates.
class TKVXAsyncUserServiceServiceFactoryImpl : public TKVXAbstractAsyncServiceFactoryImpl {
 public:
  TKVXAsyncUserServiceServiceFactoryImpl(TKVXPtr<IKVXProxySettingsCache> ACache,
                                         TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory,
                                         TKVXPtr<IKVXWebServiceFactory> ARestFactory)
      : TKVXAbstractAsyncServiceFactoryImpl(std::move(ACache), std::move(AFactory)),
        FRestFactory(std::move(ARestFactory)) {}

 protected:
  TKVXPtr<IKVXWebServiceFactory> CreateWebServiceFactory(
      const TKVXPtr<IKVXWebServiceFactoryHelper>& AHelper,
      const TKVXPtr<IKVXProxySettingsRetrieverFactory>& ARetrieverFactory) override {
    return MakeKVX<TKVXUserWebServiceFactoryImpl>(AHelper, ARetrieverFactory, FRestFactory);
  }
  TKVXPtr<IKVXAsyncService> CreateService(
      const TKVXPtr<IKVXAsyncWebServiceManagerHelper>& AHelper,
      const TKVXPtr<IKVXAsyncServiceOperationFactory>& AOperationFactory) override {
    return MakeKVX<TKVXAsyncUserServiceEx>(AHelper, AOperationFactory);
  }

 private:
  const TKVXPtr<IKVXWebServiceFactory> FRestFactory;
};

}  // namespace

// ARestFactory may be null; each user factory then builds its pairs without a REST client.
TKVXPtr<IKVXAsyncServiceFactory> NewAsyncUserServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory,
    TKVXPtr<IKVXWebServiceFactory> ARestFactory) {
  return MakeKVX<TKVXAsyncUserServiceServiceFactoryImpl>(std::move(ACache), std::move(AFactory),
                                                         std::move(ARestFactory));
}

}  // namespace kvx
