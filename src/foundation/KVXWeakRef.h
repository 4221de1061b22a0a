#pragma once
// Weak references: yield the object while something else holds it, nothing once it is gone.
// Any thread.

#include "foundation/KVXInterface.h"

namespace kvx {

class IKVXWeakRef;

class IKVXWeakRefClearedNotification : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{137DB53D-10FF-4281-B801-C581A555F5BF}");
  virtual void WeakRefCleared(const TKVXPtr<IKVXWeakRef>& AWeakRef) = 0;
};

class IKVXWeakRef : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{1EEF029E-EBF4-4735-B80E-E9D6E8F7F374}");
  // The target while it is alive (a new counted reference), else nullptr.
  virtual TKVXPtr<IKVXInterface> Get() = 0;
  // Told once, after the target is gone; a receiver added twice is told twice.
  virtual void AddClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) = 0;
  virtual void RemoveClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) = 0;

  // The target as X when it is alive and supports X.
  template <class X>
  TKVXPtr<X> GetAs() {
    return Supports<X>(Get());
  }
};

class IKVXWeakRefInternal : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3F244C70-EEA8-4C26-9028-5F5F128E8360}");
  virtual void Clear() = 0;
};

class IKVXWeakInterfacedObject : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{E7C63D6F-5AAF-4EEE-B5D2-E5EF0D1C79D2}");
  virtual TKVXPtr<IKVXWeakRef> GetWeakRef(bool ACanCreate) = 0;
};

class IKVXWeakRefFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{31FBD288-35B9-4F71-B0BA-E7BA6BB1055E}");
  virtual TKVXPtr<IKVXWeakRef> WeakRef(const TKVXPtr<IKVXInterface>& AIntf) = 0;
};

// The weak reference of AIntf, which must be a TKVXWeakInterfacedObject.
TKVXPtr<IKVXWeakRef> MakeWeakRef(const TKVXPtr<IKVXInterface>& AIntf);
template <class T>
TKVXPtr<IKVXWeakRef> MakeWeakRef(const TKVXPtr<T>& AIntf) {
  return MakeWeakRef(TKVXPtr<IKVXInterface>(AIntf));
}
template <class T>
TKVXPtr<IKVXWeakRef> MakeWeakRef(T* AIntf) {
  return MakeWeakRef(TKVXPtr<IKVXInterface>(AIntf));
}
void SetWeakRefFactory(TKVXPtr<IKVXWeakRefFactory> AFactory);

// nullptr when AWeakRef is nullptr, the target is gone or does not support X.
template <class X>
TKVXPtr<X> WeakRefGetAs(const TKVXPtr<IKVXWeakRef>& AWeakRef) {
  return AWeakRef ? AWeakRef->GetAs<X>() : TKVXPtr<X>();
}

}  // namespace kvx
