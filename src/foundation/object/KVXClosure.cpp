/*
 * Binds procedures to the interfaces they keep alive and builds observers from them: each returned
 * closure captures one counted binder, so its copies share it.
 */
#include "foundation/object/KVXClosure.h"

namespace kvx {

std::function<void()> BindProc(std::function<void()> AProc, TKVXKeepAlive AKeepAlive) {
  auto binder = MakeKVX<TProcBinder>(std::move(AProc), std::move(AKeepAlive));
  // Each copy of the returned function holds a reference on the binder.
  return [binder] { (*binder)(); };
}

TKVXProcIntf BindProcIntf(TKVXProcIntf AProc, TKVXKeepAlive AKeepAlive) {
  auto binder = MakeKVX<TProcBinderIntf>(std::move(AProc), std::move(AKeepAlive));
  return [binder](const TKVXPtr<IKVXInterface>& AArg) { (*binder)(AArg); };
}

void TObserverCallback::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  // An observer list may drop this callback from inside the call.
  TKVXPtr<TObserverCallback> keep(this);
  if (FCallBack) FCallBack(AObservable);
}

namespace closure {

TKVXPtr<::kvx::IKVXObserver> IKVXObserver(TKVXProcIntf AProc, TKVXKeepAlive AKeepAlive) {
  TKVXProcIntf bound;
  // A nil AProc skips binding, so AKeepAlive is released here.
  if (AProc) bound = BindProcIntf(std::move(AProc), std::move(AKeepAlive));
  return MakeKVX<TObserverCallback>(std::move(bound));
}

}  // namespace closure
}  // namespace kvx
