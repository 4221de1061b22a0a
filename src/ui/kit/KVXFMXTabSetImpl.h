#pragma once
// The tab set over a layout of its parent, and its tabs. Tabs hold their set and the set holds
// its tabs: a set with tabs lives until they are removed. Main thread only.

#include <string>
#include <vector>

#include <QPointer>

#include "ui/kit/KVXFMXTabSet.h"
#include "ui/kit/KVXListenerList.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {

// The tab set's layout: its resize lays the tabs out.
class TKVXTabsetLayout : public TKVXLayout {
 public:
  using TKVXLayout::TKVXLayout;
  std::function<void()> OnResized;

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;
};

class TKVXFMXTabset : public TKVXInterfacedObject, public virtual IKVXFMXTabset {
 public:
  // AParentControl (required, assertion "np") gets the layout over its whole client area.
  TKVXFMXTabset(QWidget* AParentControl, std::string AGroup, std::string AStyleLookup,
                bool AReadOnly, TKVXFMXTabsetStyledCallback AStyledCallback = nullptr);
  ~TKVXFMXTabset() override;

  std::string GetGroup() override { return FGroup; }
  void SetGroup(const std::string& AValue) override;
  std::string GetStyleLookup() override { return FStyleLookup; }
  void SetStyleLookup(const std::string& AValue) override;
  bool GetReadOnly() override { return FReadOnly; }
  void SetReadOnly(bool AValue) override;
  void AddItem(const TKVXPtr<IKVXFMXTabsetItem>& AItem) override;
  void InsertItem(int AIndex, const TKVXPtr<IKVXFMXTabsetItem>& AItem) override;
  void RemoveItem(int AIndex) override;
  TKVXPtr<IKVXFMXTabsetItem> GetItem(int AIndex) override;
  int GetItemIndex(const std::string& AKey) override;
  int GetSelectedIndex() override { return FSelectedIndex; }
  void SetSelectedIndex(int AIndex) override;
  std::string GetSelectedKey() override;
  void SetSelectedKey(const std::string& Value) override;
  bool GetEnabled(int AIndex) override;
  void SetEnabled(int AIndex, bool AValue) override;
  bool GetVisible(int AIndex) override;
  void SetVisible(int AIndex, bool AValue) override;
  void AddListener(const TKVXPtr<IKVXFMXTabsetListener>& AListener) override {
    FListeners.Add(AListener);
  }
  void RemoveListener(const TKVXPtr<IKVXFMXTabsetListener>& AListener) override {
    FListeners.Remove(AListener);
  }
  void BroadcastSelected(const TKVXPtr<IKVXFMXTabset>& ASender) override;

  int ItemsCount() const { return int(FItems.size()); }
  // nullptr once its parent has destroyed it.
  TKVXLayout* Layout() const { return FLayout; }

 private:
  bool Valid(int AIndex) const { return AIndex >= 0 && size_t(AIndex) < FItems.size(); }
  // The visible tabs share the width, the last visible one taking the rest; with none visible
  // every tab is 0 wide.
  void LayoutTabs();

  std::string FGroup, FStyleLookup;
  bool FReadOnly;
  std::vector<TKVXPtr<IKVXFMXTabsetItem>> FItems;
  int FSelectedIndex = -1;
  TKVXListenerList<IKVXFMXTabsetListener> FListeners;
  QPointer<TKVXTabsetLayout> FLayout;
  TKVXFMXTabsetStyledCallback FStyledCallback;
};

class TKVXFMXTabsetItem : public TKVXInterfacedObject, public virtual IKVXFMXTabsetItem {
 public:
  // ATabset is required (assertion "ts"); the tab is not added to it here.
  TKVXFMXTabsetItem(TKVXPtr<IKVXFMXTabset> ATabset, std::string AKey, std::string ACaption,
                    std::string AGlyph);
  ~TKVXFMXTabsetItem() override;

  TKVXPtr<IKVXFMXTabset> GetTabset() override { return FTabset; }
  TKVXRadioButton* GetRadioButton() override { return FRadioButton; }
  std::string GetKey() override { return FKey; }
  void SetKey(const std::string& AValue) override { FKey = AValue; }
  std::string GetCaption() override { return FCaption; }
  void SetCaption(const std::string& AValue) override;
  std::string GetGlyph() override { return FGlyph; }
  void SetGlyph(const std::string& AValue) override { FGlyph = AValue; }
  bool GetEnabled() override { return FEnabled; }
  void SetEnabled(bool AValue) override;
  bool GetVisible() override { return FVisible; }
  void SetVisible(bool AValue) override;

 private:
  // The user checked the button of a tab that is not the selected one.
  void RadioButtonChanged();

  TKVXPtr<IKVXFMXTabset> FTabset;
  std::string FKey, FCaption, FGlyph;
  bool FEnabled = true, FVisible = true;
  QPointer<TKVXRadioButton> FRadioButton;
};

}  // namespace kvx
