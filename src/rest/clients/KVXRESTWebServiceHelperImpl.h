#pragma once
// The REST web-service helper (interface and threads: KVXRESTWebServiceHelper.h).

#include <string>

#include "rest/clients/KVXRESTWebServiceHelper.h"
#include "webservices/soap/KVXWebServiceAuthentication.h"

namespace kvx {

class TKVXRESTWebServiceHelper : public TKVXInterfacedObject,
                                 public virtual IKVXRESTWebServiceHelper {
 public:
  // AAuthenticator may be nil; AVMMSAddress is the server's URL (scheme, host, optional port,
  // path), as the connect infos hold it.
  TKVXRESTWebServiceHelper(TKVXPtr<IKVXWebServiceAuthentication> AAuthenticator,
                           std::string AVMMSAddress);

  void SetServicePort(const std::string& AWSDL) override;
  void SetProxySettingsRetriever(
      const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever) override;
  // Nil until set.
  TKVXPtr<IKVXProxySettingsRetriever> GetProxySettingsRetriever() override;
  TKVXPtr<IKVXInterface> PrepareCall(const TKVXGuid& AServicePortTypeIID,
                                     TKVXPtr<IKVXInterface>& AServicePortType,
                                     bool AAuthenticate) override;

  const TKVXPtr<IKVXWebServiceAuthentication>& GetAuthenticator() const { return FAuthenticator; }
  const std::string& GetVMMSAddress() const { return FVMMSAddress; }

 private:
  const TKVXPtr<IKVXWebServiceAuthentication> FAuthenticator;
  TKVXPtr<IKVXProxySettingsRetriever> FProxySettingsRetriever;
  const std::string FVMMSAddress;
};

}  // namespace kvx
