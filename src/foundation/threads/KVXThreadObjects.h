#pragma once
// The looping thread bases and lock-carrying holders. The holders serialise every operation on
// their own lock; LockList/UnlockList hold it across several. Any thread.

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/threads/KVXEvent.h"
#include "foundation/threads/KVXThreadBase.h"
#include "foundation/threads/KVXThreadObjectsIntf.h"

namespace kvx {

// A looping thread without a debug name of its own.
class TKVXThreadBase : public TIdThread {
 public:
  explicit TKVXThreadBase(bool ACreateSuspended) : TIdThread(ACreateSuspended, true, "") {}
};

// Sleeps on a counter event between steps; subclasses do their work in ExecuteStep and call this
// one to wait for the next SetEvent.
class TKVXThreadWithEvent : public TKVXThreadBase {
 public:
  explicit TKVXThreadWithEvent(bool ACreateSuspended);
  ~TKVXThreadWithEvent() override;
  void Terminate() override;
  const TKVXPtr<IKVXEvent>& Event() const { return FEvent; }

 protected:
  void ExecuteStep() override;

  TKVXPtr<IKVXEvent> FEvent;
};

// Root of objects held in the lists below (which can free them).
class TKVXObject {
 public:
  virtual ~TKVXObject() = default;
};

class TKVXThreadObject : public TKVXObject {
 public:
  TKVXThreadObject() = default;
  explicit TKVXThreadObject(TKVXObject* /*AOwner*/) {}
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

 protected:
  std::recursive_mutex FLock;
};

class TKVXThreadInterfacedObject : public TKVXInterfacedObject {
 public:
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

 protected:
  TKVXThreadInterfacedObject() = default;
  std::recursive_mutex FLock;
};

// Strings with an optional object each. The objects are not owned: Clear(true) deletes them.
class TKVXThreadStringList {
 public:
  using TEntry = std::pair<std::string, TKVXObject*>;
  using TList = std::vector<TEntry>;

  // Sorted lists are case-sensitive (byte order) and refuse duplicates.
  explicit TKVXThreadStringList(bool ASortedAndCheckForDuplicates = false);
  ~TKVXThreadStringList();

  // Raises "S = ''" for an empty string and, when sorted, the duplicate error.
  void Add(const std::string& S, TKVXObject* AObject = nullptr);
  void Clear(bool FreeObjects = false);
  void Delete(const std::string& S);
  void Delete(int AIndex);
  bool Find(const std::string& S, TKVXObject*& AObject);
  std::string GetString(int AIndex);
  TKVXObject* GetObject(int AIndex);
  int IndexOf(const TKVXObject* AObject);
  int Count();
  TList& LockList();
  void UnlockList();

 private:
  int FindIndex(const std::string& S);  // under FLock; -1 when absent

  std::recursive_mutex FLock;
  TList FList;
  const bool FSorted;
};

// Interfaces, duplicates allowed.
class TKVXThreadInterfaceList {
 public:
  using TList = std::vector<TKVXPtr<IKVXInterface>>;
  void Add(const TKVXPtr<IKVXInterface>& AItem);
  void Clear();
  int Count();
  TList& LockList();
  void UnlockList();

 private:
  std::recursive_mutex FLock;
  TList FList;
};

template <class T>
class TKVXThreadQueue : public TKVXInterfacedObject, public virtual IKVXThreadQueue<T> {
 public:
  void LockList() override { FLock.lock(); }
  void UnlockList() override { FLock.unlock(); }
  bool IsEmpty() override {
    std::lock_guard lock(FLock);
    return FList.empty();
  }
  void Push(T* AItem) override {
    std::lock_guard lock(FLock);
    if (std::find(FList.begin(), FList.end(), AItem) == FList.end()) FList.push_back(AItem);
  }
  T* Pop() override {
    std::lock_guard lock(FLock);
    if (FList.empty()) return nullptr;
    T* item = FList.front();
    FList.pop_front();
    return item;
  }
  T* First() override {
    std::lock_guard lock(FLock);
    return FList.empty() ? nullptr : FList.front();
  }
  void Clear(bool FreeObjects, bool DisposeOfItems) override {
    std::lock_guard lock(FLock);
    if (FreeObjects || DisposeOfItems)
      for (auto it = FList.rbegin(); it != FList.rend(); ++it) delete *it;
    FList.clear();
  }

 private:
  std::recursive_mutex FLock;
  std::deque<T*> FList;
};

class TKVXThreadInterfaceQueue : public TKVXInterfacedObject,
                                 public virtual IKVXThreadInterfaceQueue {
 public:
  bool IsEmpty() override { return FList.Count() == 0; }
  void Push(const TKVXPtr<IKVXInterface>& AInterface) override { FList.Add(AInterface); }
  TKVXPtr<IKVXInterface> Pop() override;
  void Clear() override { FList.Clear(); }
  TKVXThreadInterfaceList& GetInternalList() { return FList; }

 private:
  TKVXThreadInterfaceList FList;
};

}  // namespace kvx
