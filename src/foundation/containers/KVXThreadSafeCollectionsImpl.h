/*
 * A dictionary template wraps an unordered_map behind a read-write lock: lookups take a shared
 * hold, changes an exclusive one. GetLock and GetDictionnary let a holder run several steps under
 * one hold, since the raw map reference takes no lock itself. TVnxUStrUStrMap adds optional
 * case-insensitive value search. The list template guards a vector with a recursive mutex, skips
 * duplicates on Add, and LockList must be paired with UnlockList. KVXValueText supplies the key
 * and value text that ToString sorts and aligns.
 */
#pragma once
// Thread-safe dictionary and list classes, and their creation routines. Any thread.

#include <algorithm>
#include <locale>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>

#include <fmt/core.h>

#include "foundation/containers/KVXGenericCollectionsIntf.h"
#include "foundation/logging/KVXLogSelf.h"
#include "foundation/reports/KVXRtlErrors.h"
#include "foundation/threads/KVXReadWriteLock.h"

namespace kvx {

template <class T>
struct TKVXIsPtr : std::false_type {};
template <class T>
struct TKVXIsPtr<TKVXPtr<T>> : std::true_type {};

// The generic text form of a key or value: strings as they are, numbers in decimal, interfaces by
// their class name.
template <class T>
std::string KVXValueText(const T& v) {
  // Branches are tried in order; bool comes before the arithmetic branch, which would otherwise
  // format it as a number.
  if constexpr (std::is_convertible_v<const T&, std::string_view>)
    return std::string(std::string_view(v));
  else if constexpr (std::is_same_v<T, bool>)
    return v ? "True" : "False";
  else if constexpr (std::is_arithmetic_v<T>)
    return fmt::format("{}", v);
  else if constexpr (TKVXIsPtr<T>::value)
    return v ? "(" + KVXClassNameOf(*v) + ")" : "(nil)";
  else if constexpr (fmt::is_formattable<T>::value)
    return fmt::format("{}", v);
  else
    return "(" + KVXClassName(typeid(T)) + ")";
}

template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class TKVXThreadSafeDictionary : public TKVXInterfacedObject,
                                 public virtual IKVXDictionary<K, V, Hash, KeyEqual> {
 public:
  using Intf = IKVXDictionary<K, V, Hash, KeyEqual>;
  using typename Intf::Map;
  using typename Intf::TPair;

  explicit TKVXThreadSafeDictionary(size_t ACapacity = 0, const Hash& AHash = Hash(),
                                    const KeyEqual& AEqual = KeyEqual())
      : FDictionary(ACapacity, AHash, AEqual) {}

  void Add(const K& Key, const V& Value) override {
    TKVXWriteGuard guard(FLock);
    // Duplicates throw; AddOrSetValue is the overwriting form.
    if (!FDictionary.emplace(Key, Value).second) throw EKVXListError(SGenericDuplicateItem);
  }
  bool Remove(const K& Key) override {
    // The removed value is moved here and destroyed after the guard's scope ends, so its
    // destructor runs without the lock; the result is true whether or not the key existed.
    [[maybe_unused]] V dropped{};  // released after the lock
    {
      TKVXWriteGuard guard(FLock);
      auto it = FDictionary.find(Key);
      if (it == FDictionary.end()) return true;
      dropped = std::move(it->second);
      FDictionary.erase(it);
    }
    return true;
  }
  TPair ExtractPair(const K& Key) override {
    TKVXWriteGuard guard(FLock);
    auto it = FDictionary.find(Key);
    // A missing key yields the key paired with a default value, which callers cannot tell from a
    // stored default.
    if (it == FDictionary.end()) return TPair(Key, V{});
    TPair result(it->first, std::move(it->second));
    FDictionary.erase(it);
    return result;
  }
  void Clear() override {
    // Declared before the guard, so the old entries are destroyed after the lock is released; the
    // swapped-in map keeps the same hash and equality.
    Map dropped;  // released after the lock
    TKVXWriteGuard guard(FLock);
    dropped = Map(0, FDictionary.hash_function(), FDictionary.key_eq());
    dropped.swap(FDictionary);
  }
  void TrimExcess() override {
    TKVXWriteGuard guard(FLock);
    // rehash(0) lets the map cut its bucket count down to the minimum its size needs.
    FDictionary.rehash(0);
  }
  bool TryGetValue(const K& Key, V& Value) override {
    // Reset before the lookup so a miss leaves the caller with a default value.
    Value = V{};
    TKVXReadGuard guard(FLock);
    auto it = FDictionary.find(Key);
    if (it == FDictionary.end()) return false;
    Value = it->second;
    return true;
  }
  void AddOrSetValue(const K& Key, const V& Value) override {
    TKVXWriteGuard guard(FLock);
    FDictionary.insert_or_assign(Key, Value);
  }
  bool ContainsKey(const K& Key) override {
    TKVXReadGuard guard(FLock);
    return FDictionary.find(Key) != FDictionary.end();
  }
  bool ContainsValue(const V& Value) override {
    TKVXReadGuard guard(FLock);
    for (const auto& [k, v] : FDictionary)
      if (v == Value) return true;
    return false;
  }
  std::vector<TPair> ToArray() override {
    TKVXReadGuard guard(FLock);
    return std::vector<TPair>(FDictionary.begin(), FDictionary.end());
  }
  // Values are copied under the lock and the predicate runs afterwards with no lock held, on that
  // snapshot; later changes are not seen.
  std::vector<V> Filter(const std::function<bool(const V&)>& AProc) override {
    std::vector<V> values;
    {
      TKVXReadGuard guard(FLock);
      values.reserve(FDictionary.size());
      for (const auto& kv : FDictionary) values.push_back(kv.second);
    }
    values.erase(
        std::remove_if(values.begin(), values.end(), [&](const V& v) { return !AProc(v); }),
        values.end());
    return values;
  }
  int GetCount() override {
    TKVXReadGuard guard(FLock);
    return int(FDictionary.size());
  }
  int Count() { return GetCount(); }
  int Size() { return GetCount(); }
  std::vector<K> GetKeys() override {
    TKVXReadGuard guard(FLock);
    std::vector<K> keys;
    keys.reserve(FDictionary.size());
    for (const auto& kv : FDictionary) keys.push_back(kv.first);
    return keys;
  }
  // Returns the live map without locking; callers hold GetLock around their use of it.
  Map& GetDictionnary() override { return FDictionary; }
  // For holders that build several operations on the inner map under one hold.
  TKVXReadWriteLock& GetLock() { return FLock; }
  V GetItem(const K& Key) override {
    TKVXReadGuard guard(FLock);
    auto it = FDictionary.find(Key);
    // A missing key throws here, unlike TryGetValue.
    if (it == FDictionary.end()) throw EKVXListError(SGenericItemNotFound);
    return it->second;
  }
  void SetItem(const K& Key, const V& Value) override {
    TKVXWriteGuard guard(FLock);
    auto it = FDictionary.find(Key);
    if (it == FDictionary.end()) throw EKVXListError(SGenericItemNotFound);
    it->second = Value;
  }
  TKVXPtr<IKVXInterface> GetValue(const K& Key) override {
    TKVXReadGuard guard(FLock);
    auto it = FDictionary.find(Key);
    if (it == FDictionary.end()) return {};
    // A missing key returns empty before the type test; only a present key in a non-pointer
    // dictionary throws the invalid cast.
    if constexpr (TKVXIsPtr<V>::value)
      return TKVXPtr<IKVXInterface>(it->second);
    else
      throw EKVXInvalidCast(SInvalidCast);
  }
  void PutValue(const K& Key, const V& Value) override { AddOrSetValue(Key, Value); }
  // Returns the first match in iteration order, unspecified when several keys share a value; a
  // miss gives a default key, "" for strings.
  K KeyOfValue(const V& Value) override {
    TKVXReadGuard guard(FLock);
    for (const auto& kv : FDictionary)
      if (kv.second == Value) return kv.first;
    return K{};
  }
  // Manual lock calls; each must be balanced by its matching unlock.
  void WriteLock() override { FLock.WriteLock(); }
  void WriteUnLock() override { FLock.WriteUnlock(); }
  void ReadLock() override { FLock.ReadLock(); }
  void ReadUnlock() override { FLock.ReadUnlock(); }
  std::string ToString() override {
    std::vector<std::pair<std::string, std::string>> lines;
    // ToArray takes its own snapshot under the lock, so formatting and sorting run unlocked.
    for (const auto& [k, v] : ToArray()) lines.emplace_back(KVXValueText(k), KVXValueText(v));
    const auto& collate = std::use_facet<std::collate<char>>(std::locale());
    // Keys are ordered by the global locale's collation, not by raw bytes.
    std::sort(lines.begin(), lines.end(), [&](const auto& a, const auto& b) {
      return collate.compare(a.first.data(), a.first.data() + a.first.size(), b.first.data(),
                             b.first.data() + b.first.size()) < 0;
    });
    // Padding to the longest key plus one aligns the values: keys "a" and "bcd" give width 3,
    // field 4, so the lines read "a:   1" and "bcd: 2".
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.first.size());
    std::string out;
    for (const auto& [key, value] : lines) {
      // Lines are joined with CRLF, with none after the last.
      if (!out.empty()) out += "\r\n";
      out += KVXSprintf("%-*s %s", int(width + 1), key + ":", value);
    }
    return out;
  }

