/*
 * Fetches version infos, either synchronously or as asynchronous operations. The client wraps its
 * helper in TKVXWebServiceHelperEx so it can later read back the address set on it. Both of its
 * calls share Call, which prepares the port type, calls one of the two operations and parses the
 * answer with the host of that address. Each asynchronous method wraps its call in an
 * IKVXAsyncWSCall object, which CreateOperation runs with a version service.
 */
#include "webservices/services/version/KVXVersionWebServiceImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/text/KVXUrlBase.h"
#include "webservices/errors/KVXWebServiceExceptions.h"
#include "webservices/services/version/KVXVersionInfosImpl.h"
#include "webservices/services/version/KVXVersionServiceBinding.h"
#include "webservices/soap/KVXSoapWebServiceHelperImpl.h"

namespace kvx {

TKVXWebServiceHelperEx::TKVXWebServiceHelperEx(TKVXPtr<IKVXWebServiceHelper> AHelper)
    : FHelper(std::move(AHelper)) {
  KVX_ASSERT(FHelper, "web service helper");
}

void TKVXWebServiceHelperEx::SetServicePort(const std::string& AWSDL) {
  // The address is recorded before the wrapped helper is called, so GetURL gives it even if that
  // call throws.
  FURL = AWSDL;
  FHelper->SetServicePort(AWSDL);
}

TKVXVersionWebService::TKVXVersionWebService(TKVXPtr<IKVXWebServiceHelper> AHelper) {
  KVX_ASSERT(AHelper, "web service helper");
  FHelper = MakeKVX<TKVXWebServiceHelperEx>(std::move(AHelper));
}

// A null platform makes Call use getVersionInfos.
TKVXPtr<IKVXVersionInfos> TKVXVersionWebService::GetVersionInfos() { return Call(nullptr); }

TKVXPtr<IKVXVersionInfos> TKVXVersionWebService::GetVersionInfosForPlatform(
    const std::string& APlatform) {
  return Call(&APlatform);
}

TKVXPtr<IKVXVersionInfos> TKVXVersionWebService::Call(const std::string* APlatform) {
  TKVXPtr<IKVXInterface> guard;
  auto port = PreparePortType<VersionServicePortType>(FHelper, false, guard);
  // A port type that cannot be prepared ends the call here, before either operation is called.
  if (!port) throw EKVXWebServiceNotPrepared("The version service cannot be called");
  // The host comes from the address last given to SetServicePort, and the URLs in the answer are
  // built on it.
  const std::string host = TIdURI(FHelper->GetURL()).Host;
  const std::string answer =
      APlatform ? port->getVersionInfosForPlatform(*APlatform) : port->getVersionInfos();
  return MakeKVX<TKVXVersionInfosImpl>(ParseVersionAnswer(answer, host));
}

namespace {

class TKVXCallWS_GetVersionInfos : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    KVX_ASSERT(AService, "ws");
    // The service the operation runs with must support IKVXVersionWebService; anything else stops
    // at the assert.
    auto service = Supports<IKVXVersionWebService>(AService);
    KVX_ASSERT(service, "ws");
    return service->GetVersionInfos();
  }
};

class TKVXCallWS_GetVersionInfosForPlatform : public TKVXInterfacedObject,
                                              public virtual IKVXAsyncWSCall {
 public:
  // Keeps its own copy of the platform, so the call does not depend on the caller's string staying
  // alive.
  explicit TKVXCallWS_GetVersionInfosForPlatform(std::string APlatform)
      : FPlatform(std::move(APlatform)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    KVX_ASSERT(AService, "ws");
    auto service = Supports<IKVXVersionWebService>(AService);
    KVX_ASSERT(service, "ws");
    return service->GetVersionInfosForPlatform(FPlatform);
  }

 private:
  const std::string FPlatform;
};

}  // namespace

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncVersionServiceImpl::GetVersionInfos() {
  return CreateOperation(MakeKVX<TKVXCallWS_GetVersionInfos>());
}

TKVXPtr<IKVXAsyncServiceOperation> TKVXAsyncVersionServiceImpl::GetVersionInfosForPlatform(
    const std::string& APlatform) {
  return CreateOperation(MakeKVX<TKVXCallWS_GetVersionInfosForPlatform>(APlatform));
}

}  // namespace kvx
