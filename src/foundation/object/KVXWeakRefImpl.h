#pragma once
// Weakly referencable objects and the weak reference classes. Any thread.

#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/object/KVXWeakRef.h"

namespace kvx {

class TKVXWeakRef;

// Reference-counted root whose release rule is left to descendants. Starts with the
// construction reference, which MakeKVX hands to the caller.
class TInterfacedObjectNoRelease : public virtual IKVXInterface {
 public:
  int32_t _AddRef() noexcept override {
    return (FRefCount.fetch_add(1, std::memory_order_relaxed) + 1) & CountMask;
  }
  int32_t RefCount() const noexcept {
    return FRefCount.load(std::memory_order_relaxed) & CountMask;
  }

  TInterfacedObjectNoRelease(const TInterfacedObjectNoRelease&) = delete;
  TInterfacedObjectNoRelease& operator=(const TInterfacedObjectNoRelease&) = delete;

  // Set in the count while the object's weak reference holds one of the counted references, so
  // the release rule learns from one atomic operation whether the last other holder just left.
  static constexpr int32_t WeakHeldFlag = 0x40000000;
  static constexpr int32_t CountMask = WeakHeldFlag - 1;

 protected:
  TInterfacedObjectNoRelease() = default;
  ~TInterfacedObjectNoRelease() override;  // a count other than 0 is reported

  // Runs just before the release rule deletes the object, while it is still whole (so the
  // most-derived class is known). Overrides call the inherited one.
  virtual void BeforeDestruction() noexcept {}

  std::atomic<int32_t> FRefCount{1};
};

// An object that can be referred to through an IKVXWeakRef. When only its weak reference still
// holds it, the weak reference is cleared, which frees the object and tells the listeners.
class TKVXWeakInterfacedObject : public TInterfacedObjectNoRelease,
                                 public virtual IKVXWeakInterfacedObject {
 public:
  int32_t _Release() noexcept override;
  // With ACanCreate the weak reference is made on first use (adding one count to the object).
  TKVXPtr<IKVXWeakRef> GetWeakRef(bool ACanCreate) override;

 protected:
  TKVXWeakInterfacedObject() = default;
  ~TKVXWeakInterfacedObject() override;

 private:
  friend class TKVXWeakRefAccess;
  void ClearWeakRefOfSelf() noexcept;

  // This object's weak reference (one counted reference to the TKVXWeakRef), kept with the
  // object rather than in a process-wide map so that threads do not contend on one lock.
  std::atomic<TKVXWeakRef*> FWeakRef{nullptr};
};

// The weak reference of one TKVXWeakInterfacedObject, made only by the object itself.
class TKVXWeakRef : public TKVXInterfacedObject,
                    public virtual IKVXWeakRef,
                    public virtual IKVXWeakRefInternal {
 public:
  TKVXPtr<IKVXInterface> Get() override;
  void AddClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) override;
  void RemoveClearNotification(const TKVXPtr<IKVXWeakRefClearedNotification>& AReceiver) override;
  void Clear() override;

 private:
  friend class TKVXWeakInterfacedObject;
  explicit TKVXWeakRef(TKVXWeakInterfacedObject* ATarget);
  void NotifyCleared();
  void DetachTarget();

  std::mutex FStrongRefLock;
  // The target; the count it holds is marked by WeakHeldFlag in the target. nullptr once cleared.
  TKVXWeakInterfacedObject* FStrongRef;
  std::mutex FClearListenersLock;
  std::vector<TKVXPtr<IKVXWeakRefClearedNotification>> FClearListeners;
  bool FCleared = false;  // listeners added from then on are told at once
};

class TKVXWeakRefFactory : public TKVXInterfacedObject, public virtual IKVXWeakRefFactory {
 public:
  // AIntf must be a TKVXWeakInterfacedObject (assertion "must be TKVXWeakInterfacedObject").
  TKVXPtr<IKVXWeakRef> WeakRef(const TKVXPtr<IKVXInterface>& AIntf) override;
};

class TKVXWeakRefList : public TKVXInterfacedObject,
                        public virtual IKVXWeakRefList,
                        public virtual IKVXWeakRefClearedNotification {
 public:
  using IKVXWeakRefList::Add;
  using IKVXWeakRefList::IndexOf;
  using IKVXWeakRefList::Remove;

  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }
  TKVXPtr<IKVXInterface> Get(int AIndex) override;
  int Count() override;
  int IndexOf(const TKVXPtr<IKVXInterface>& Item) override;
  void Add(const TKVXPtr<IKVXInterface>& AValue) override;
  void Remove(const TKVXPtr<IKVXInterface>& AValue) override;
  void Clear() override;
  std::vector<TKVXPtr<IKVXWeakRef>> Snapshot() override;
  void WeakRefCleared(const TKVXPtr<IKVXWeakRef>& AWeakRef) override;

 private:
  std::recursive_mutex FLock;
  std::vector<TKVXPtr<IKVXWeakRef>> FWeakRefs;
};

}  // namespace kvx
