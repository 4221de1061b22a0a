#pragma once
// Ownership of a plain (not reference-counted) object by a shared guard: the object is deleted
// with the last copy of the SmartPtr, unless it was taken back with Drop. No lock: one thread at a
// time per object (the guard's count itself is atomic).

#include "foundation/object/KVXInterface.h"

namespace kvx {

template <class T>
class IObjectGuard : public virtual IKVXInterface {
 public:
  virtual T* Value() = 0;
  // The object, which the guard no longer deletes.
  virtual T* Drop() = 0;
};

template <class T>
class TObjectGuard : public TKVXInterfacedObject, public virtual IObjectGuard<T> {
 public:
  explicit TObjectGuard(T* Obj) : FValue(Obj) {}
  ~TObjectGuard() override { delete FValue; }
  T* Value() override { return FValue; }
  T* Drop() override { return std::exchange(FValue, nullptr); }

 private:
  T* FValue;
};

template <class T>
class SmartPtr {
 public:
  SmartPtr() = default;
  explicit SmartPtr(T* Obj) : FGuard(MakeKVX<TObjectGuard<T>>(Obj)) {}

  operator T*() const { return FGuard ? FGuard->Value() : nullptr; }
  T* operator->() const { return static_cast<T*>(*this); }
  T* Drop() { return FGuard ? FGuard->Drop() : nullptr; }

 private:
  TKVXPtr<IObjectGuard<T>> FGuard;
};

}  // namespace kvx
