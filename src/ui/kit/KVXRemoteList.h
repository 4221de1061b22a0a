/*
 * Keeps FItems, a key-ordered map of private clones, and fans every edit out to the registered
 * views. FillItems replaces everything and hands each view all copies in key order. DiffItems
 * compares a new snapshot with FItems and applies removals, then changes, then additions between
 * each view's BeginUpdate and EndUpdate. GetKey, IsEqual and Clone come from a subclass. After
 * Finalize, FReady is false, and filling, diffing, single edits and AddView return at once.
 */
#pragma once
// A keyed store of private copies of a server collection: it turns each new full snapshot into
// the removals, changes and additions its views need. Generic over the key K and the item V (a
// counted pointer; nil items are skipped). No Qt. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/reports/KVXException.h"

namespace kvx {

using TKVXRemoteListChangeProc = std::function<void()>;
using TKVXRemoteListExceptProc = std::function<void(const std::string& AMessage)>;
template <class V>
using TKVXRemoteListFilterProc = std::function<bool(const V& AItem)>;  // true: not shown

template <class K, class V>
class IKVXRemoteListView;

template <class K, class V>
class IKVXRemoteList : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{DCD44597-AEFE-4608-8252-895D325E5232}");
  virtual K GetKey(const V& Value) = 0;
  virtual bool IsEqual(const V& Value1, const V& Value2) = 0;
  virtual V Clone(const V& Value) = 0;
  // A key given twice raises EKVXException.
  virtual void FillItems(const std::vector<V>& Value) = 0;
  virtual void DiffItems(const std::vector<V>& Value) = 0;
  virtual void AddItem(const V& Value) = 0;
  virtual void UpdateItem(const V& Value) = 0;
  virtual void RemoveItem(const K& Key) = 0;
  virtual void RefreshItems() = 0;
  virtual void AddView(const TKVXPtr<IKVXRemoteListView<K, V>>& Value) = 0;
  virtual void RemoveView(const TKVXPtr<IKVXRemoteListView<K, V>>& Value) = 0;
};

template <class K, class V>
class IKVXRemoteListView : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{9CF8DA07-409F-4F46-B101-CCA0674297F3}");
  // Kept only when it is a remote list of the same K and V.
  virtual void SetRemotelist(const TKVXPtr<IKVXInterface>& Value) = 0;
  virtual TKVXPtr<IKVXRemoteList<K, V>> GetRemotelist() = 0;
  virtual K GetKey(const V& Value) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void FillItems(const std::vector<V>& Value) = 0;
  virtual void AddItem(const V& Value) = 0;
  virtual void UpdateItem(const V& Value) = 0;
  virtual void RemoveItem(const K& Key) = 0;
  virtual int SortCompareItems(const V& Value1, const V& Value2) = 0;
  virtual int GetItemsCount() = 0;
  virtual V GetItemByIndex(int AIndex) = 0;
  virtual void EnableScrolling(bool Value) = 0;
};

