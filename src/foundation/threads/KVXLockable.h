#pragma once
// A lock object behind an interface. Re-entrant for the thread that holds it; Unlock on the
// thread that locked.

#include <mutex>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXLockable : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{7C9F698B-9BA1-4FD9-A99E-B6FA168E18F6}");
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // BasicLockable, so std::lock_guard and std::unique_lock hold it: std::lock_guard g(*FLock).
  void lock() { Lock(); }
  void unlock() { Unlock(); }
};

TKVXPtr<IKVXLockable> NewLockable();

}  // namespace kvx

// Defines Class::GetName and Class::SetName over Field, each under the object's FLock.
#define KVX_LOCKED_ACCESSORS(Class, Type, ParamType, Name, Field) \
  Type Class::Get##Name() {                                       \
    std::lock_guard g(*FLock);                                    \
    return Field;                                                 \
  }                                                               \
  void Class::Set##Name(ParamType Value) {                        \
    std::lock_guard g(*FLock);                                    \
    Field = Value;                                                \
  }