 protected:
  Map FDictionary;
  TKVXReadWriteLock FLock;
};

// String to string, values optionally found without regard to the case of A to Z.
class TVnxUStrUStrMap : public TKVXThreadSafeDictionary<std::string, std::string> {
 public:
  explicit TVnxUStrUStrMap(bool AValueCaseSensitive) : FValueCaseSensitive(AValueCaseSensitive) {}
  bool ContainsValue(const std::string& Value) override;

 private:
  bool FValueCaseSensitive;
};

template <class T>
class TKVXThreadSafeList : public TKVXInterfacedObject, public virtual IVnxList<T> {
 public:
  void Add(const T& Item) override {
    std::lock_guard lock(FLock);
    // An item already present is ignored, so lists filled through Add hold no duplicates.
    if (std::find(FList.begin(), FList.end(), Item) == FList.end()) FList.push_back(Item);
  }
  void Clear() override {
    std::lock_guard lock(FLock);
    FList.clear();
  }
  bool Contains(const T& Item) override { return IndexOf(Item) >= 0; }
  T Get(int AIndex) override {
    std::lock_guard lock(FLock);
    if (AIndex < 0 || AIndex >= int(FList.size()))
      throw EKVXArgumentOutOfRange(SArgumentOutOfRange);
    return FList[size_t(AIndex)];
  }
  int IndexOf(const T& Item) override {
    std::lock_guard lock(FLock);
    auto it = std::find(FList.begin(), FList.end(), Item);
    return it == FList.end() ? -1 : int(it - FList.begin());
  }
  // Returns with the mutex held; since the mutex is recursive, the same thread may still call the
  // other methods before UnlockList.
  std::vector<T>& LockList() override {
    FLock.lock();
    return FList;
  }
  void Remove(const T& Item) override { RemoveItem(Item, TKVXDirection::FromBeginning); }
  void RemoveItem(const T& Item, TKVXDirection Direction) override {
    std::lock_guard lock(FLock);
    if (Direction == TKVXDirection::FromBeginning) {
      auto it = std::find(FList.begin(), FList.end(), Item);
      if (it != FList.end()) FList.erase(it);
    } else {
      auto it = std::find(FList.rbegin(), FList.rend(), Item);
      // For [x, y, x] the reverse search finds the x at index 2, and std::next(it).base() is the
      // forward iterator to that same element.
      if (it != FList.rend()) FList.erase(std::next(it).base());
    }
  }
  void UnlockList() override { FLock.unlock(); }
  int Size() override {
    std::lock_guard lock(FLock);
    return int(FList.size());
  }

 private:
  std::recursive_mutex FLock;
  std::vector<T> FList;
};

using IKVXStringMap = IKVXDictionary<std::string, std::string>;
using IKVXStringInterfaceMap = IKVXDictionary<std::string, TKVXPtr<IKVXInterface>>;

TKVXPtr<IKVXStringMap> NewStringMap(bool AValueCaseSensitive);
TKVXPtr<IKVXStringMap> NewCaseSensitiveStringMap();
TKVXPtr<IKVXStringInterfaceMap> NewStringInterfaceMap();
TKVXPtr<IKVXStringInterfaceMap> NewThreadSafeStringInterfaceMap();
// Byte-string keys compare byte by byte, as std::string does.
TKVXPtr<IKVXStringInterfaceMap> NewRawStringInterfaceMap();
TKVXPtr<IVnxList<std::string>> NewStringList();
TKVXPtr<IVnxList<std::string>> NewThreadSafeStringList();

}  // namespace kvx
