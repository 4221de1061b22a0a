/*
 * Wraps a closure as a command whose result starts as the success object, may be replaced by the
 * closure, and becomes an error object when the closure raises.
 */
#include "webservices/async/KVXClosureAsyncWSCall.h"

#include "foundation/reports/KVXException.h"
#include "webservices/errors/KVXWebServiceErrorImpl.h"
#include "webservices/errors/KVXWebServiceSuccessImpl.h"

namespace kvx {

TKVXPtr<IKVXInterface> TAsyncWSCallCallback::CallWS(const TKVXPtr<IKVXWebService>& AService) {
  TKVXPtr<IKVXInterface> result = MakeKVX<TKVXWebServiceSuccess>();
  try {
    // A null closure returns the success object unchanged.
    if (FCallBack) FCallBack(AService, result);
  } catch (const EAbort&) {
    throw;  // an assertion: a programming error, not a failed call
  } catch (const std::exception& e) {
    result = MakeKVX<TKVXWebServiceErrorImpl>(e);
  }
  return result;
}

TKVXPtr<IKVXAsyncWSCall> MakeAsyncWSCall(TAsyncWSCallProc AProc) {
  return MakeKVX<TAsyncWSCallCallback>(std::move(AProc));
}

}  // namespace kvx
