/*
 * Implements the REST web-service helper. It keeps the authenticator and server address given at
 * construction, plus a proxy settings retriever set later, which GetProxySettingsRetriever hands
 * back. The SOAP port and call preparation do nothing.
 */
#include "rest/clients/KVXRESTWebServiceHelperImpl.h"

#include "config/legacy/KVXProxySettings.h"

namespace kvx {

TKVXRESTWebServiceHelper::TKVXRESTWebServiceHelper(
    TKVXPtr<IKVXWebServiceAuthentication> AAuthenticator, std::string AVMMSAddress)
    : FAuthenticator(std::move(AAuthenticator)), FVMMSAddress(std::move(AVMMSAddress)) {}

void TKVXRESTWebServiceHelper::SetServicePort(const std::string&) {}

void TKVXRESTWebServiceHelper::SetProxySettingsRetriever(
    const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever) {
  FProxySettingsRetriever = AProxySettingsRetriever;
}

TKVXPtr<IKVXProxySettingsRetriever> TKVXRESTWebServiceHelper::GetProxySettingsRetriever() {
  return FProxySettingsRetriever;
}

// Returns nil for every call, because a REST call has no SOAP port to prepare.
TKVXPtr<IKVXInterface> TKVXRESTWebServiceHelper::PrepareCall(const TKVXGuid&,
                                                             TKVXPtr<IKVXInterface>&, bool) {
  return nullptr;
}

}  // namespace kvx
