#pragma once
// The page set and its pages. Pages hold their set and the set holds its pages: a set with
// pages lives until they are removed. Main thread only.

#include <string>
#include <vector>

#include "ui/KVXPageSet.h"
#include "ui/kit/KVXListenerList.h"

namespace kvx {

class TKVXPageSet : public TKVXInterfacedObject, public virtual IKVXPageSet {
 public:
  void BeginItemsChange() override;
  void EndItemsChange() override;
  void AddItem(const TKVXPtr<IKVXPageSetItem>& AItem) override;
  void InsertItem(int AIndex, const TKVXPtr<IKVXPageSetItem>& AItem) override;
  void DeleteItem(int AIndex) override;
  void RemoveItem(const TKVXPtr<IKVXPageSetItem>& AItem) override;
  int GetItemsCount() override { return int(FItems.size()); }
  TKVXPtr<IKVXPageSetItem> GetItem(int AIndex) override;
  int GetItemIndex(const std::string& AKey) override;
  int GetSelectedIndex() override { return FSelectedIndex; }
  void SetSelectedIndex(int AIndex) override;
  std::string GetSelectedKey() override;
  void SetSelectedKey(const std::string& Value) override;
  bool NeedNextEnabled() override;
  bool SelectNextEnabled() override;
  bool NeedPreviousEnabled() override;
  bool SelectPreviousEnabled() override;
  void AddListener(const TKVXPtr<IKVXPageSetListener>& AListener) override {
    FListeners.Add(AListener);
  }
  void RemoveListener(const TKVXPtr<IKVXPageSetListener>& AListener) override {
    FListeners.Remove(AListener);
  }
  void BroadcastItemsChanged() override;
  void BroadcastNeedSelected(int AOldSelectedIndex, int ANewSelectedIndex) override;
  void BroadcastSelectedChanged(int AOldSelectedIndex, int ANewSelectedIndex) override;
  void BroadcastEnabledChanged(const TKVXPtr<IKVXPageSet>& ASender, int AIndex, bool AOldEnabled,
                               bool ANewEnabled) override;
  void BroadcastPushScene(const TKVXPtr<IKVXPageSet>& ASender,
                          const std::string& ASceneName) override;
  void BroadcastPopScene(const TKVXPtr<IKVXPageSet>& ASender,
                         const std::string& ASceneName) override;

 private:
  void ItemsChanged();
  // The first enabled page from AFrom towards AStep (+1 or -1), inside the list; -1 when none.
  int FindEnabled(int AFrom, int AStep);

  std::vector<TKVXPtr<IKVXPageSetItem>> FItems;
  int FSelectedIndex = -1;
  TKVXListenerList<IKVXPageSetListener> FListeners;
  int FItemsChanging = 0;
  bool FItemsHasChanged = false;
};

class TKVXPageSetItem : public TKVXInterfacedObject, public virtual IKVXPageSetItem {
 public:
  // APageset is required (assertion "ps"). The page is not added to it here.
  TKVXPageSetItem(TKVXPtr<IKVXPageSet> APageset, std::string AKey, bool AEnabled);
  TKVXPtr<IKVXPageSet> GetPageset() override { return FPageset; }
  std::string GetKey() override { return FKey; }
  void SetKey(const std::string& Value) override { FKey = Value; }
  bool GetEnabled() override { return FEnabled; }
  void SetEnabled(bool Value) override;

 private:
  TKVXPtr<IKVXPageSet> FPageset;
  std::string FKey;
  bool FEnabled;
};

}  // namespace kvx
