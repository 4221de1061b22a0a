/*
 * Declares the PIN-code client, which keeps a single const helper, its asynchronous service and
 * the factory that builds unauthenticated clients. The factory overrides only BuildClient and
 * Authenticated. NewAsyncPinCodeServiceFactory composes these into the asynchronous factory.
 */
#pragma once
// The PIN-code clients and factory (threads: KVXPinCodeWebService.h).

#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "config/legacy/KVXProxySettings.h"
#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncServiceImpl.h"
#include "webservices/services/pincode/KVXPinCodeWebService.h"

namespace kvx {

class TKVXPinCodeWebService : public TKVXInterfacedObject, public virtual IKVXPinCodeWebService {
 public:
  explicit TKVXPinCodeWebService(TKVXPtr<IKVXWebServiceHelper> AHelper);
  TKVXPtr<IKVXWebServiceHelper> GetWebServiceHelper() override { return FHelper; }
  TKVXPtr<IKVXPinCodeAuth> RequestAuth(const std::string& AMeetingID,
                                       const std::string& APinCode) override;

 private:
  const TKVXPtr<IKVXWebServiceHelper> FHelper;
};

class TKVXAsyncPinCodeService : public TKVXAsyncService, public virtual IKVXAsyncPinCodeService {
 public:
  using TKVXAsyncService::TKVXAsyncService;
  TKVXPtr<IKVXAsyncServiceOperation> RequestAuth(const std::string& AMeetingID,
                                                 const std::string& APinCode) override;
};

// Authenticated answers false, and BuildClient does not read the authentication it is given.
class TKVXPinCodeWebServiceFactoryImpl : public TKVXAbstractWebServiceFactoryImpl {
 public:
  using TKVXAbstractWebServiceFactoryImpl::TKVXAbstractWebServiceFactoryImpl;

 protected:
  TKVXPtr<IKVXWebService> BuildClient(const TKVXPtr<IKVXWebServiceAuthentication>&) override;
  bool Authenticated() const override { return false; }
};

TKVXPtr<IKVXAsyncServiceFactory> NewAsyncPinCodeServiceFactory(
    TKVXPtr<IKVXProxySettingsCache> ACache, TKVXPtr<IKVXProxySettingsRetrieverFactory> AFactory);

}  // namespace kvx
