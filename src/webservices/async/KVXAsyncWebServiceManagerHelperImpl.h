#pragma once
// The helper behind one asynchronous service: it holds the credentials and runs the service's
// calls one at a time, each on a new client from its web-service factory, and posts the clone
// of each result to the main thread. SetUp on the main thread; ExecuteWS on pool workers;
// ReceiveAsyncCall on the main thread.

#include <mutex>

#include "config/credentials/KVXConnectInfos.h"
#include "config/legacy/KVXProxySettings.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "webservices/async/KVXAsyncService.h"
#include "webservices/errors/KVXWebServiceError.h"

namespace kvx {

class TKVXAsyncWebServiceManagerHelperImpl : public TKVXInterfacedObject,
                                             public virtual IKVXAsyncWebServiceManagerHelper,
                                             public virtual IKVXAsyncCallReceiver {
 public:
  TKVXAsyncWebServiceManagerHelperImpl(TKVXPtr<IKVXWebServiceErrorFactory> AWebServiceErrorFactory,
                                       TKVXPtr<IKVXWebServiceFactory> AWebServiceFactory,
                                       TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
                                       TKVXPtr<IKVXAsyncCallSender> AAsyncCallSender);

  void SetUp(const std::string& ALogin, const TKVXSecureString& APassword,
             const std::string& AVMMSAddress) override;
  void SetUp(const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) override;
  // Every started call delivers exactly one result: a failure, a missing client or a missing
  // result becomes an error object; assertions (programming errors) pass on.
  void ExecuteWS(const TKVXPtr<IKVXAsyncWSCall>& AExecCallback,
                 const TKVXPtr<IKVXObserver>& AResultCallback) override;
  void ReceiveAsyncCall(const TVariantArray& AParams) override;

 protected:
  struct TCredentials {
    std::string Login;
    TKVXSecureString Password;
    std::string VMMSAddress;
    std::string Captcha;
    std::string Challenge;
  };
  TCredentials ReadCredentials();
  void PostResult(const TKVXPtr<IKVXObserver>& AResultCallback,
                  const TKVXPtr<IKVXInterface>& AResult);

  const TKVXPtr<IKVXWebServiceErrorFactory> FWSErrorFactory;
  const TKVXPtr<IKVXWebServiceFactory> FWebServiceFactory;
  const TKVXPtr<IKVXProxySettingsCache> FProxySettingsCache;
  const TKVXPtr<IKVXAsyncCallSender> FAsyncCallSender;
  TKVXPtr<IKVXWebService> FWebService;
  std::mutex FSettingsLock;  // always taken inside FExecuteWSLock when both are held
  std::mutex FExecuteWSLock;
  TKVXPtr<IKVXBaseConnectInfos> FBaseConnectInfos;
};

}  // namespace kvx
