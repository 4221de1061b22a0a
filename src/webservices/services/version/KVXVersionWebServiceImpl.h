/*
 * Declares the version service's synchronous client, the helper wrapper it uses to remember the
 * server address, and the asynchronous version service.
 */
#pragma once
// The version service's clients (threads: KVXVersionWebService.h).

#include "config/legacy/KVXProxySettings.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/version/KVXVersionWebService.h"

namespace kvx {

// Passes every operation to the wrapped helper and records the server address.
class TKVXWebServiceHelperEx : public TKVXInterfacedObject, public virtual IKVXWebServiceHelperEx {
 public:
  explicit TKVXWebServiceHelperEx(TKVXPtr<IKVXWebServiceHelper> AHelper);
  void SetServicePort(const std::string& AWSDL) override;
  void SetProxySettingsRetriever(const TKVXPtr<IKVXProxySettingsRetriever>& ARetriever) override {
    FHelper->SetProxySettingsRetriever(ARetriever);
  }
  TKVXPtr<IKVXProxySettingsRetriever> GetProxySettingsRetriever() override {
    return FHelper->GetProxySettingsRetriever();
  }
  // Passes AAuthenticate through unchanged; the wrapper adds nothing to the call.
  TKVXPtr<IKVXInterface> PrepareCall(const TKVXGuid& AIID, TKVXPtr<IKVXInterface>& APortType,
                                     bool AAuthenticate) override {
    return FHelper->PrepareCall(AIID, APortType, AAuthenticate);
  }
  // Empty until the first SetServicePort; afterwards, the last address given.
  std::string GetURL() override { return FURL; }

 private:
  const TKVXPtr<IKVXWebServiceHelper> FHelper;
  std::string FURL;
};

// Its helper is always a TKVXWebServiceHelperEx around the one it was given, so
// GetWebServiceHelper returns the wrapper, not the original.
class TKVXVersionWebService : public TKVXInterfacedObject, public virtual IKVXVersionWebService {
 public:
  explicit TKVXVersionWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FHelper; }
  TKVXPtr<IKVXVersionInfos> GetVersionInfos() override;
  TKVXPtr<IKVXVersionInfos> GetVersionInfosForPlatform(const std::string& APlatform) override;

 private:
  // Shared by both public calls; an APlatform of nullptr means the call without a platform.
  TKVXPtr<IKVXVersionInfos> Call(const std::string* APlatform);
  TKVXPtr<IKVXWebServiceHelperEx> FHelper;
};

// Each method returns an operation; the constructors are those of TKVXAsyncService.
class TKVXAsyncVersionServiceImpl : public TKVXAsyncService,
                                    public virtual IKVXAsyncVersionService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> GetVersionInfos() override;
  TKVXPtr<IKVXAsyncServiceOperation> GetVersionInfosForPlatform(
      const std::string& APlatform) override;
};

}  // namespace kvx
