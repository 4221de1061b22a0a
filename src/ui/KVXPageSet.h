#pragma once
// The pages of a multi-page scene: an ordered list of pages known by key (their scene names), a
// selection, an enabled flag per page and listeners told of every change. A model only: the
// hosting scene decides how a page is shown. Main thread only.

#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXPageSetItem;
class IKVXPageSetListener;

class IKVXPageSet : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{3BC13F96-DB70-45F5-803A-7CB1C347CC1D}");
  // A change of the list inside a Begin/End pair is told once, at the outermost end.
  virtual void BeginItemsChange() = 0;
  virtual void EndItemsChange() = 0;
  // List changes leave the selection index as it is.
  virtual void AddItem(const TKVXPtr<IKVXPageSetItem>& AItem) = 0;
  virtual void InsertItem(int AIndex, const TKVXPtr<IKVXPageSetItem>& AItem) = 0;
  virtual void DeleteItem(int AIndex) = 0;
  virtual void RemoveItem(const TKVXPtr<IKVXPageSetItem>& AItem) = 0;
  virtual int GetItemsCount() = 0;
  // An index out of range raises std::out_of_range.
  virtual TKVXPtr<IKVXPageSetItem> GetItem(int AIndex) = 0;
  // The first page with that key, -1 when none.
  virtual int GetItemIndex(const std::string& AKey) = 0;
  // -1 when nothing is selected; any index is stored (and told) as given.
  virtual int GetSelectedIndex() = 0;
  virtual void SetSelectedIndex(int AIndex) = 0;
  // Empty when the selection names no page; a key no page has changes nothing.
  virtual std::string GetSelectedKey() = 0;
  virtual void SetSelectedKey(const std::string& Value) = 0;
  // The next (previous) enabled page after (before) the selection: Need tells the listeners
  // which one (they decide whether to move), Select selects it. False when there is none.
  virtual bool NeedNextEnabled() = 0;
  virtual bool SelectNextEnabled() = 0;
  virtual bool NeedPreviousEnabled() = 0;
  virtual bool SelectPreviousEnabled() = 0;
  virtual void AddListener(const TKVXPtr<IKVXPageSetListener>& AListener) = 0;
  virtual void RemoveListener(const TKVXPtr<IKVXPageSetListener>& AListener) = 0;
  // The page set is the sender of the first three.
  virtual void BroadcastItemsChanged() = 0;
  virtual void BroadcastNeedSelected(int AOldSelectedIndex, int ANewSelectedIndex) = 0;
  virtual void BroadcastSelectedChanged(int AOldSelectedIndex, int ANewSelectedIndex) = 0;
  virtual void BroadcastEnabledChanged(const TKVXPtr<IKVXPageSet>& ASender, int AIndex,
                                       bool AOldEnabled, bool ANewEnabled) = 0;
  // Scene names for the hosting scene to push or pop.
  virtual void BroadcastPushScene(const TKVXPtr<IKVXPageSet>& ASender,
                                  const std::string& ASceneName) = 0;
  virtual void BroadcastPopScene(const TKVXPtr<IKVXPageSet>& ASender,
                                 const std::string& ASceneName) = 0;
};

class IKVXPageSetItem : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{89CACA50-55C6-4710-863D-7BF83257ABE2}");
  virtual TKVXPtr<IKVXPageSet> GetPageset() = 0;
  virtual std::string GetKey() = 0;
  virtual void SetKey(const std::string& Value) = 0;
  virtual bool GetEnabled() = 0;
  // A change is told with the index of the first page of this key.
  virtual void SetEnabled(bool Value) = 0;
};

class IKVXPageSetListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{B34BEDA5-D5AA-4BFB-8D99-CCF5978DC7CD}");
  virtual void PagesetItemsChanged(const TKVXPtr<IKVXPageSet>& ASender) = 0;
  virtual void PagesetNeedSelected(const TKVXPtr<IKVXPageSet>& ASender, int AOldSelectedIndex,
                                   int ANewSelectedIndex) = 0;
  virtual void PagesetSelectedChanged(const TKVXPtr<IKVXPageSet>& ASender, int AOldSelectedIndex,
                                      int ANewSelectedIndex) = 0;
  virtual void PagesetEnabledChanged(const TKVXPtr<IKVXPageSet>& ASender, int AIndex,
                                     bool AOldEnabled, bool ANewEnabled) = 0;
  virtual void PagesetPushScene(const TKVXPtr<IKVXPageSet>& ASender,
                                const std::string& ASceneName) = 0;
  virtual void PagesetPopScene(const TKVXPtr<IKVXPageSet>& ASender,
                               const std::string& ASceneName) = 0;
};

}  // namespace kvx
