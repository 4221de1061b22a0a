#pragma once
// Behaviour as reference-counted interfaces: procedures bound with the interfaces they keep
// alive, and observers made of procedures. Binders and callbacks hold no lock; they run on
// whatever thread calls them.

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/logging/KVXLogSelf.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/object/KVXObserverIntf.h"
#include "foundation/object/KVXWeakRef.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

using TKVXKeepAlive = std::vector<TKVXPtr<IKVXInterface>>;
using TKVXProcIntf = std::function<void(const TKVXPtr<IKVXInterface>&)>;

namespace closure {

KVX_DECLARE_EXCEPTION(EClosure, EKVXException);

enum class TOption : uint8_t { NoException = 1 };
using TOptions = uint8_t;
inline bool HasOption(TOptions AOptions, TOption AOption) {
  return (AOptions & uint8_t(AOption)) != 0;
}

}  // namespace closure

// AValue as X in AOut. When it does not support X: raises closure::EClosure "%s does not
// implement interface %s" (class name, interface name), or returns false with ANoException.
template <class X>
bool RequireInterface(const TKVXPtr<IKVXInterface>& AValue, TKVXPtr<X>& AOut, bool ANoException) {
  AOut = Supports<X>(AValue);
  if (AOut) return true;
  if (ANoException) return false;
  const std::string cls = AValue ? KVXClassNameOf(*AValue) : std::string("nil");
  throw closure::EClosure(
      EKVXException::CreateFmt("%s does not implement interface %s", cls, KVXClassName(typeid(X))));
}

// A procedure and the interfaces it keeps alive for as long as the binder lives.
template <class TProc>
class TProcBinderBase : public TKVXInterfacedObject {
 public:
  TProcBinderBase(TProc AProc, TKVXKeepAlive AKeepAlive)
      : FProc(std::move(AProc)), FKeepAlive(std::move(AKeepAlive)) {}

 protected:
  TProc FProc;
  TKVXKeepAlive FKeepAlive;
};

class TProcBinder : public TProcBinderBase<std::function<void()>> {
 public:
  using TProcBinderBase::TProcBinderBase;
  void operator()() const {
    if (FProc) FProc();
  }
};

class TProcBinderIntf : public TProcBinderBase<TKVXProcIntf> {
 public:
  using TProcBinderBase::TProcBinderBase;
  void operator()(const TKVXPtr<IKVXInterface>& AArg) const {
    if (FProc) FProc(AArg);
  }
};

// The procedure, holding AKeepAlive until the last copy of the result is gone.
std::function<void()> BindProc(std::function<void()> AProc, TKVXKeepAlive AKeepAlive);
TKVXProcIntf BindProcIntf(TKVXProcIntf AProc, TKVXKeepAlive AKeepAlive);

// An observer that calls a procedure. It is its own weak reference, so a holder that keeps
// observers through weak references keeps it alive.
class TObserverCallback : public TKVXInterfacedObject,
                          public virtual IKVXObserver,
                          public virtual IKVXWeakRef,
                          public virtual IKVXWeakInterfacedObject {
 public:
  explicit TObserverCallback(TKVXProcIntf ACallBack) : FCallBack(std::move(ACallBack)) {}
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  TKVXPtr<IKVXInterface> Get() override { return TKVXPtr<IKVXInterface>(this); }
  void AddClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>&) override {}
  void RemoveClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>&) override {}
  TKVXPtr<IKVXWeakRef> GetWeakRef(bool) override { return TKVXPtr<IKVXWeakRef>(this); }

 private:
  const TKVXProcIntf FCallBack;
};

namespace closure {

// An observer of a procedure; a nil procedure gives an observer that ignores every Update.
TKVXPtr<::kvx::IKVXObserver> IKVXObserver(TKVXProcIntf AProc, TKVXKeepAlive AKeepAlive = {});

// An observer whose Update converts the observable to A and then to B and calls AProc with both
// only when both conversions succeed; with NoException a missing interface skips the call.
template <class A, class B>
TKVXPtr<::kvx::IKVXObserver> IKVXObserver(
    std::function<void(const TKVXPtr<A>&, const TKVXPtr<B>&)> AProc, TOptions AOptions,
    TKVXKeepAlive AKeepAlive = {}) {
  if (!AProc) return IKVXObserver(TKVXProcIntf(), std::move(AKeepAlive));
  const bool noException = HasOption(AOptions, TOption::NoException);
  return IKVXObserver(
      [proc = std::move(AProc), noException](const TKVXPtr<IKVXInterface>& AObservable) {
        TKVXPtr<A> a;
        TKVXPtr<B> b;
        if (!RequireInterface<A>(AObservable, a, noException)) return;
        if (!RequireInterface<B>(AObservable, b, noException)) return;
        proc(a, b);
      },
      std::move(AKeepAlive));
}

}  // namespace closure
}  // namespace kvx
