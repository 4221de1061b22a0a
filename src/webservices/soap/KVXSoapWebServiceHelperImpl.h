#pragma once
// The helper of one SOAP client: endpoint from the server address and the service's getter,
// proxy and time-outs applied before each call, and the authentication header on request.
// Lives for one call, on its worker thread; port types are made and dropped under one
// process-wide lock shared by all SOAP helpers.

#include "webservices/KVXWebService.h"
#include "webservices/soap/KVXWebServiceAuthentication.h"
#include "webservices/soap/KVXWebServicePortTypeGetter.h"

namespace kvx {

class TKVXSoapWebServiceHelper : public TKVXInterfacedObject, public virtual IKVXWebServiceHelper {
 public:
  // AAuthenticator may be nullptr (services called without a header).
  TKVXSoapWebServiceHelper(TKVXPtr<IKVXWebServiceAuthentication> AAuthenticator,
                           TKVXPtr<IKVXWebServicePortTypeGetter> AWebServicePortTypeGetter);
  ~TKVXSoapWebServiceHelper() override;

  void SetServicePort(const std::string& AWSDL) override;
  void SetProxySettingsRetriever(
      const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever) override;
  TKVXPtr<IKVXProxySettingsRetriever> GetProxySettingsRetriever() override;
  TKVXPtr<IKVXInterface> PrepareCall(const TKVXGuid& AServicePortTypeIID,
                                     TKVXPtr<IKVXInterface>& AServicePortType,
                                     bool AAuthenticate) override;

  const std::string& GetWSDLLocation() const { return FWSDLLocation; }

  int FConnectTimeout = 4000;
  int FSendTimeout = 10000;
  int FReceiveTimeout = 10000;

 private:
  TKVXPtr<IKVXWebServiceAuthentication> FAuthenticator;
  std::string FWSDLLocation;
  TKVXPtr<IKVXProxySettingsRetriever> FProxySettingsRetriever;
  TKVXPtr<IKVXWebServicePortTypeGetter> FServicePortTypeGetter;
  TKVXPtr<IKVXInterface> FServicePortType;
};

// A port type of the client's helper as interface Port, or nullptr: the call cannot be made.
// AGuard receives the guard the caller holds while it calls.
template <class Port>
TKVXPtr<Port> PreparePortType(const TKVXPtr<IKVXWebServiceHelper>& AHelper, bool AAuthenticate,
                              TKVXPtr<IKVXInterface>& AGuard) {
  TKVXPtr<IKVXInterface> port;
  AGuard = AHelper ? AHelper->PrepareCall(Port::IID, port, AAuthenticate) : nullptr;
  return AGuard ? Supports<Port>(port) : nullptr;
}

}  // namespace kvx
