/*
 * A set drives one styled list control. Each style application runs AttachButtons, which looks up
 * every item's named child through SetPath, binds it as the item's button and routes its clicks to
 * the item's OnClick, with the list control as sender. Mouse enter and leave switch the control
 * between the over and normal style lookups; GHovered records the one hovered control across all
 * sets, so entering one restores the one hovered before.
 */
#include "ui/style/KVXListboxShortcutItemsImpl.h"

#include <QCursor>

#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx {
namespace {
// The hovered list item; the guarded pointer clears itself when the item is destroyed.
QPointer<TKVXControl> GHovered;
}  // namespace

TKVXControl* HoveredListItem() { return GHovered.data(); }

TKVXListboxShortcutItems::TKVXListboxShortcutItems(TKVXStyledControl* AControl,
                                                   std::string ANormalStyle, std::string AOverStyle)
    : FControl(AControl), FNormalStyle(std::move(ANormalStyle)), FOverStyle(std::move(AOverStyle)) {
  if (!AControl) return;
  // The handlers hold the set: it lives as long as the control may call it.
  TKVXPtr<TKVXListboxShortcutItems> self(this);
  AControl->OnApplyStyleLookup = [self](QObject* s) { self->AttachButtons(s); };
  AControl->OnMouseEnter = [self](QObject* s) { self->MouseEnter(s); };
  AControl->OnMouseLeave = [self](QObject* s) { self->MouseLeave(s); };
  AControl->SetStyleLookup(FNormalStyle);
}

TKVXPtr<IKVXListboxShortcutItem> TKVXListboxShortcutItems::AddAnItem(
    const std::string& AChildName, const std::string& AGlyphStyle,
    const TKVXFMXHelperCallback& AOnInit, const TKVXFMXHelperCallback& AOnClick) {
  auto item = MakeKVX<TKVXListboxShortcutItem>();
  // The item counts a reference back to the set; ClearItems drops it.
  item->SetListItems(TKVXPtr<IKVXListboxShortcutItems>(this));
  item->SetChildName(AChildName);
  item->SetGlyphStyle(AGlyphStyle);
  item->SetOnInit(AOnInit);
  item->SetOnClick(AOnClick);
  FItems.push_back(item);
  return item;
}

void TKVXListboxShortcutItems::RemoveAnItem(const TKVXPtr<IKVXListboxShortcutItem>& AItem) {
  // Removes every entry equal to AItem.
  std::erase_if(FItems, [&](const auto& item) { return item == AItem; });
}

void TKVXListboxShortcutItems::ClearItems() {
  for (auto& item : FItems) item->SetListItems(nullptr);
  FItems.clear();
}

void TKVXListboxShortcutItems::AttachButtons(QObject* ASender) {
  // Iterates a copy, so a callback that adds or removes items cannot invalidate the loop.
  const auto items = FItems;
  for (const auto& item : items) {
    KVXStylesHelper()->SetPath(ASender, item->GetChildName(), item->GetGlyphStyle(),
                               [this, item](QObject* AElement, QObject* APath) {
                                 auto* button = dynamic_cast<TKVXControl*>(AElement);
                                 // A child that is not a TKVXControl leaves the item unbound.
                                 if (!button) return;
                                 item->SetControl(button);
                                 TKVXPtr<TKVXListboxShortcutItems> self(this);
                                 button->OnClick = [self](QObject* s) { self->ButtonClick(s); };
                                 if (const auto onInit = item->GetOnInit()) onInit(AElement, APath);
                               });
  }
}

void TKVXListboxShortcutItems::ButtonClick(QObject* ASender) {
  for (const auto& item : FItems) {
    // Matched by the bound button; the first match wins, and FControl is null once the list
    // control is destroyed.
    if (item->GetControl() != ASender) continue;
    if (const auto onClick = item->GetOnClick()) onClick(FControl.data(), ASender);
    return;
  }
}

void TKVXListboxShortcutItems::MouseEnter(QObject* ASender) {
  auto* sender = dynamic_cast<TKVXControl*>(ASender);
  // Entering the hovered control again changes nothing.
  if (!sender || GHovered == sender) return;
  if (auto* previous = dynamic_cast<TKVXStyledControl*>(GHovered.data())) {
    try {
      previous->SetStyleLookup(FNormalStyle);
    } catch (const std::exception&) {
      // If restoring the previous control's style throws, the hover record is dropped and the new
      // control still takes over.
      GHovered = nullptr;
    }
  }
  auto* styled = dynamic_cast<TKVXStyledControl*>(sender);
  // With equal styles no restyling happens, but the hover is still recorded.
  if (styled && FOverStyle != FNormalStyle) {
    styled->SetStyleLookup(FOverStyle);
    styled->ApplyStyleLookup();
    const std::vector<QObject*> children = FmxChildren(styled);
    if (!children.empty())
      if (auto* first = qobject_cast<QWidget*>(children.front())) {
        first->hide();
        first->show();
      }
  }
  GHovered = sender;
}

void TKVXListboxShortcutItems::MouseLeave(QObject* ASender) {
  auto* sender = dynamic_cast<TKVXControl*>(ASender);
  if (!sender) return;
  const QPoint p = sender->mapFromGlobal(QCursor::pos());
  // A leave reported while the cursor is still inside the control's rectangle is ignored, and the
  // over style stays.
  if (p.x() >= 0 && p.y() >= 0 && p.x() < sender->width() && p.y() < sender->height()) return;
  if (GHovered == sender) GHovered = nullptr;
  if (auto* styled = dynamic_cast<TKVXStyledControl*>(sender)) styled->SetStyleLookup(FNormalStyle);
}

}  // namespace kvx
