#pragma once
// The synchronous web-service clients as the asynchronous layer sees them: a client made for one
// call, its helper (endpoint, proxy, time-outs, authentication header) and the factory that makes
// both. A client is used by one worker thread, the one running its call.

#include <string>

#include "config/credentials/KVXSecureString.h"
#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXProxySettingsRetriever;

class IKVXWebServiceHelper : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DD74BBAE-03E5-48B9-9E31-A3A28219CC92}");
  // AWSDL is the server address (ending in "/"); the helper adds its service's relative path.
  virtual void SetServicePort(const std::string& AWSDL) = 0;
  virtual void SetProxySettingsRetriever(
      const TKVXPtr<IKVXProxySettingsRetriever>& AProxySettingsRetriever) = 0;
  virtual TKVXPtr<IKVXProxySettingsRetriever> GetProxySettingsRetriever() = 0;
  // The port type of AServicePortTypeIID in AServicePortType, with the proxy and time-outs
  // applied and, with AAuthenticate, the authentication header attached. The result is a guard
  // the caller holds while it calls; nullptr (and no port type) when the call cannot be made.
  virtual TKVXPtr<IKVXInterface> PrepareCall(const TKVXGuid& AServicePortTypeIID,
                                             TKVXPtr<IKVXInterface>& AServicePortType,
                                             bool AAuthenticate) = 0;
};

class IKVXWebService : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1EE77AEB-3F58-458A-8058-16ACCC24A78E}");
  virtual TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() = 0;
};

class IKVXWebServiceFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B2E9C14-7A3D-4F68-9E05-C1D8B4A2F731}");
  // A new client for one call; nullptr when none could be made.
  virtual TKVXPtr<IKVXWebService> CreateWebService(const std::string& ALogin,
                                                   const TKVXSecureString& APassword,
                                                   const std::string& ACaptcha,
                                                   const std::string& AChallenge,
                                                   const std::string& AVMMSAddress) = 0;
};

}  // namespace kvx
