#pragma once
// Weak references: yield the object while something else holds it, nothing once it is gone.
// Any thread.

#include <vector>

#include "foundation/object/KVXInterface.h"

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
  virtual void RemoveClearNotification(
      const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) = 0;

  // The target as X when it is alive and supports X.
  template <class X>
  TKVXPtr<X> GetAs() {
    return Supports<X>(Get());
  }
};

// The release rule's side of a weak reference: drops the target's counted reference and tells
// the listeners, once. Called by the target's release rule only.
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
// Replaces the process's weak-reference factory (the default one is there from the first use);
// nullptr leaves none, and MakeWeakRef then fails its assertion ("f").
void SetWeakRefFactory(TKVXPtr<IKVXWeakRefFactory> AFactory);

// nullptr when AWeakRef is nullptr, the target is gone or does not support X.
template <class X>
TKVXPtr<X> WeakRefGetAs(const TKVXPtr<IKVXWeakRef>& AWeakRef) {
  return AWeakRef ? AWeakRef->GetAs<X>() : TKVXPtr<X>();
}

// A list of weakly held objects that drops its dead members by itself. Every operation runs under
// the list's re-entrant lock, which Lock/Unlock expose. Members must be TKVXWeakInterfacedObject.
class IKVXWeakRefList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{2C7D492C-DB45-422E-832B-924BBFB785F6}");
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The live target at AIndex, nullptr when it died; an index outside the list raises
  // EKVXListError "List index out of bounds (%d)".
  virtual TKVXPtr<IKVXInterface> Get(int AIndex) = 0;
  // Entries, dead targets not yet removed included.
  virtual int Count() = 0;
  virtual int IndexOf(const TKVXPtr<IKVXInterface>& Item) = 0;
  virtual void Add(const TKVXPtr<IKVXInterface>& AValue) = 0;
  virtual void Remove(const TKVXPtr<IKVXInterface>& AValue) = 0;
  virtual void Clear() = 0;
  // The weak references in list order, copied under the lock.
  virtual std::vector<TKVXPtr<IKVXWeakRef>> Snapshot() = 0;

  template <class X>
  TKVXPtr<X> GetAs(int AIndex) {
    return Supports<X>(Get(AIndex));
  }
  template <class T>
  void Add(const TKVXPtr<T>& AValue) {
    Add(TKVXPtr<IKVXInterface>(AValue));
  }
  template <class T>
  void Remove(const TKVXPtr<T>& AValue) {
    Remove(TKVXPtr<IKVXInterface>(AValue));
  }
  template <class T>
  int IndexOf(const TKVXPtr<T>& Item) {
    return IndexOf(TKVXPtr<IKVXInterface>(Item));
  }
};

TKVXPtr<IKVXWeakRefList> NewWeakRefList();

}  // namespace kvx
