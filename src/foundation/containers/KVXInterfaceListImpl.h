/*
 * Declares the list over a vector of interface references and one recursive mutex, along with a
 * variant that clones its elements when cloned. It also declares a typed variant whose Map visits
 * only the elements supporting T.
 */
#pragma once
// The interface list classes. Any thread.

#include <mutex>
#include <vector>

#include "foundation/containers/KVXInterfaceList.h"

namespace kvx {

class TKVXInterfaceList : public TKVXInterfacedObject,
                          public virtual IKVXInterfaceList,
                          public virtual IKVXCloneable {
 public:
  TKVXInterfaceList() = default;
  ~TKVXInterfaceList() override;

  using IKVXInterfaceList::Add;
  using IKVXInterfaceList::Contains;
  using IKVXInterfaceList::IndexOf;
  using IKVXInterfaceList::Remove;

  TKVXPtr<IKVXInterface> Get(int Index) override;
  int GetCapacity() override;
  int GetCount() override;
  void Put(int Index, const TKVXPtr<IKVXInterface>& Item) override;
  void SetCapacity(int Value) override;
  void SetCount(int Value) override;
  void Clear() override;
  void Delete(int Index) override;
  void Exchange(int Index1, int Index2) override;
  TKVXPtr<IKVXInterface> First() override;
  int IndexOf(const TKVXPtr<IKVXInterface>& Item) override;
  int Add(const TKVXPtr<IKVXInterface>& Item) override;
  void Insert(int Index, const TKVXPtr<IKVXInterface>& Item) override;
  TKVXPtr<IKVXInterface> Last() override;
  int Remove(const TKVXPtr<IKVXInterface>& Item) override;
  void Lock() override { FLock.lock(); }
  void UnLock() override { FLock.unlock(); }
  bool Contains(const TKVXPtr<IKVXInterface>& Item) override;
  void Sort(const TKVXPtr<IKVXIntfComparator>& AComparator) override;

  // A plain list with the same elements in the same order (clones of the cloneable ones when
  // FCloneItems is set), without comparator.
  TKVXPtr<IKVXCloneable> Clone() override;

 protected:
  // Takes FLock itself, so it works whether or not the caller still holds the lock.
  void SortIfNeeded();
  void CheckIndex(int Index) const;
  int IndexOfLocked(const IKVXInterface* Identity) const;

  // Recursive, so a caller holding Lock, or a callback run under it, can still call the list's
  // operations on the same thread.
  std::recursive_mutex FLock;
  std::vector<TKVXPtr<IKVXInterface>> FItfList;
  // Set only by TKVXCloneItemsList; Clone reads it.
  bool FCloneItems = false;
  // Null means unsorted. Once it is set, each Add of a new element, Insert, Delete, Exchange and
  // Remove re-sorts.
  TKVXPtr<IKVXIntfComparator> FIntfComparator;
};

// An interface list whose clone holds clones of its cloneable elements.
class TKVXCloneItemsList : public TKVXInterfaceList {
 public:
  TKVXCloneItemsList() { FCloneItems = true; }
};

template <class T>
class TKVXInterfaceListOf : public TKVXInterfaceList, public virtual IKVXInterfaceListOf<T> {
 public:
  // Proc runs with FLock held, so it can call this list, but other threads wait until Map returns.
  void Map(const std::function<void(const TKVXPtr<T>&)>& Proc) override {
    std::lock_guard lock(FLock);
    for (size_t i = 0; i < FItfList.size(); ++i)
      if (auto item = Supports<T>(FItfList[i])) Proc(item);
  }
};

}  // namespace kvx
