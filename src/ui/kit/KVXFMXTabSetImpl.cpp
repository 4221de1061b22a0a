/*
 * Lays tabs out as radio buttons docked left in a layout that fills the parent, with the last
 * visible tab taking the rest of the width. The tab set holds its items by counted pointers, and
 * each item holds its button. LayoutTabs reparents, shows and labels every button; it runs after
 * each change to the items, flags or size, and after a selection change when a styled callback
 * exists. Selection flows both ways: SetSelectedIndex checks the button and broadcasts, and a
 * button checked by the user makes its item call SetSelectedKey on the tab set.
 */
#include "ui/kit/KVXFMXTabSetImpl.h"

#include <utility>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/kit/KVXClientArea.h"
#include "ui/kit/KVXListIndex.h"

namespace kvx {
void TKVXTabsetLayout::resizeEvent(QResizeEvent* AEvent) {
  TKVXLayout::resizeEvent(AEvent);
  // Tab widths come from the layout's width, so each resize lays the tabs out again.
  if (OnResized) OnResized();
}

// --- TKVXFMXTabset

TKVXFMXTabset::TKVXFMXTabset(QWidget* AParentControl, std::string AGroup, std::string AStyleLookup,
                             bool AReadOnly, TKVXFMXTabsetStyledCallback AStyledCallback)
    : FGroup(std::move(AGroup)),
      FStyleLookup(std::move(AStyleLookup)),
      FReadOnly(AReadOnly),
      FStyledCallback(std::move(AStyledCallback)) {
  KVX_ASSERT(AParentControl, "np");
  FLayout = new TKVXTabsetLayout(AParentControl);
  FLayout->OnResized = [this] { LayoutTabs(); };
  AlignToClientArea(FLayout);
  FLayout->show();
}

TKVXFMXTabset::~TKVXFMXTabset() {
  // Releasing the items first lets each item that is freed delete its button while the layout
  // still stands.
  FItems.clear();
  delete FLayout.data();
}

void TKVXFMXTabset::SetGroup(const std::string& AValue) {
  FGroup = AValue;
  for (const auto& item : FItems)
    if (TKVXRadioButton* button = item->GetRadioButton()) button->SetGroupName(FGroup);
}

void TKVXFMXTabset::SetStyleLookup(const std::string& AValue) {
  FStyleLookup = AValue;
  for (const auto& item : FItems)
    if (TKVXRadioButton* button = item->GetRadioButton()) button->SetStyleLookup(FStyleLookup);
}

void TKVXFMXTabset::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  for (const auto& item : FItems)
    if (TKVXRadioButton* button = item->GetRadioButton()) button->SetHitTest(!FReadOnly);
}

void TKVXFMXTabset::AddItem(const TKVXPtr<IKVXFMXTabsetItem>& AItem) {
  FItems.push_back(AItem);
  LayoutTabs();
}

void TKVXFMXTabset::InsertItem(int AIndex, const TKVXPtr<IKVXFMXTabsetItem>& AItem) {
  InsertAt(FItems, AIndex, AItem);
  LayoutTabs();
}

void TKVXFMXTabset::RemoveItem(int AIndex) {
  EraseAt(FItems, AIndex);
  LayoutTabs();
}

TKVXPtr<IKVXFMXTabsetItem> TKVXFMXTabset::GetItem(int AIndex) {
  return FItems[CheckedListIndex(AIndex, FItems.size())];
}

int TKVXFMXTabset::GetItemIndex(const std::string& AKey) { return IndexOfKey(FItems, AKey); }

void TKVXFMXTabset::SetSelectedIndex(int AIndex) {
  if (AIndex == FSelectedIndex) return;
  // FSelectedIndex changes before the button is checked, so the RadioButtonChanged fired by that
  // check finds the indices equal and does not call back here.
  const int old = std::exchange(FSelectedIndex, AIndex);
  if (Valid(AIndex)) {
    if (TKVXRadioButton* button = FItems[size_t(AIndex)]->GetRadioButton())
      button->SetIsChecked(true);  // its group unchecks the others
  } else if (Valid(old)) {
    if (TKVXRadioButton* button = FItems[size_t(old)]->GetRadioButton())
      button->SetIsChecked(false);
  }
  // Laid out again only when there is a callback, so that the callback can restyle the tabs for
  // the new selection.
  if (FStyledCallback) LayoutTabs();
  BroadcastSelected(TKVXPtr<IKVXFMXTabset>(this));
}

std::string TKVXFMXTabset::GetSelectedKey() {
  return Valid(FSelectedIndex) ? FItems[size_t(FSelectedIndex)]->GetKey() : std::string();
}

void TKVXFMXTabset::SetSelectedKey(const std::string& Value) {
  // An unknown key leaves the selection as it is.
  if (const int index = GetItemIndex(Value); index >= 0) SetSelectedIndex(index);
}

