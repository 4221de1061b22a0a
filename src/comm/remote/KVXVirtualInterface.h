#pragma once
// The base of proxies: an object that stands for exactly one remotable interface and hands every
// call made on it to one handler. The generated proxy class of the interface's table derives
// from it (KVXRemotable.h), so proxy and interface are one object with one count, and the
// class's own interfaces are answered as well. Any thread; the handler decides about locking.
//
// One process-wide lock serialises the creation of proxies with the destruction of virtual
// interfaces.

#include <mutex>

#include "comm/remote/KVXRemotable.h"
#include "foundation/object/KVXWeakRefImpl.h"

namespace kvx {

class TKVXVirtualInterface : public TKVXWeakInterfacedObject, public virtual TKVXRemoteCallSink {
 public:
  const TKVXGuid& GetIID() const { return FIID; }

 protected:
  explicit TKVXVirtualInterface(const TKVXGuid& AIID) : FIID(AIID) {}
  ~TKVXVirtualInterface() override;

 private:
  const TKVXGuid FIID;
};

std::recursive_mutex& VirtualInterfaceLock();

// Runs a received call on an object.
class IKVXInterfaceInvoker : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2F83BBCD-8D37-46BC-8778-933A1E7C82E6}");
  // Assertions "o" without an object, "m" without an operation; EKVXIntfCastError when the
  // object does not implement the operation's interface. An operation that raises is logged
  // once ("[INVOKE] ...": class, operation, each parameter's kind and length, never its value)
  // and the exception goes on.
  virtual void Invoke(const TKVXPtr<IKVXInterface>& AObj, TKVXCallDescriptor& ACall) = 0;
};

class TKVXInterfaceInvoker : public TKVXInterfacedObject, public virtual IKVXInterfaceInvoker {
 public:
  void Invoke(const TKVXPtr<IKVXInterface>& AObj, TKVXCallDescriptor& ACall) override;
};

}  // namespace kvx
