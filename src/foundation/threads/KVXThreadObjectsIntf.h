#pragma once
// Thread-safe queues. Any thread.

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXBaseThreadQueue : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5B6E1D3A-77C1-4E54-9A43-0F6B0C2E9A11}");
  virtual void LockList() = 0;
  virtual void UnlockList() = 0;
  virtual bool IsEmpty() = 0;
};

// A queue of items the caller allocated; an item already queued is not queued twice.
template <class T>
class IKVXThreadQueue : public virtual IKVXBaseThreadQueue {
 public:
  virtual void Push(T* AItem) = 0;
  virtual T* Pop() = 0;    // nullptr when empty
  virtual T* First() = 0;  // nullptr when empty
  // Deletes the items (last to first) when either flag is set, then empties the queue.
  virtual void Clear(bool FreeObjects, bool DisposeOfItems) = 0;
};

class IKVXThreadInterfaceQueue : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9A1F0C55-2B7E-4A36-B4D8-6E0D1C3F5A22}");
  virtual bool IsEmpty() = 0;
  virtual void Push(const TKVXPtr<IKVXInterface>& AInterface) = 0;
  virtual TKVXPtr<IKVXInterface> Pop() = 0;
  virtual void Clear() = 0;
};

}  // namespace kvx