bool TKVXFMXTabset::GetEnabled(int AIndex) {
  return Valid(AIndex) && FItems[size_t(AIndex)]->GetEnabled();
}

void TKVXFMXTabset::SetEnabled(int AIndex, bool AValue) {
  if (!Valid(AIndex)) return;
  FItems[size_t(AIndex)]->SetEnabled(AValue);
  LayoutTabs();
}

bool TKVXFMXTabset::GetVisible(int AIndex) {
  return Valid(AIndex) && FItems[size_t(AIndex)]->GetVisible();
}

void TKVXFMXTabset::SetVisible(int AIndex, bool AValue) {
  if (!Valid(AIndex)) return;
  FItems[size_t(AIndex)]->SetVisible(AValue);
  LayoutTabs();
}

void TKVXFMXTabset::BroadcastSelected(const TKVXPtr<IKVXFMXTabset>& ASender) {
  FListeners.Broadcast([&](const auto& AListener) { AListener->SelectedChanged(ASender); });
}

void TKVXFMXTabset::LayoutTabs() {
  if (!FLayout) return;
  int visibleCount = 0, lastVisible = -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->GetVisible()) ++visibleCount, lastVisible = int(i);
  // Example: a layout 300 wide with three of four tabs visible gives each left-docked tab 100, and
  // the last visible tab fills whatever is left.
  const double width = visibleCount > 0 ? FLayout->width() / double(visibleCount) : 0;
  const TKVXPtr<IKVXFMXTabset> self(this);
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TKVXPtr<IKVXFMXTabsetItem>& item = FItems[i];
    TKVXRadioButton* button = item->GetRadioButton();
    if (!button) continue;
    // Items make their buttons without a parent; the first layout adopts them.
    if (button->parentWidget() != FLayout) button->setParent(FLayout);
    // Docked in tab order.
    button->raise();
    button->setEnabled(item->GetEnabled());
    button->setVisible(item->GetVisible());
    button->SetText(item->GetCaption());
    if (int(i) == lastVisible) {
      // The last visible tab takes the remaining width, which absorbs any rounding left by the
      // others.
      button->SetAlign(TKVXAlign::Client);
    } else {
      button->SetAlign(TKVXAlign::Left);
      button->SetWidth(width);
    }
    if (FStyledCallback) FStyledCallback(self, int(i), button);
  }
}

// --- TKVXFMXTabsetItem

TKVXFMXTabsetItem::TKVXFMXTabsetItem(TKVXPtr<IKVXFMXTabset> ATabset, std::string AKey,
                                     std::string ACaption, std::string AGlyph)
    : FTabset(std::move(ATabset)),
      FKey(std::move(AKey)),
      FCaption(std::move(ACaption)),
      FGlyph(std::move(AGlyph)) {
  KVX_ASSERT(FTabset, "ts");
  // The button starts without a parent; LayoutTabs reparents it, and SetVisible leaves it alone
  // until then.
  FRadioButton = new TKVXRadioButton();
  FRadioButton->SetGroupName(FTabset->GetGroup());
  // The style also decides the text's alignment and wrapping.
  FRadioButton->StyledSettings |= TKVXTextControl::TStyledSetting::ssOther;
  FRadioButton->SetStyleLookup(FTabset->GetStyleLookup());
  FRadioButton->SetHitTest(!FTabset->GetReadOnly());
  FRadioButton->OnChange = [this](QObject*) { RadioButtonChanged(); };
}

// If the button's parent has already destroyed it, the pointer reads null and this delete does
// nothing.
TKVXFMXTabsetItem::~TKVXFMXTabsetItem() { delete FRadioButton.data(); }

void TKVXFMXTabsetItem::SetCaption(const std::string& AValue) {
  FCaption = AValue;
  if (FRadioButton) FRadioButton->SetText(AValue);
}

void TKVXFMXTabsetItem::SetEnabled(bool AValue) {
  FEnabled = AValue;
  if (FRadioButton) FRadioButton->setEnabled(AValue);
}

void TKVXFMXTabsetItem::SetVisible(bool AValue) {
  FVisible = AValue;
  // A button not yet laid out would show as a window of its own.
  if (FRadioButton && FRadioButton->parentWidget()) FRadioButton->setVisible(AValue);
}

void TKVXFMXTabsetItem::RadioButtonChanged() {
  if (!FRadioButton || !FRadioButton->IsChecked()) return;
  // Only a check reacts, so the unchecks of the group's other buttons are ignored. With duplicate
  // keys, the first tab with the key is the one selected.
  if (FTabset->GetItemIndex(FKey) != FTabset->GetSelectedIndex()) FTabset->SetSelectedKey(FKey);
}

}  // namespace kvx
