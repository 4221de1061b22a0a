#pragma once
// Shortcut buttons that a list item shows while the mouse is over it, and the process-wide
// hover state (at most one hovered item across all sets). Main thread only.

#include <string>

#include "foundation/object/KVXInterface.h"
#include "ui/style/KVXFMXHelper.h"

class QWidget;

namespace kvx {

class TKVXControl;
class IKVXListboxShortcutItem;

class IKVXListboxShortcutItems : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{34EEB6CA-9BA4-40D8-80DA-2CA7899A0630}");
  virtual void SetNormalStyle(const std::string& AValue) = 0;
  virtual std::string GetNormalStyle() = 0;
  virtual void SetOverStyle(const std::string& AValue) = 0;
  virtual std::string GetOverStyleStyle() = 0;
  virtual TKVXPtr<IKVXListboxShortcutItem> AddAnItem(const std::string& AChildName,
                                                     const std::string& AGlyphStyle,
                                                     const TKVXFMXHelperCallback& AOnInit,
                                                     const TKVXFMXHelperCallback& AOnClick) = 0;
  virtual void RemoveAnItem(const TKVXPtr<IKVXListboxShortcutItem>& AItem) = 0;
  // Breaks the items' references back to the set; the owner calls it before dropping the set.
  virtual void ClearItems() = 0;
};

class IKVXListboxShortcutItem : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{04BFF04C-15E7-4DB1-84CA-CD5B2CC4D8BD}");
  virtual void SetListItems(const TKVXPtr<IKVXListboxShortcutItems>& AValue) = 0;
  virtual TKVXPtr<IKVXListboxShortcutItems> GetListItems() = 0;
  virtual void SetChildName(const std::string& AValue) = 0;
  virtual std::string GetChildName() = 0;
  virtual void SetGlyphStyle(const std::string& AValue) = 0;
  virtual std::string GetGlyphStyle() = 0;
  virtual void SetOnInit(const TKVXFMXHelperCallback& AValue) = 0;
  virtual TKVXFMXHelperCallback GetOnInit() = 0;
  virtual void SetOnClick(const TKVXFMXHelperCallback& AValue) = 0;
  virtual TKVXFMXHelperCallback GetOnClick() = 0;
  virtual void SetControl(QWidget* AValue) = 0;
  virtual QWidget* GetControl() = 0;
};

// The list item that shows its hover style now, or nullptr.
TKVXControl* HoveredListItem();

}  // namespace kvx