template <class K, class V>
class TKVXRemoteList : public TKVXFinalizableWeakInterfacedObject,
                       public virtual IKVXRemoteList<K, V> {
 public:
  using TView = TKVXPtr<IKVXRemoteListView<K, V>>;

  explicit TKVXRemoteList(TKVXRemoteListChangeProc AChangeProc = nullptr)
      : FChangeProc(std::move(AChangeProc)) {}

  // A duplicate key throws midway, leaving FItems with only the items before it; neither the views
  // nor the change callback hear of it.
  void FillItems(const std::vector<V>& Value) override {
    if (!FReady) return;
    FItems.clear();
    for (const V& v : Value) {
      if (!v) continue;
      if (!FItems.emplace(this->GetKey(v), this->Clone(v)).second)
        throw EKVXException("Duplicates not allowed");
    }
    const std::vector<V> copies = Copies();
    for (const TView& view : Views()) view->FillItems(copies);
    Changed();
  }

  void DiffItems(const std::vector<V>& Value) override {
    if (!FReady) return;
    // An empty side turns the diff into a full fill, so an empty snapshot clears the views with
    // one FillItems and no per-key removals.
    if (FItems.empty() || Value.empty()) return FillItems(Value);
    try {
      std::map<K, V> incoming;
      // Duplicates are rejected here, before any view is touched; incoming holds the caller's
      // items, and cloning happens only in Change and Add.
      for (const V& v : Value)
        if (v && !incoming.emplace(this->GetKey(v), v).second)
          throw EKVXException("Duplicates not allowed");
      // Every key is sorted into a group before any mutation, so FItems is never changed while it
      // is being walked. Stored {1,2} and incoming {2,3} give removed [1], changed [2], added [3].
      std::vector<K> removed;
      for (const auto& [key, stored] : FItems)
        if (!incoming.count(key)) removed.push_back(key);
      std::vector<std::pair<K, V>> changed, added;
      for (const auto& [key, v] : incoming)
        (FItems.count(key) ? changed : added).emplace_back(key, v);
      for (const TView& view : Views()) view->BeginUpdate();
      for (const K& key : removed) Remove(key);
      // Change skips keys whose stored clone IsEqual to the new item, so unchanged rows get no
      // view call.
      for (const auto& [key, v] : changed) Change(key, v);
      for (const auto& [key, v] : added) Add(key, v);
      for (const TView& view : Views()) view->EndUpdate();
    } catch (...) {
      // The change callback fires even when the diff throws, and the exception then goes on to the
      // caller.
      Changed();
      throw;
    }
    Changed();
  }

  void AddItem(const V& Value) override { AddOrChange(Value); }
  void UpdateItem(const V& Value) override { AddOrChange(Value); }

  void RemoveItem(const K& Key) override {
    if (!FReady) return;
    // An unknown key reaches no view but still fires the change callback.
    if (FItems.count(Key)) Remove(Key);
    Changed();
  }

  // The copies keep the old clones alive while FillItems clears FItems and clones them again.
  void RefreshItems() override { FillItems(Copies()); }

  // A new view is filled with the current copies at once. A null view is stored but skipped by
  // Views, and a view added twice gets each call twice.
  void AddView(const TView& Value) override {
    if (!FReady) return;
    FViews.push_back(Value);
    if (Value) Value->FillItems(Copies());
  }

  void RemoveView(const TView& Value) override {
    // Removes every entry equal to Value, including duplicates.
    std::erase_if(FViews, [&](const TView& v) { return v == Value; });
  }

  void Finalize() override {
    TKVXFinalizableWeakInterfacedObject::Finalize();
    FReady = false;
    FItems.clear();
    FViews.clear();
  }

  size_t Count() const { return FItems.size(); }

 private:
  // Notifications go over this copy without null entries.
  std::vector<TView> Views() const {
    std::vector<TView> out;
    for (const TView& v : FViews)
      if (v) out.push_back(v);
    return out;
  }
  std::vector<V> Copies() const {
    std::vector<V> out;
    for (const auto& [key, v] : FItems) out.push_back(v);
    return out;
  }
  void Changed() {
    if (FChangeProc) FChangeProc();
  }
  void AddOrChange(const V& Value) {
    if (!FReady || !Value) return;
    const K key = this->GetKey(Value);
    if (FItems.count(key))
      Change(key, Value);
    else
      Add(key, Value);
    Changed();
  }
  void Add(const K& AKey, const V& AValue) {
    const V copy = this->Clone(AValue);
    FItems[AKey] = copy;
    for (const TView& view : Views()) view->AddItem(copy);
  }
  void Change(const K& AKey, const V& AValue) {
    // An equal item makes no clone and no view call.
    if (this->IsEqual(FItems[AKey], AValue)) return;
    const V copy = this->Clone(AValue);
    FItems[AKey] = copy;
    for (const TView& view : Views()) view->UpdateItem(copy);
  }
  void Remove(const K& AKey) {
    FItems.erase(AKey);
    for (const TView& view : Views()) view->RemoveItem(AKey);
  }

  std::vector<TView> FViews;
  std::map<K, V> FItems;
  TKVXRemoteListChangeProc FChangeProc;
  bool FReady = true;
};

}  // namespace kvx
