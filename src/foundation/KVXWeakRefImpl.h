#pragma once
// Weakly referencable objects. Any thread.

#include <atomic>

#include "foundation/KVXWeakRef.h"

namespace kvx {

// Reference-counted root whose release rule is left to descendants. Starts with the
// construction reference, which MakeKVX hands to the caller.
class TInterfacedObjectNoRelease : public virtual IKVXInterface {
 public:
  int32_t _AddRef() noexcept override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

  TInterfacedObjectNoRelease(const TInterfacedObjectNoRelease&) = delete;
  TInterfacedObjectNoRelease& operator=(const TInterfacedObjectNoRelease&) = delete;

 protected:
  TInterfacedObjectNoRelease() = default;
  ~TInterfacedObjectNoRelease() override;  // a count other than 0 is reported

  std::atomic<int32_t> FRefCount{1};
};

// An object that can be referred to through an IKVXWeakRef. When only its weak reference still
// holds it, the weak reference is cleared, which frees the object and tells the listeners.
class TKVXWeakInterfacedObject : public TInterfacedObjectNoRelease,
                                 public virtual IKVXWeakInterfacedObject {
 public:
  int32_t _Release() noexcept override;
  TKVXPtr<IKVXWeakRef> GetWeakRef(bool ACanCreate) override;

 protected:
  TKVXWeakInterfacedObject() = default;
  ~TKVXWeakInterfacedObject() override;

 private:
  friend class TKVXWeakRefAccess;
  // This object's weak reference (one counted reference to the TKVXWeakRef), kept with the
  // object rather than in a process-wide map so that threads do not contend on one lock.
  std::atomic<IKVXWeakRef*> FWeakRef{nullptr};
};

}  // namespace kvx
