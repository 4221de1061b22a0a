#pragma once
// Generic containers of the configuration layer. Not thread-safe: one thread at a time.

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvx {

// A hash dictionary that also remembers its keys in insertion order: enumeration walks that
// order, removal takes the key out of it. Keys and values are owned (destroyed with their pair).
template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class TKVXOrderedDictionary {
 public:
  using TPair = std::pair<const K, V>;
  using iterator = typename std::list<TPair>::iterator;
  using const_iterator = typename std::list<TPair>::const_iterator;

  explicit TKVXOrderedDictionary(Hash AHash = Hash(), KeyEqual AEqual = KeyEqual())
      : FIndex(16, TRefHash{std::move(AHash)}, TRefEqual{std::move(AEqual)}) {}
  TKVXOrderedDictionary(const TKVXOrderedDictionary&) = delete;
  TKVXOrderedDictionary& operator=(const TKVXOrderedDictionary&) = delete;

  // Appends the pair; false (nothing changed) when an equal key is already present.
  bool Add(K AKey, V AValue) {
    if (FIndex.find(&AKey) != FIndex.end()) return false;
    FItems.emplace_back(std::move(AKey), std::move(AValue));
    auto it = std::prev(FItems.end());
    FIndex.emplace(&it->first, it);
    return true;
  }

  V* Find(const K& AKey) {
    auto it = FIndex.find(&AKey);
    return it == FIndex.end() ? nullptr : &it->second->second;
  }
  const V* Find(const K& AKey) const {
    auto it = FIndex.find(&AKey);
    return it == FIndex.end() ? nullptr : &it->second->second;
  }
  // The stored key equal to AKey, or nullptr.
  const K* FindKey(const K& AKey) const {
    auto it = FIndex.find(&AKey);
    return it == FIndex.end() ? nullptr : &it->second->first;
  }
  bool ContainsKey(const K& AKey) const { return FIndex.find(&AKey) != FIndex.end(); }

  bool Remove(const K& AKey) { return Extract(AKey).has_value(); }

  // Takes the pair out without destroying it.
  std::optional<std::pair<K, V>> Extract(const K& AKey) {
    auto it = FIndex.find(&AKey);
    if (it == FIndex.end()) return std::nullopt;
    auto node = it->second;
    FIndex.erase(it);
    std::optional<std::pair<K, V>> result(std::in_place, node->first, std::move(node->second));
    FItems.erase(node);
    return result;
  }

  void Clear() {
    FIndex.clear();
    FItems.clear();
  }
  size_t Count() const { return FItems.size(); }

  std::vector<K> Keys() const {
    std::vector<K> r;
    r.reserve(FItems.size());
    for (const auto& p : FItems) r.push_back(p.first);
    return r;
  }
  std::vector<V> Values() const {
    std::vector<V> r;
    r.reserve(FItems.size());
    for (const auto& p : FItems) r.push_back(p.second);
    return r;
  }

  iterator begin() { return FItems.begin(); }
  iterator end() { return FItems.end(); }
  const_iterator begin() const { return FItems.begin(); }
  const_iterator end() const { return FItems.end(); }

 private:
  struct TRefHash {
    Hash FHash;
    size_t operator()(const K* k) const { return FHash(*k); }
  };
  struct TRefEqual {
    KeyEqual FEqual;
    bool operator()(const K* a, const K* b) const { return FEqual(*a, *b); }
  };

  std::list<TPair> FItems;  // insertion order; nodes never move, so the index may point at keys
  std::unordered_map<const K*, iterator, TRefHash, TRefEqual> FIndex;
};

}  // namespace kvx
