/*
 * The set holds its items as counted pointers in order of addition, and each item holds a counted
 * pointer back to the set; the two keep each other alive until ClearItems breaks the back
 * references. An item stores the child name and glyph style that AttachButtons passes to SetPath,
 * its init and click callbacks, and the button found for it. Both widget references are QPointer,
 * so they read null once their widget is destroyed.
 */
#pragma once
// The shortcut button sets and their items. Main thread only.

#include <vector>

#include <QPointer>

#include "ui/style/KVXListboxShortcutItems.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {

class TKVXListboxShortcutItems : public TKVXInterfacedObject,
                                 public virtual IKVXListboxShortcutItems {
 public:
  // Takes over the control's apply-style, mouse-enter and mouse-leave events (handlers it had
  // are replaced) and sets its style lookup to ANormalStyle. The control is not owned.
  TKVXListboxShortcutItems(TKVXStyledControl* AControl, std::string ANormalStyle,
                           std::string AOverStyle);
  // The setters only store the name; the control's lookup follows on the next mouse enter or
  // leave.
  void SetNormalStyle(const std::string& AValue) override { FNormalStyle = AValue; }
  std::string GetNormalStyle() override { return FNormalStyle; }
  void SetOverStyle(const std::string& AValue) override { FOverStyle = AValue; }
  std::string GetOverStyleStyle() override { return FOverStyle; }
  TKVXPtr<IKVXListboxShortcutItem> AddAnItem(const std::string& AChildName,
                                             const std::string& AGlyphStyle,
                                             const TKVXFMXHelperCallback& AOnInit,
                                             const TKVXFMXHelperCallback& AOnClick) override;
  void RemoveAnItem(const TKVXPtr<IKVXListboxShortcutItem>& AItem) override;
  void ClearItems() override;

 private:
  void AttachButtons(QObject* ASender);
  void ButtonClick(QObject* ASender);
  void MouseEnter(QObject* ASender);
  void MouseLeave(QObject* ASender);

  // Sender of every OnClick call; null after the list control is destroyed.
  QPointer<TKVXStyledControl> FControl;
  std::string FNormalStyle, FOverStyle;
  // AttachButtons and ButtonClick walk this in order of addition.
  std::vector<TKVXPtr<IKVXListboxShortcutItem>> FItems;
};

class TKVXListboxShortcutItem : public TKVXInterfacedObject,
                                public virtual IKVXListboxShortcutItem {
 public:
  void SetListItems(const TKVXPtr<IKVXListboxShortcutItems>& AValue) override {
    FListboxShortcutItems = AValue;
  }
  TKVXPtr<IKVXListboxShortcutItems> GetListItems() override { return FListboxShortcutItems; }
  void SetChildName(const std::string& AValue) override { FChildName = AValue; }
  std::string GetChildName() override { return FChildName; }
  void SetGlyphStyle(const std::string& AValue) override { FGlyphStyle = AValue; }
  std::string GetGlyphStyle() override { return FGlyphStyle; }
  void SetOnInit(const TKVXFMXHelperCallback& AValue) override { FOnInit = AValue; }
  TKVXFMXHelperCallback GetOnInit() override { return FOnInit; }
  void SetOnClick(const TKVXFMXHelperCallback& AValue) override { FOnClick = AValue; }
  TKVXFMXHelperCallback GetOnClick() override { return FOnClick; }
  void SetControl(QWidget* AValue) override { FControl = AValue; }
  // ButtonClick compares this with the clicked sender.
  QWidget* GetControl() override { return FControl; }

 private:
  TKVXPtr<IKVXListboxShortcutItems> FListboxShortcutItems;
  std::string FChildName, FGlyphStyle;
  TKVXFMXHelperCallback FOnInit, FOnClick;
  // Set each time AttachButtons binds the child; null before that.
  QPointer<QWidget> FControl;
};

}  // namespace kvx
