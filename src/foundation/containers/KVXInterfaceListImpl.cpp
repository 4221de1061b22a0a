/*
 * Implements the lockable interface list on a vector of references guarded by one recursive mutex,
 * matching elements by pointer identity with a linear scan under the lock. Add, Insert, Delete,
 * Exchange and Remove leave the lock and then call SortIfNeeded, which retakes it and re-sorts
 * only when Sort has set a comparator. Clone copies the elements into a new plain list.
 */
#include "foundation/containers/KVXInterfaceListImpl.h"

#include <algorithm>

#include "foundation/reports/KVXRtlErrors.h"

namespace kvx {
namespace {

// Bottom-up merge sort with every step bounded by the list. The comparator is the caller's code
// and may be no consistent order: then the result is some order, never a read past the end, as
// std::sort's unguarded loops would do.
template <class T, class TLess>
void BoundedMergeSort(std::vector<T>& AItems, TLess ALess) {
  const size_t n = AItems.size();
  std::vector<T> merged(n);
  // Each pass merges neighbouring runs of width items into merged and swaps it in, writing all n
  // slots per pass. For n=5 the passes use widths 1, 2 and 4.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      // Ties take the left run, so equal elements keep their order and the sort is stable.
      while (i < mid && j < hi)
        merged[k++] = ALess(AItems[j], AItems[i]) ? std::move(AItems[j++]) : std::move(AItems[i++]);
      while (i < mid) merged[k++] = std::move(AItems[i++]);
      while (j < hi) merged[k++] = std::move(AItems[j++]);
    }
    AItems.swap(merged);
  }
}

}  // namespace

TKVXInterfaceList::~TKVXInterfaceList() {
  FIntfComparator = nullptr;
  FItfList.clear();
}

void TKVXInterfaceList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= int(FItfList.size())) RaiseListIndexError(Index);
}

// The caller holds FLock. A null Identity matches the first null slot, such as the slots SetCount
// adds.
int TKVXInterfaceList::IndexOfLocked(const IKVXInterface* Identity) const {
  for (size_t i = 0; i < FItfList.size(); ++i)
    if (FItfList[i].get() == Identity) return int(i);
  return -1;
}

TKVXPtr<IKVXInterface> TKVXInterfaceList::Get(int Index) {
  std::lock_guard lock(FLock);
  CheckIndex(Index);
  return FItfList[size_t(Index)];
}

int TKVXInterfaceList::GetCapacity() {
  std::lock_guard lock(FLock);
  return int(FItfList.capacity());
}

int TKVXInterfaceList::GetCount() {
  std::lock_guard lock(FLock);
  return int(FItfList.size());
}

void TKVXInterfaceList::Put(int Index, const TKVXPtr<IKVXInterface>& Item) {
  std::lock_guard lock(FLock);
  CheckIndex(Index);
  FItfList[size_t(Index)] = Item;
}

// A Value below the count drops the tail elements. A larger Value reserves room; otherwise
// shrink_to_fit makes a non-binding request to trim spare room.
void TKVXInterfaceList::SetCapacity(int Value) {
  if (Value < 0) throw EKVXArgumentOutOfRange(SArgumentOutOfRange);
  std::lock_guard lock(FLock);
  if (size_t(Value) < FItfList.size()) FItfList.resize(size_t(Value));
  if (size_t(Value) > FItfList.capacity())
    FItfList.reserve(size_t(Value));
  else
    FItfList.shrink_to_fit();
}

void TKVXInterfaceList::SetCount(int Value) {
  if (Value < 0) throw EKVXArgumentOutOfRange(SArgumentOutOfRange);
  std::lock_guard lock(FLock);
  FItfList.resize(size_t(Value));
}

void TKVXInterfaceList::Clear() {
  // The elements are swapped out under the lock and released when dropped goes out of scope, after
  // the lock is left.
  std::vector<TKVXPtr<IKVXInterface>> dropped;
  {
    std::lock_guard lock(FLock);
    dropped.swap(FItfList);
  }
}

void TKVXInterfaceList::Delete(int Index) {
  {
    std::lock_guard lock(FLock);
    CheckIndex(Index);
    FItfList.erase(FItfList.begin() + Index);
  }
  SortIfNeeded();
}

