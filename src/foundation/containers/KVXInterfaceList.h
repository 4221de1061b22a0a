#pragma once
// Lockable lists of interface references, free of duplicates on Add, optionally kept sorted.
// Any thread: every operation takes the list's re-entrant lock for its own duration.

#include <functional>

#include "foundation/object/KVXCloneable.h"
#include "foundation/object/KVXInterface.h"
#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

class IKVXIntfComparator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DCBDECD4-813B-41A6-85E8-9524A4A5CE03}");
  // Negative, zero or positive.
  virtual int Compare(const TKVXPtr<IKVXInterface>& Left, const TKVXPtr<IKVXInterface>& Right) = 0;
};

// Elements are held by their identity (the IKVXInterface sub-object), so two references to one
// object are the same element. Index errors raise EKVXListError "List index out of bounds (%d)".
class IKVXInterfaceList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DEF6E393-A55B-46BF-9D2E-B814D601606E}");
  virtual TKVXPtr<IKVXInterface> Get(int Index) = 0;
  virtual int GetCapacity() = 0;
  virtual int GetCount() = 0;
  // No duplicate check, no re-sort.
  virtual void Put(int Index, const TKVXPtr<IKVXInterface>& Item) = 0;
  virtual void SetCapacity(int Value) = 0;
  // New places hold nullptr.
  virtual void SetCount(int Value) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int Index) = 0;
  virtual void Exchange(int Index1, int Index2) = 0;
  virtual TKVXPtr<IKVXInterface> First() = 0;
  virtual int IndexOf(const TKVXPtr<IKVXInterface>& Item) = 0;
  // The existing index when Item is present, else the index it was appended at (before re-sort).
  virtual int Add(const TKVXPtr<IKVXInterface>& Item) = 0;
  // No duplicate check.
  virtual void Insert(int Index, const TKVXPtr<IKVXInterface>& Item) = 0;
  virtual TKVXPtr<IKVXInterface> Last() = 0;
  // Removes the first occurrence; its former index or -1.
  virtual int Remove(const TKVXPtr<IKVXInterface>& Item) = 0;
  virtual void Lock() = 0;
  virtual void UnLock() = 0;
  virtual bool Contains(const TKVXPtr<IKVXInterface>& Item) = 0;
  // Keeps the list sorted by AComparator from now on; nullptr is an assertion ("ic").
  virtual void Sort(const TKVXPtr<IKVXIntfComparator>& AComparator) = 0;

  template <class T>
  int Add(const TKVXPtr<T>& Item) {
    return Add(TKVXPtr<IKVXInterface>(Item));
  }
  template <class T>
  int Remove(const TKVXPtr<T>& Item) {
    return Remove(TKVXPtr<IKVXInterface>(Item));
  }
  template <class T>
  int IndexOf(const TKVXPtr<T>& Item) {
    return IndexOf(TKVXPtr<IKVXInterface>(Item));
  }
  template <class T>
  bool Contains(const TKVXPtr<T>& Item) {
    return Contains(TKVXPtr<IKVXInterface>(Item));
  }
};

// The same for one element interface, with Map over the elements that support T.
template <class T>
class IKVXInterfaceListOf : public virtual IKVXInterfaceList {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{63FEA183-B1A3-467E-BEA2-FE65C9C11694}");
  // Under the list lock, first to last; elements without T are skipped.
  virtual void Map(const std::function<void(const TKVXPtr<T>&)>& Proc) = 0;
};

// Holds the list's lock for the life of the guard.
class TKVXInterfaceListLock {
 public:
  explicit TKVXInterfaceListLock(IKVXInterfaceList& AList) : FList(AList) { FList.Lock(); }
  ~TKVXInterfaceListLock() { FList.UnLock(); }
  TKVXInterfaceListLock(const TKVXInterfaceListLock&) = delete;
  TKVXInterfaceListLock& operator=(const TKVXInterfaceListLock&) = delete;

 private:
  IKVXInterfaceList& FList;
};

// Locks List and calls Callback with each element as X, from the last to the first; an element
// without X is an assertion ("intf not supported"). The lock is released in every case.
template <class X>
void InterfaceListForEach(const TKVXPtr<IKVXInterfaceList>& List,
                          const std::function<void(const TKVXPtr<X>&)>& Callback) {
  TKVXInterfaceListLock lock(*List);
  for (int i = List->GetCount() - 1; i >= 0; --i) {
    auto item = Supports<X>(List->Get(i));
    KVX_ASSERT(item, "intf not supported");
    Callback(item);
  }
}

TKVXPtr<IKVXInterfaceList> NewInterfaceList();
// A list whose Clone holds a clone of every item (each item supports IKVXCloneable).
TKVXPtr<IKVXInterfaceList> NewCloneItemsList();

}  // namespace kvx
