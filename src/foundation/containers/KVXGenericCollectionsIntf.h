#pragma once
// Thread-safe dictionary and list interfaces. Any thread.

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/object/KVXInterface.h"

namespace kvx {

enum class TKVXDirection { FromBeginning, FromEnd };

// A dictionary behind a re-entrant multi-reader/single-writer lock; each operation takes the lock
// around its own work, WriteLock/ReadLock make several operations one. Lookup errors raise
// EKVXListError ("Item not found", "Duplicates not allowed").
template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class IKVXDictionary : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{51EF6109-9855-4986-9099-246E6F78CA06}");
  using TPair = std::pair<K, V>;
  using Map = std::unordered_map<K, V, Hash, KeyEqual>;

  virtual void Add(const K& Key, const V& Value) = 0;
  virtual bool Remove(const K& Key) = 0;  // true in every case
  // The entry, or Key with a default V when absent.
  virtual TPair ExtractPair(const K& Key) = 0;
  virtual void Clear() = 0;
  virtual void TrimExcess() = 0;
  virtual bool TryGetValue(const K& Key, V& Value) = 0;
  virtual void AddOrSetValue(const K& Key, const V& Value) = 0;
  virtual bool ContainsKey(const K& Key) = 0;
  virtual bool ContainsValue(const V& Value) = 0;
  virtual std::vector<TPair> ToArray() = 0;
  // The values for which AProc is true; AProc runs outside the lock, on a snapshot.
  virtual std::vector<V> Filter(const std::function<bool(const V&)>& AProc) = 0;
  virtual int GetCount() = 0;
  virtual std::vector<K> GetKeys() = 0;  // a snapshot, in enumeration order
  // The inner map itself: use it only under ReadLock (or WriteLock to change it).
  virtual Map& GetDictionnary() = 0;
  virtual V GetItem(const K& Key) = 0;
  virtual void SetItem(const K& Key, const V& Value) = 0;
  // For interface values: the value, nullptr when absent; other value types raise
  // EKVXInvalidCast "Invalid class typecast" when the key is present.
  virtual TKVXPtr<IKVXInterface> GetValue(const K& Key) = 0;
  virtual void PutValue(const K& Key, const V& Value) = 0;
  // The key of the first pair holding Value, a default K when none.
  virtual K KeyOfValue(const V& Value) = 0;
  virtual void WriteLock() = 0;
  virtual void WriteUnLock() = 0;
  virtual void ReadLock() = 0;
  virtual void ReadUnlock() = 0;
  // "key:" padded to the longest key plus one, a space, the value; lines sorted by key, CR LF.
  virtual std::string ToString() = 0;
};

// A list without duplicates under one re-entrant lock.
template <class T>
class IVnxList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{87137834-8369-482A-B87E-920B07DD877C}");
  virtual void Add(const T& Item) = 0;  // nothing when an equal item is present
  virtual void Clear() = 0;
  virtual bool Contains(const T& Item) = 0;
  // Outside the list raises EKVXArgumentOutOfRange "Argument out of range".
  virtual T Get(int AIndex) = 0;
  virtual int IndexOf(const T& Item) = 0;
  // The inner list, locked until UnlockList (once per LockList).
  virtual std::vector<T>& LockList() = 0;
  virtual void Remove(const T& Item) = 0;
  virtual void RemoveItem(const T& Item, TKVXDirection Direction) = 0;
  virtual void UnlockList() = 0;
  virtual int Size() = 0;
};

}  // namespace kvx
