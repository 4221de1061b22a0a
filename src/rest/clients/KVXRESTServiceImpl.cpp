/*
 * Holds the helper and gives each call its proxy settings retriever.
 */
#include "rest/clients/KVXRESTServiceImpl.h"

namespace kvx {

TKVXRESTService::TKVXRESTService(TKVXPtr<IKVXRESTWebServiceHelper> AWebServiceHelper)
    : FWebServiceHelper(std::move(AWebServiceHelper)) {}

TKVXPtr<IKVXWebServiceHelper> TKVXRESTService::GetWebServiceHelper() { return FWebServiceHelper; }

TKVXPtr<IKVXProxySettingsRetriever> TKVXRESTService::Retriever() const {
  // A nil helper yields a nil retriever for the engine.
  return FWebServiceHelper ? FWebServiceHelper->GetProxySettingsRetriever() : nullptr;
}

}  // namespace kvx
