/*
 * Builds the synchronous SOAP clients, one per call. CreateWebService on the abstract factory
 * creates the authentication header only when the derived factory says its calls are
 * authenticated. It then has the derived class build the client over a SOAP helper, gives that
 * helper a proxy-settings retriever, and finally sets the server address. A refused address makes
 * the whole call return nullptr. The factory helper builds the header and sets the address,
 * turning any exception other than EAbort into a logged false.
 */
#include "webservices/KVXWebServiceFactoryImpl.h"

#include <typeinfo>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/services/token/KVXTokenServiceBinding.h"
#include "webservices/services/token/KVXTokenWebServiceImpl.h"
#include "webservices/services/version/KVXVersionServiceBinding.h"
#include "webservices/services/version/KVXVersionWebServiceImpl.h"
#include "webservices/soap/KVXSOAPHeaderWebServiceAuthentication.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {

TKVXPtr<IKVXWebServiceAuthentication>
TKVXWebServiceFactoryHelperImpl::CreateWebServiceAuthentication(const std::string& ALogin,
                                                                const TKVXSecureString& APassword,
                                                                const std::string& ACaptcha,
                                                                const std::string& AChallenge) {
  auto authentication = MakeKVX<TKVXSOAPHeaderWebServiceAuthentication>();
  authentication->SetUsername(ALogin);
  authentication->SetPassword(APassword);
  authentication->SetCaptcha(ACaptcha);
  authentication->SetChallenge(AChallenge);
  return authentication;
}

bool TKVXWebServiceFactoryHelperImpl::SetServerAddress(const TKVXPtr<IKVXWebService>& AWS,
                                                       const std::string& AServerAddress) {
  // A null client is a caller error here, checked by assertion before the helper is reached.
  KVX_ASSERT(AWS, "s");
  try {
    AWS->GetWebServiceHelper()->SetServicePort(AServerAddress);
    return true;
  } catch (const EAbort&) {
    // EAbort is rethrown so an abort keeps unwinding instead of turning into an ordinary false
    // result.
    throw;
  } catch (const std::exception& e) {
    // Logs the exception's class name and message at debug level; the caller sees only false.
    UtilsLogDebug(this, "%s: %s", KVXClassName(typeid(e)), std::string(e.what()));
    return false;
  }
}

TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl(
    TKVXPtr<IKVXWebServiceFactoryHelper> AWebServiceFactoryHelper,
    TKVXPtr<IKVXProxySettingsRetrieverFactory> AProxySettingsRetrieverFactory)
    : FWSFactoryHelper(std::move(AWebServiceFactoryHelper)),
      FProxySettingsRetrieverFactory(std::move(AProxySettingsRetrieverFactory)) {
  // Both collaborators are required, because CreateWebService dereferences each without checking.
  KVX_ASSERT(FWSFactoryHelper, "h");
  KVX_ASSERT(FProxySettingsRetrieverFactory, "i");
}

TKVXPtr<IKVXWebService> TKVXAbstractWebServiceFactoryImpl::CreateWebService(
    const std::string& ALogin, const TKVXSecureString& APassword, const std::string& ACaptcha,
    const std::string& AChallenge, const std::string& AVMMSAddress) {
  TKVXPtr<IKVXWebServiceAuthentication> authentication;
  // Without authentication the header stays nullptr, and BuildClient receives nullptr.
  if (Authenticated())
    authentication =
        FWSFactoryHelper->CreateWebServiceAuthentication(ALogin, APassword, ACaptcha, AChallenge);
  // BuildClient must return a non-null client, since its helper is dereferenced on the next line.
  TKVXPtr<IKVXWebService> client = BuildClient(authentication);
  // A new retriever is requested from the factory for every client made.
  client->GetWebServiceHelper()->SetProxySettingsRetriever(
      FProxySettingsRetrieverFactory->CreateProxySettingsRetriever());
  // The proxy is set before the address; if the helper refuses the address, the built client is
  // dropped and nullptr is returned, as IKVXWebServiceFactory allows.
  if (!FWSFactoryHelper->SetServerAddress(client, AVMMSAddress)) return nullptr;
  return client;
}

// Ignores the header argument and builds the helper with nullptr, matching Authenticated()
// returning false for version calls.
TKVXPtr<IKVXWebService> TKVXVersionWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>&) {
  return MakeKVX<TKVXVersionWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewVersionServicePortTypeGetter()));
}

// As for version clients: no header, because Authenticated() is false.
TKVXPtr<IKVXWebService> TKVXTokenWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>&) {
  return MakeKVX<TKVXTokenWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(nullptr, NewTokenServicePortTypeGetter()));
}

// The only client of the three built with the header, which CreateWebService creates because
// Authenticated() returns true here.
TKVXPtr<IKVXWebService> TKVXDeviceTokenWebServiceFactoryImpl::BuildClient(
    const TKVXPtr<IKVXWebServiceAuthentication>& AAuthentication) {
  return MakeKVX<TKVXDeviceTokenWebService>(
      MakeKVX<TKVXSoapWebServiceHelper>(AAuthentication, NewDeviceTokenServicePortTypeGetter()));
}

}  // namespace kvx
