/*
 * Runs one service's web-service calls one at a time under FExecuteWSLock. Each call reads the
 * current credentials, asks the factory for a new client, runs the command on it and turns any
 * failure into an error object. The result is cloned and posted through the async call sender;
 * ReceiveAsyncCall, on the main thread, then hands it to the observer. SetUp replaces the
 * credentials under FSettingsLock, so a call already running keeps the values it read.
 */
#include "webservices/async/KVXAsyncWebServiceManagerHelperImpl.h"

#include "foundation/object/KVXCloneable.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/errors/KVXWebServiceExceptions.h"

namespace kvx {

TKVXAsyncWebServiceManagerHelperImpl::TKVXAsyncWebServiceManagerHelperImpl(
    TKVXPtr<IKVXWebServiceErrorFactory> AWebServiceErrorFactory,
    TKVXPtr<IKVXWebServiceFactory> AWebServiceFactory,
    TKVXPtr<IKVXProxySettingsCache> AProxySettingsCache,
    TKVXPtr<IKVXAsyncCallSender> AAsyncCallSender)
    : FWSErrorFactory(std::move(AWebServiceErrorFactory)),
      FWebServiceFactory(std::move(AWebServiceFactory)),
      FProxySettingsCache(std::move(AProxySettingsCache)),
      FAsyncCallSender(std::move(AAsyncCallSender)),
      FBaseConnectInfos(NewConnectInfos()) {
  KVX_ASSERT(FWSErrorFactory, "ef");
  KVX_ASSERT(FWebServiceFactory, "sf");
  KVX_ASSERT(FProxySettingsCache, "psc");
  KVX_ASSERT(FAsyncCallSender, "ac");
}

void TKVXAsyncWebServiceManagerHelperImpl::SetUp(const std::string& ALogin,
                                                 const TKVXSecureString& APassword,
                                                 const std::string& AVMMSAddress) {
  std::lock_guard lock(FSettingsLock);
  FBaseConnectInfos->SetLogin(ALogin);
  FBaseConnectInfos->SetPassword(APassword);
  FBaseConnectInfos->SetVMMSAddress(AVMMSAddress);
}

void TKVXAsyncWebServiceManagerHelperImpl::SetUp(
    const TKVXPtr<IKVXBaseConnectInfos>& ABaseConnectInfos) {
  KVX_ASSERT(ABaseConnectInfos, "ABaseConnectInfos");
  std::lock_guard lock(FSettingsLock);
  FBaseConnectInfos = ABaseConnectInfos;
}

TKVXAsyncWebServiceManagerHelperImpl::TCredentials
TKVXAsyncWebServiceManagerHelperImpl::ReadCredentials() {
  std::lock_guard lock(FSettingsLock);
  // A copy is taken, so FSettingsLock is not held while the client is built and the call runs.
  return {FBaseConnectInfos->GetLogin(), FBaseConnectInfos->GetPassword(),
          FBaseConnectInfos->GetVMMSAddress(), FBaseConnectInfos->GetCaptcha(),
          FBaseConnectInfos->GetChallenge()};
}

void TKVXAsyncWebServiceManagerHelperImpl::ExecuteWS(const TKVXPtr<IKVXAsyncWSCall>& AExecCallback,
                                                     const TKVXPtr<IKVXObserver>& AResultCallback) {
  KVX_ASSERT(AExecCallback, "AExecCallback");
  KVX_ASSERT(AResultCallback, "AResultCallback");
  std::lock_guard lock(FExecuteWSLock);
  const TCredentials credentials = ReadCredentials();
  TKVXPtr<IKVXInterface> result;
  bool calling = false;  // a failure of the call itself clears the proxy cache
  try {
    // Each call gets a new client built from the copied credentials.
    FWebService = FWebServiceFactory->CreateWebService(credentials.Login, credentials.Password,
                                                       credentials.Captcha, credentials.Challenge,
                                                       credentials.VMMSAddress);
    // A factory that gives nothing is reported as a creation failure naming the address; calling
    // is still false here, so the proxy cache is kept.
    if (!FWebService) throw EKVXWebServiceCreationFailed(credentials.VMMSAddress);
    calling = true;
    result = AExecCallback->CallWS(FWebService);
    calling = false;
    // Thrown after calling is reset, so a null result becomes an error object without clearing the
    // proxy cache.
    if (!result) throw EKVXWebServiceNoResult("The call returned no result");
  } catch (const EAbort&) {
    // An assertion passes on to the worker and no result is posted; only the client is dropped.
    FWebService = nullptr;
    throw;
  } catch (const std::exception& e) {
    // The exception becomes the error object that is posted in place of a result. For example, a
    // socket failure raised inside CallWS yields an error object and also clears the proxy cache.
    result = FWSErrorFactory->CreateWebServiceError(&e);
    // The next call resolves its proxy again.
    if (calling) FProxySettingsCache->Clear();
  }
  // The client lives for one call only.
  FWebService = nullptr;
  PostResult(AResultCallback, result);
}

void TKVXAsyncWebServiceManagerHelperImpl::PostResult(const TKVXPtr<IKVXObserver>& AResultCallback,
                                                      const TKVXPtr<IKVXInterface>& AResult) {
  KVX_ASSERT(AResult, "o");
  auto cloneable = Supports<IKVXCloneable>(AResult);
  KVX_ASSERT(cloneable, "c");
  // The observer and the clone travel as the two parameters that ReceiveAsyncCall reads, so the
  // main thread is handed a clone rather than the object built on the worker.
  FAsyncCallSender->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(this), AResultCallback,
                                  cloneable->Clone());
}

void TKVXAsyncWebServiceManagerHelperImpl::ReceiveAsyncCall(const TVariantArray& AParams) {
  // Fewer than two parameters, or a first parameter without IKVXObserver, are dropped silently.
  if (AParams.size() < 2) return;
  if (auto observer = Supports<IKVXObserver>(VariantToInterface(AParams[0])))
    observer->Update(VariantToInterface(AParams[1]));
}

}  // namespace kvx
