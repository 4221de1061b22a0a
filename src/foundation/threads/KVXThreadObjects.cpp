/*
 * TKVXThreadWithEvent is a thread whose each step blocks on a counter event; Terminate sets that
 * event to wake it. TKVXThreadStringList is a string list guarded by FLock that holds
 * string/object pairs, optionally sorted with unique strings. TKVXThreadInterfaceList holds
 * interface references under a lock, and TKVXThreadInterfaceQueue pops from the front of such a
 * list.
 */
#include "foundation/threads/KVXThreadObjects.h"

#include "foundation/reports/KVXException.h"

namespace kvx {

TKVXThreadWithEvent::TKVXThreadWithEvent(bool ACreateSuspended)
    : TKVXThreadBase(ACreateSuspended), FEvent(NewCounterEvent()) {}

// Terminates and joins here, so ExecuteStep is not running while the parts of this object are
// destroyed.
TKVXThreadWithEvent::~TKVXThreadWithEvent() { TerminateAndWaitFor(); }

void TKVXThreadWithEvent::Terminate() {
  TIdThread::Terminate();
  // Without this SetEvent, a step blocked in WaitFor would never return to see Terminated.
  FEvent->SetEvent();
}

void TKVXThreadWithEvent::ExecuteStep() {
  if (Terminated()) return;
  // Each SetEvent lets one step through and ResetEvent uses it up. Three SetEvent calls made while
  // a step is busy let three more steps pass without blocking.
  FEvent->WaitFor(KVX_INFINITE);
  FEvent->ResetEvent();
}

TKVXThreadStringList::TKVXThreadStringList(bool ASortedAndCheckForDuplicates)
    : FSorted(ASortedAndCheckForDuplicates) {}

TKVXThreadStringList::~TKVXThreadStringList() {
  std::lock_guard lock(FLock);
  FList.clear();
}

// Called with FLock held. Sorted lists use binary search and others a linear scan; the result is
// -1 when the string is absent.
int TKVXThreadStringList::FindIndex(const std::string& S) {
  if (FSorted) {
    auto it = std::lower_bound(FList.begin(), FList.end(), S,
                               [](const TEntry& e, const std::string& s) { return e.first < s; });
    return it != FList.end() && it->first == S ? int(it - FList.begin()) : -1;
  }
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].first == S) return int(i);
  return -1;
}

void TKVXThreadStringList::Add(const std::string& S, TKVXObject* AObject) {
  std::lock_guard lock(FLock);
  // Empty strings are rejected in both modes. Only sorted lists refuse duplicates.
  if (S.empty()) throw EKVXException("S = ''");
  if (!FSorted) {
    FList.emplace_back(S, AObject);
    return;
  }
  auto it = std::lower_bound(FList.begin(), FList.end(), S,
                             [](const TEntry& e, const std::string& s) { return e.first < s; });
  if (it != FList.end() && it->first == S)
    throw EKVXException("String list does not allow duplicates");
  // Insertion keeps the order: "b" added to ["a","c"] lands at index 1.
  FList.insert(it, TEntry(S, AObject));
}

void TKVXThreadStringList::Clear(bool FreeObjects) {
  std::lock_guard lock(FLock);
  TList list;
  list.swap(FList);  // emptied also when freeing fails
  // Objects are deleted from last to first. Without FreeObjects the list only forgets the
  // pointers.
  if (FreeObjects)
    for (auto it = list.rbegin(); it != list.rend(); ++it) delete it->second;
}

void TKVXThreadStringList::Delete(const std::string& S) {
  std::lock_guard lock(FLock);
  int i = FindIndex(S);
  // Unlike Delete(int), an absent string is silently ignored.
  if (i >= 0) FList.erase(FList.begin() + i);
}

void TKVXThreadStringList::Delete(int AIndex) {
  std::lock_guard lock(FLock);
  if (AIndex < 0 || size_t(AIndex) >= FList.size())
    throw EKVXException::CreateFmt("List index out of bounds (%d)", AIndex);
  FList.erase(FList.begin() + AIndex);
}

bool TKVXThreadStringList::Find(const std::string& S, TKVXObject*& AObject) {
  std::lock_guard lock(FLock);
  int i = FindIndex(S);
  // A stored null object looks the same as a missing one, so the return value tells the two apart.
  AObject = i >= 0 ? FList[size_t(i)].second : nullptr;
  return i >= 0;
}

std::string TKVXThreadStringList::GetString(int AIndex) {
  std::lock_guard lock(FLock);
  if (AIndex < 0 || size_t(AIndex) >= FList.size())
    throw EKVXException::CreateFmt("List index out of bounds (%d)", AIndex);
  return FList[size_t(AIndex)].first;
}

TKVXObject* TKVXThreadStringList::GetObject(int AIndex) {
  std::lock_guard lock(FLock);
  if (AIndex < 0 || size_t(AIndex) >= FList.size())
    throw EKVXException::CreateFmt("List index out of bounds (%d)", AIndex);
  return FList[size_t(AIndex)].second;
}

// Compares pointers and returns the first match.
int TKVXThreadStringList::IndexOf(const TKVXObject* AObject) {
  std::lock_guard lock(FLock);
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].second == AObject) return int(i);
  return -1;
}

int TKVXThreadStringList::Count() {
  std::lock_guard lock(FLock);
  return int(FList.size());
}

// Returns the list with FLock still held, so each call must be matched by UnlockList.
TKVXThreadStringList::TList& TKVXThreadStringList::LockList() {
  FLock.lock();
  return FList;
}
void TKVXThreadStringList::UnlockList() { FLock.unlock(); }

void TKVXThreadInterfaceList::Add(const TKVXPtr<IKVXInterface>& AItem) {
  std::lock_guard lock(FLock);
  FList.push_back(AItem);
}
void TKVXThreadInterfaceList::Clear() {
  // The references are swapped out under the lock and released after it is dropped, when old goes
  // out of scope.
  TList old;
  {
    std::lock_guard lock(FLock);
    old.swap(FList);
  }
}
int TKVXThreadInterfaceList::Count() {
  std::lock_guard lock(FLock);
  return int(FList.size());
}
TKVXThreadInterfaceList::TList& TKVXThreadInterfaceList::LockList() {
  FLock.lock();
  return FList;
}
void TKVXThreadInterfaceList::UnlockList() { FLock.unlock(); }

TKVXPtr<IKVXInterface> TKVXThreadInterfaceQueue::Pop() {
  // The empty check and the removal happen under one hold of the list's lock. Erasing the front
  // shifts the remaining items, so the cost grows with the list's size.
  auto& list = FList.LockList();
  TKVXPtr<IKVXInterface> r;
  if (!list.empty()) {
    r = std::move(list.front());
    list.erase(list.begin());
  }
  FList.UnlockList();
  return r;
}

}  // namespace kvx
