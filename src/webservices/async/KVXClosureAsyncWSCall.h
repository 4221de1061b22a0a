#pragma once
// Commands written as closures: the closure gets the call's client and may set the result; a
// closure that sets nothing yields the success object, one that raises yields the error object
// made from its exception. Runs on the pool worker of the call.

#include <functional>

#include "webservices/async/KVXAsyncService.h"

namespace kvx {

using TAsyncWSCallProc =
    std::function<void(const TKVXPtr<IKVXWebService>& AService, TKVXPtr<IKVXInterface>& AResult)>;

class TAsyncWSCallCallback : public TKVXInterfacedObject, public virtual IKVXAsyncWSCall {
 public:
  explicit TAsyncWSCallCallback(TAsyncWSCallProc ACallBack) : FCallBack(std::move(ACallBack)) {}
  TKVXPtr<IKVXInterface> CallWS(const TKVXPtr<IKVXWebService>& AService) override;

 private:
  const TAsyncWSCallProc FCallBack;
};

TKVXPtr<IKVXAsyncWSCall> MakeAsyncWSCall(TAsyncWSCallProc AProc);

}  // namespace kvx
