/*
 * Assembles asynchronous services. Each CreateAsyncService call builds a new synchronous factory
 * with a new factory helper. It wraps that factory in a manager helper together with an error
 * factory, the shared proxy-settings cache and the main-thread call sender. It then makes an
 * operation factory over that helper on the webservice pool and lets the derived class create the
 * service. The no-credentials helper replaces login and password with empty values on every SetUp.
 * The REST variant takes its synchronous factory from outside and substitutes a throwing one when
 * none is given.
 */
#include "webservices/async/KVXAsyncServiceFactoryImpl.h"

#include "config/credentials/KVXConnectInfos.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/threads/KVXThreadPool.h"
#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/token/KVXTokenWebServiceImpl.h"
#include "webservices/services/version/KVXVersionWebServiceImpl.h"

namespace kvx {

void TKVXAsyncWebServiceManagerHelperNoCredentialsImpl::SetUp(const std::string&,
                                                              const TKVXSecureString&,
                                                              const std::string& AVMMSAddress) {
  // Empty login and password replace the given ones; only the address reaches the base SetUp.
  TKVXAsyncWebServiceManagerHelperImpl::SetUp(std::string(), TKVXSecureString(), AVMMSAddress);
}

void TKVXAsyncWebServiceManagerHelperNoCredentialsImpl::SetUp(
    const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) {
  // Only the server address is read from the infos, at the time of this call; their login and
  // password are never used.
  KVX_ASSERT(ABaseConnectInfos, "ABaseConnectInfos");
  // This unqualified call dispatches to this class's three-argument override, which blanks the
  // credentials again.
  SetUp(std::string(), TKVXSecureString(), ABaseConnectInfos->GetVMMSAddress());
}

TKVXAbstractAsyncServiceFactoryImpl::TKVXAbstractAsyncServiceFactoryImpl(
    TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
    TKVXPtr<IKVXProxySettingsRetrieverFactory> AProxySettingsRetrieverFactory)
    : FProxySettingsCache(std::move(AProxySettingsCache)),
      FProxySettingsRetrieverFactory(std::move(AProxySettingsRetrieverFactory)) {
  // Both are required, because every helper and every synchronous factory made later receives
  // them.
  KVX_ASSERT(FProxySettingsCache, "psc");
  KVX_ASSERT(FProxySettingsRetrieverFactory, "rf");
}

TKVXPtr<TKVXAsyncWebServiceManagerHelperImpl> TKVXAbstractAsyncServiceFactoryImpl::CreateHelper(
    const TKVXPtr<IKVXWebServiceFactory>& AFactory) {
  // Each helper gets a new error factory; the proxy-settings cache is the one shared by all
  // services of this factory.
  return MakeKVX<TKVXAsyncWebServiceManagerHelperImpl>(
      NewWebServiceErrorFactory(), AFactory, FProxySettingsCache, GetMainAsyncCallSender());
}

TKVXPtr<TKVXAsyncWebServiceManagerHelperImpl>
TKVXAbstractAsyncServiceFactoryNoCredentialsImpl::CreateHelper(
    const TKVXPtr<IKVXWebServiceFactory>& AFactory) {
  // Same arguments as the base helper; only the class changes, so SetUp drops the credentials.
  return MakeKVX<TKVXAsyncWebServiceManagerHelperNoCredentialsImpl>(
      NewWebServiceErrorFactory(), AFactory, FProxySettingsCache, GetMainAsyncCallSender());
}

TKVXPtr<IKVXAsyncService> TKVXAbstractAsyncServiceFactoryImpl::CreateAsyncService() {
  // A new synchronous factory and factory helper are made for each asynchronous service, so two
  // services never share them.
  TKVXPtr<IKVXWebServiceFactory> factory = CreateWebServiceFactory(
      MakeKVX<TKVXWebServiceFactoryHelperImpl>(), FProxySettingsRetrieverFactory);
  KVX_ASSERT(factory, "fc");
  // Made once and shared by the service and its operation factory, so every operation of this
  // service runs through the same helper.
  TKVXPtr<IKVXAsyncWebServiceManagerHelper> helper(CreateHelper(factory));
  // Operations are queued on the pool returned by GetWebserviceThreadPool.
  auto operations = MakeKVX<TKVXAsyncServiceOperationFactory>(helper, GetWebserviceThreadPool());
  return CreateService(helper, operations);
}

namespace {

// Used when the constructor receives no REST factory: every CreateWebService throws
// EKVXWebServiceNotPrepared on the worker running the call.
class TKVXMissingRestFactory : public TKVXInterfacedObject, public virtual IKVXWebServiceFactory {
 public:
  TKVXPtr<IKVXWebService> CreateWebService(const std::string&, const TKVXSecureString&,
                                           const std::string&, const std::string&,
                                           const std::string&) override {
    throw EKVXWebServiceNotPrepared("No REST factory for this service");
  }
};

}  // namespace

// ARestFactory may be null and is replaced here, so FRestFactory is never null; the failure only
// appears when a call runs.
TKVXAbstractAsyncRestServiceFactoryImpl::TKVXAbstractAsyncRestServiceFactoryImpl(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXWebServiceFactory> ARestFactory)
    : FCache(std::move(ACache)),
      FRestFactory(ARestFactory
                       ? std::move(ARestFactory)
                       : TKVXPtr<IKVXWebServiceFactory>(MakeKVX<TKVXMissingRestFactory>())) {
  // Only the cache is asserted, since FRestFactory cannot be null after the initializer.
  KVX_ASSERT(FCache, "psc");
}

TKVXPtr<IKVXAsyncService> TKVXAbstractAsyncRestServiceFactoryImpl::CreateAsyncService() {
  // Unlike the SOAP path, the same REST factory serves every service this factory makes; only the
  // manager helper is new per service.
  TKVXPtr<IKVXAsyncWebServiceManagerHelper> helper(MakeKVX<TKVXAsyncWebServiceManagerHelperImpl>(
      NewWebServiceErrorFactory(), FRestFactory, FCache, GetMainAsyncCallSender()));
  return CreateService(
      helper, MakeKVX<TKVXAsyncServiceOperationFactory>(helper, GetWebserviceThreadPool()));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncVersionServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  // Uses the no-credentials base, so version clients receive only the server address.
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryNoCredentialsImpl,
                                TKVXVersionWebServiceFactoryImpl, TKVXAsyncVersionServiceImpl>>(
      std::move(ACache), std::move(AFactory));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncTokenServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  // Uses the credentials-carrying base; login and password reach the token factory, which still
  // builds no header.
  return MakeKVX<TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                           TKVXTokenWebServiceFactoryImpl, TKVXAsyncTokenService>>(
      std::move(ACache), std::move(AFactory));
}

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncDeviceTokenServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory) {
  // Credentials reach the device-token factory, which builds the authentication header from them.
  return MakeKVX<
      TKVXAsyncServiceFactoryOf<TKVXAbstractAsyncServiceFactoryImpl,
                                TKVXDeviceTokenWebServiceFactoryImpl, TKVXAsyncDeviceTokenService>>(
      std::move(ACache), std::move(AFactory));
}

}  // namespace kvx
