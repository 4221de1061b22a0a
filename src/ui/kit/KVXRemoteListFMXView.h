#pragma once
// A view that keeps a list box sorted and in step with a remote list, one row per key; rows are
// re-styled when the interface language changes. A concrete view gives the key, the order and
// the row renderer. Generic over K and V (V a counted pointer to an interface). Main thread only.

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "ui/kit/KVX.FMX.Helpers.h"
#include "ui/kit/KVXFmxSceneItem.h"
#include "ui/kit/KVXListBox.h"
#include "ui/kit/KVXRemoteList.h"
#include "ui/kit/KVXUILangChangeNotifier.h"
#include "ui/style/KVXStyleManager.h"

namespace kvx {

template <class K, class V>
class TKVXRemoteListFMXView : public TFinalizableInterfacedObject,
                              public virtual IKVXRemoteListView<K, V>,
                              public virtual IKVXObserver {
 public:
  using TItem = typename V::element_type;

  // The style names stand for the list box's and the rows' looks.
  TKVXRemoteListFMXView(TKVXRemoteListFilterProc<V> AFilterProc, std::string AListBoxStyle,
                        std::string ARowStyle)
      : FListbox(std::make_unique<TKVXListBox>()),
        FFilterProc(std::move(AFilterProc)),
        FRowStyle(std::move(ARowStyle)) {
    StyleNativeControl(FListbox.get(), AListBoxStyle);
    GetUILangChangeNotifier().RegisterObserver(this);
  }
  ~TKVXRemoteListFMXView() override {
    GetUILangChangeNotifier().UnregisterObserver(this);
    RemoveAllRows();
  }

  TKVXListBox* ListBox() const { return FListbox.get(); }

  void SetRemotelist(const TKVXPtr<IKVXInterface>& Value) override {
    FRemoteList = Supports<IKVXRemoteList<K, V>>(Value);
  }
  TKVXPtr<IKVXRemoteList<K, V>> GetRemotelist() override { return FRemoteList; }
  void BeginUpdate() override { FListbox->BeginUpdate(); }
  void EndUpdate() override { FListbox->EndUpdate(); }

  void FillItems(const std::vector<V>& Value) override {
    FListbox->BeginUpdate();
    RemoveAllRows();
    std::vector<V> sorted(Value);
    std::sort(sorted.begin(), sorted.end(),
              [this](const V& a, const V& b) { return this->SortCompareItems(a, b) < 0; });
    for (const V& v : sorted) CreateRow(v, -1);
    FListbox->EndUpdate();
  }

  void AddItem(const V& Value) override {
    auto it = FDictionary.find(this->GetKey(Value));
    FListbox->BeginUpdate();
    if (it != FDictionary.end())
      Reposition(it->second, Value);
    else
      CreateRow(Value, PositionFor(Value, nullptr));
    FListbox->EndUpdate();
  }

  void UpdateItem(const V& Value) override {
    AddItem(Value);
    for (int i = 0; i < FListbox->Count(); ++i) Restyle(FListbox->ItemByIndex(i));
  }

  void RemoveItem(const K& Key) override {
    auto it = FDictionary.find(Key);
    if (it == FDictionary.end()) return;
    FListbox->BeginUpdate();
    RemoveRow(it->second, Key);
    FListbox->EndUpdate();
  }

  int GetItemsCount() override { return FListbox->Count(); }
  V GetItemByIndex(int AIndex) override {
    return Supports<TItem>(GetAttachedIntf(FListbox->ItemByIndex(AIndex)));
  }
  void EnableScrolling(bool Value) override { SetListBoxScrollEnabled(FListbox.get(), Value); }

  // A language change: every row is styled again.
  void Update(const TKVXPtr<IKVXInterface>&) override {
    for (int i = 0; i < FListbox->Count(); ++i) Restyle(FListbox->ItemByIndex(i));
  }

  void Finalize() override {
    TFinalizableInterfacedObject::Finalize();
    GetUILangChangeNotifier().UnregisterObserver(this);
    RemoveAllRows();
  }

 protected:
  // The rows' apply-style handler: fills the row's style from its attached item.
  virtual void RenderRow(TKVXListBoxItem* ARow) = 0;

 private:
  bool Hidden(const V& AItem) const { return FFilterProc && FFilterProc(AItem); }

  // The first row whose item does not come before AItem; -1 (the end) when none.
  int PositionFor(const V& AItem, const TKVXListBoxItem* ASkip) {
    int index = 0;
    for (int i = 0; i < FListbox->Count(); ++i) {
      TKVXListBoxItem* row = FListbox->ItemByIndex(i);
      if (row == ASkip) continue;
      if (this->SortCompareItems(AItem, Supports<TItem>(GetAttachedIntf(row))) <= 0) return index;
      ++index;
    }
    return -1;
  }

  void CreateRow(const V& AItem, int AIndex) {
    if (Hidden(AItem)) return;
    auto* row = new TKVXListBoxItem;
    FDictionary[this->GetKey(AItem)] = row;
    SetAttachedIntf(row, AItem);
    FListbox->InsertItem(AIndex < 0 ? FListbox->Count() : AIndex, row);
    row->OnApplyStyleLookup = [this](QObject* ASender) {
      if (auto* r = dynamic_cast<TKVXListBoxItem*>(ASender)) RenderRow(r);
    };
    row->SetHitTest(false);
    row->SetStyleLookup(FRowStyle);
  }

  void Reposition(TKVXListBoxItem* ARow, const V& AItem) {
    const K key = this->GetKey(AItem);
    if (Hidden(AItem)) return RemoveRow(ARow, key);
    const int index = PositionFor(AItem, ARow);
    FListbox->RemoveItem(ARow);
    FListbox->InsertItem(index < 0 ? FListbox->Count() : index, ARow);
    SetAttachedIntf(ARow, AItem);
    Restyle(ARow);
  }

  static void Restyle(TKVXListBoxItem* ARow) {
    if (!ARow) return;
    ARow->NeedStyleLookup();
    ARow->ApplyStyleLookup();
  }

  void RemoveRow(TKVXListBoxItem* ARow, const K& AKey) {
    DetachItemControl(ARow);
    delete ARow;
    FDictionary.erase(AKey);
  }

  void RemoveAllRows() {
    for (int i = FListbox->Count() - 1; i >= 0; --i) {
      TKVXListBoxItem* row = FListbox->ItemByIndex(i);
      DetachItemControl(row);
      delete row;
    }
    FDictionary.clear();
  }

  std::unique_ptr<TKVXListBox> FListbox;
  std::map<K, TKVXListBoxItem*> FDictionary;
  TKVXPtr<IKVXRemoteList<K, V>> FRemoteList;
  TKVXRemoteListFilterProc<V> FFilterProc;
  std::string FRowStyle;
};

}  // namespace kvx
