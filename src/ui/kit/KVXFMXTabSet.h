#pragma once
// A tab set: a row of radio buttons of one group laid across a layout, one per tab, with a
// selection, per-tab enabled and visible flags, and listeners. Main thread only.

#include <functional>
#include <string>

#include "foundation/object/KVXInterface.h"

namespace kvx {

class IKVXFMXTabsetItem;
class IKVXFMXTabsetListener;
class TKVXRadioButton;

class IKVXFMXTabset : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{4E1C0E88-F8B8-4CB1-B419-FB6CB87D0F88}");
  // Group, style and read-only flag apply to every tab's button at once.
  virtual std::string GetGroup() = 0;
  virtual void SetGroup(const std::string& AValue) = 0;
  virtual std::string GetStyleLookup() = 0;
  virtual void SetStyleLookup(const std::string& AValue) = 0;
  virtual bool GetReadOnly() = 0;
  virtual void SetReadOnly(bool AValue) = 0;
  virtual void AddItem(const TKVXPtr<IKVXFMXTabsetItem>& AItem) = 0;
  virtual void InsertItem(int AIndex, const TKVXPtr<IKVXFMXTabsetItem>& AItem) = 0;
  virtual void RemoveItem(int AIndex) = 0;
  // An index out of range raises std::out_of_range.
  virtual TKVXPtr<IKVXFMXTabsetItem> GetItem(int AIndex) = 0;
  // The first tab with that key, -1 when none.
  virtual int GetItemIndex(const std::string& AKey) = 0;
  // -1 when none; a change checks the tab's button and tells the listeners.
  virtual int GetSelectedIndex() = 0;
  virtual void SetSelectedIndex(int AIndex) = 0;
  virtual std::string GetSelectedKey() = 0;
  virtual void SetSelectedKey(const std::string& Value) = 0;
  // False for an index out of range; setting one out of range does nothing.
  virtual bool GetEnabled(int AIndex) = 0;
  virtual void SetEnabled(int AIndex, bool AValue) = 0;
  virtual bool GetVisible(int AIndex) = 0;
  virtual void SetVisible(int AIndex, bool AValue) = 0;
  virtual void AddListener(const TKVXPtr<IKVXFMXTabsetListener>& AListener) = 0;
  virtual void RemoveListener(const TKVXPtr<IKVXFMXTabsetListener>& AListener) = 0;
  virtual void BroadcastSelected(const TKVXPtr<IKVXFMXTabset>& ASender) = 0;
};

class IKVXFMXTabsetItem : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{AF8B62B8-D105-4928-9701-A51DF10FD663}");
  virtual TKVXPtr<IKVXFMXTabset> GetTabset() = 0;
  // nullptr once its parent has destroyed it.
  virtual TKVXRadioButton* GetRadioButton() = 0;
  virtual std::string GetKey() = 0;
  virtual void SetKey(const std::string& AValue) = 0;
  virtual std::string GetCaption() = 0;
  virtual void SetCaption(const std::string& AValue) = 0;
  // Kept for the styled callback.
  virtual std::string GetGlyph() = 0;
  virtual void SetGlyph(const std::string& AValue) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool AValue) = 0;
  virtual bool GetVisible() = 0;
  virtual void SetVisible(bool AValue) = 0;
};

class IKVXFMXTabsetListener : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{FAB0C1E0-9124-445F-AEA3-9F00BB66A9EB}");
  virtual void SelectedChanged(const TKVXPtr<IKVXFMXTabset>& Sender) = 0;
};

// Styles one tab's button after each layout: the view's hook.
using TKVXFMXTabsetStyledCallback = std::function<void(const TKVXPtr<IKVXFMXTabset>& ATabset,
                                                       int AIndex, TKVXRadioButton* ARadioButton)>;

}  // namespace kvx
