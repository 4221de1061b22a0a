#pragma once
// Commands of the SOAP asynchronous services: one class per method, named TKVXCallWS_ and the
// method's name, holding the call as a procedure over the synchronous interface. CallWS runs on
// the call's worker and asserts the service it is given.

#include <utility>

#include "foundation/reports/KVXUtilsHooks.h"
#include "webservices/async/KVXAsyncService.h"

namespace kvx {

template <class I, class F>
class TKVXCallWSOf : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  TKVXCallWSOf(const char* ACode, F ACall) : FCode(ACode), FCall(std::move(ACall)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override {
    KVX_ASSERT(AService, FCode);
    auto service = Supports<I>(AService);
    KVX_ASSERT(service, FCode);
    return TKVXPtr<IKVXInterface>(FCall(service));
  }

 private:
  const char* const FCode;
  const F FCall;
};

// Declares TKVXCallWS_Name and Make_Name(call) for a method of interface Intf.
#define KVX_CALL_WS(Name, Intf, Code)                                                             \
  template <class F>                                                                              \
  class TKVXCallWS_##Name : public ::kvx::TKVXCallWSOf<Intf, F> {                                 \
   public:                                                                                        \
    explicit TKVXCallWS_##Name(F ACall) : ::kvx::TKVXCallWSOf<Intf, F>(Code, std::move(ACall)) {} \
  };                                                                                              \
  template <class F>                                                                              \
  ::kvx::TKVXPtr<::kvx::IKVXAsyncWSCall> Make_##Name(F ACall) {                                   \
    return ::kvx::MakeKVX<TKVXCallWS_##Name<F>>(std::move(ACall));                                \
  }

}  // namespace kvx