void TKVXInterfaceList::Exchange(int Index1, int Index2) {
  {
    std::lock_guard lock(FLock);
    CheckIndex(Index1);
    CheckIndex(Index2);
    // With a comparator set, the re-sort below puts the pair back in order. Because the sort is
    // stable, the exchange survives only between equal elements.
    FItfList[size_t(Index1)].Swap(FItfList[size_t(Index2)]);
  }
  SortIfNeeded();
}

TKVXPtr<IKVXInterface> TKVXInterfaceList::First() { return Get(0); }

TKVXPtr<IKVXInterface> TKVXInterfaceList::Last() {
  std::lock_guard lock(FLock);
  // The mutex is recursive, so Get can lock again. On an empty list, Get(-1) raises the index
  // error.
  return Get(int(FItfList.size()) - 1);
}

int TKVXInterfaceList::IndexOf(const TKVXPtr<IKVXInterface>& Item) {
  std::lock_guard lock(FLock);
  return IndexOfLocked(Item.get());
}

int TKVXInterfaceList::Add(const TKVXPtr<IKVXInterface>& Item) {
  int index;
  {
    std::lock_guard lock(FLock);
    index = IndexOfLocked(Item.get());
    if (index >= 0) return index;
    index = int(FItfList.size());
    FItfList.push_back(Item);
  }
  SortIfNeeded();
  return index;
}

void TKVXInterfaceList::Insert(int Index, const TKVXPtr<IKVXInterface>& Item) {
  {
    std::lock_guard lock(FLock);
    if (Index < 0 || Index > int(FItfList.size())) RaiseListIndexError(Index);
    FItfList.insert(FItfList.begin() + Index, Item);
  }
  SortIfNeeded();
}

int TKVXInterfaceList::Remove(const TKVXPtr<IKVXInterface>& Item) {
  int index;
  TKVXPtr<IKVXInterface> dropped;  // released outside the lock
  {
    std::lock_guard lock(FLock);
    index = IndexOfLocked(Item.get());
    if (index < 0) return -1;
    dropped = std::move(FItfList[size_t(index)]);
    FItfList.erase(FItfList.begin() + index);
  }
  SortIfNeeded();
  return index;
}

bool TKVXInterfaceList::Contains(const TKVXPtr<IKVXInterface>& Item) { return IndexOf(Item) >= 0; }

void TKVXInterfaceList::Sort(const TKVXPtr<IKVXIntfComparator>& AComparator) {
  {
    std::lock_guard lock(FLock);
    // Setting the same non-null comparator again returns without re-sorting.
    if (FIntfComparator == AComparator && FIntfComparator) return;
    FIntfComparator = AComparator;
  }
  KVX_ASSERT(AComparator, "ic");
  SortIfNeeded();
}

void TKVXInterfaceList::SortIfNeeded() {
  std::lock_guard lock(FLock);
  if (!FIntfComparator) return;
  // The local copy keeps the comparator referenced for the whole sort, which calls Compare with
  // FLock held.
  auto comparator = FIntfComparator;
  BoundedMergeSort(FItfList, [&](const TKVXPtr<IKVXInterface>& a, const TKVXPtr<IKVXInterface>& b) {
    return comparator->Compare(a, b) < 0;
  });
}

TKVXPtr<IKVXCloneable> TKVXInterfaceList::Clone() {
  auto result = MakeKVX<TKVXInterfaceList>();
  std::lock_guard lock(FLock);
  for (const auto& item : FItfList) {
    TKVXPtr<IKVXInterface> element = item;
    // Each clone is a new object, so Add's identity check never merges two clones. Elements
    // without IKVXCloneable go in as the same reference.
    if (FCloneItems)
      if (auto cloneable = Supports<IKVXCloneable>(item)) element = cloneable->Clone();
    result->Add(element);
  }
  return result;
}

TKVXPtr<IKVXInterfaceList> NewInterfaceList() { return MakeKVX<TKVXInterfaceList>(); }

TKVXPtr<IKVXInterfaceList> NewCloneItemsList() { return MakeKVX<TKVXCloneItemsList>(); }

}  // namespace kvx
