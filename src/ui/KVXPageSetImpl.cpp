/*
 * Keeps an ordered list of pages and a selected index, and tells registered listeners about item,
 * selection, enabled and scene push or pop events. Each item edit goes through ItemsChanged, which
 * broadcasts at once or, between BeginItemsChange and EndItemsChange, marks a pending change that
 * the outermost EndItemsChange sends as one broadcast. The selection moves directly through
 * SetSelectedIndex, which broadcasts the change, or as a request through the Need methods, which
 * only broadcast the wanted index. Item edits never adjust the selected index, so it can point
 * past the list's end.
 */
#include "ui/KVXPageSetImpl.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/kit/KVXListIndex.h"

namespace kvx {
void TKVXPageSet::BeginItemsChange() { ++FItemsChanging; }

void TKVXPageSet::EndItemsChange() {
  // The count is clamped at zero, so an unmatched End does not make it negative. Example: Begin,
  // Begin, two AddItem calls, End leaves 1 and sends nothing; the second End reaches 0 and sends
  // one broadcast.
  FItemsChanging = std::max(0, FItemsChanging - 1);
  if (FItemsChanging == 0 && FItemsHasChanged) {
    FItemsHasChanged = false;
    BroadcastItemsChanged();
  }
}

// A count of zero or below means no batch is open.
void TKVXPageSet::ItemsChanged() {
  if (FItemsChanging <= 0)
    BroadcastItemsChanged();
  else
    FItemsHasChanged = true;
}

void TKVXPageSet::AddItem(const TKVXPtr<IKVXPageSetItem>& AItem) {
  FItems.push_back(AItem);
  ItemsChanged();
}

void TKVXPageSet::InsertItem(int AIndex, const TKVXPtr<IKVXPageSetItem>& AItem) {
  InsertAt(FItems, AIndex, AItem);
  ItemsChanged();
}

void TKVXPageSet::DeleteItem(int AIndex) {
  EraseAt(FItems, AIndex);
  ItemsChanged();
}

// Only the first equal entry is erased. The broadcast is sent even when the page was not in the
// list.
void TKVXPageSet::RemoveItem(const TKVXPtr<IKVXPageSetItem>& AItem) {
  if (auto it = std::find(FItems.begin(), FItems.end(), AItem); it != FItems.end())
    FItems.erase(it);
  ItemsChanged();
}

TKVXPtr<IKVXPageSetItem> TKVXPageSet::GetItem(int AIndex) {
  // The index is passed through CheckedListIndex with the list size before the vector is indexed.
  return FItems[CheckedListIndex(AIndex, FItems.size())];
}

int TKVXPageSet::GetItemIndex(const std::string& AKey) { return IndexOfKey(FItems, AKey); }

void TKVXPageSet::SetSelectedIndex(int AIndex) {
  // There is no range check, so -1 or any other int is stored. Setting the current value sends
  // nothing.
  if (AIndex == FSelectedIndex) return;
  // The field already holds the new index when listeners are called, and they receive both values.
  const int old = std::exchange(FSelectedIndex, AIndex);
  BroadcastSelectedChanged(old, AIndex);
}

std::string TKVXPageSet::GetSelectedKey() {
  // Returns an empty key when nothing is selected or when deletions have left the index past the
  // list's end.
  if (FSelectedIndex < 0 || size_t(FSelectedIndex) >= FItems.size()) return {};
  return FItems[size_t(FSelectedIndex)]->GetKey();
}

void TKVXPageSet::SetSelectedKey(const std::string& Value) {
  // A negative result means no match, and the selection is then left unchanged.
  if (const int index = GetItemIndex(Value); index >= 0) SetSelectedIndex(index);
}

int TKVXPageSet::FindEnabled(int AFrom, int AStep) {
  // The selection may lie outside the list: the search starts at its nearer end.
  const int count = int(FItems.size());
  // Example: with 5 pages and a selection of 7, a backward search starts at min(6, 4) = 4. With a
  // selection of -1, a forward search starts at 0, while a backward search starts at -2, runs no
  // iterations and returns -1.
  const int start = AStep > 0 ? std::max(AFrom, 0) : std::min(AFrom, count - 1);
  for (int i = start; i >= 0 && i < count; i += AStep)
    if (FItems[size_t(i)] && FItems[size_t(i)]->GetEnabled()) return i;
  return -1;
}

// Returns true when a target exists, not when the selection changed. FSelectedIndex is unchanged,
// and a listener decides whether to apply the request.
bool TKVXPageSet::NeedNextEnabled() {
  const int found = FindEnabled(FSelectedIndex + 1, 1);
  if (found < 0) return false;
  BroadcastNeedSelected(FSelectedIndex, found);
  return true;
}

bool TKVXPageSet::SelectNextEnabled() {
  const int found = FindEnabled(FSelectedIndex + 1, 1);
  if (found < 0) return false;
  SetSelectedIndex(found);
  return true;
}

bool TKVXPageSet::NeedPreviousEnabled() {
  const int found = FindEnabled(FSelectedIndex - 1, -1);
  if (found < 0) return false;
  BroadcastNeedSelected(FSelectedIndex, found);
  return true;
}

bool TKVXPageSet::SelectPreviousEnabled() {
  const int found = FindEnabled(FSelectedIndex - 1, -1);
  if (found < 0) return false;
  SetSelectedIndex(found);
  return true;
}

void TKVXPageSet::BroadcastItemsChanged() {
  const TKVXPtr<IKVXPageSet> self(this);
  // The lambda captures self by reference and runs only during this Broadcast call.
  FListeners.Broadcast([&](const auto& AListener) { AListener->PagesetItemsChanged(self); });
}

void TKVXPageSet::BroadcastNeedSelected(int AOldSelectedIndex, int ANewSelectedIndex) {
  const TKVXPtr<IKVXPageSet> self(this);
  FListeners.Broadcast([&](const auto& AListener) {
    AListener->PagesetNeedSelected(self, AOldSelectedIndex, ANewSelectedIndex);
  });
}

void TKVXPageSet::BroadcastSelectedChanged(int AOldSelectedIndex, int ANewSelectedIndex) {
  const TKVXPtr<IKVXPageSet> self(this);
  FListeners.Broadcast([&](const auto& AListener) {
    AListener->PagesetSelectedChanged(self, AOldSelectedIndex, ANewSelectedIndex);
  });
}

// The sender is passed through, so a page can report itself with its own set pointer.
void TKVXPageSet::BroadcastEnabledChanged(const TKVXPtr<IKVXPageSet>& ASender, int AIndex,
                                          bool AOldEnabled, bool ANewEnabled) {
  FListeners.Broadcast([&](const auto& AListener) {
    AListener->PagesetEnabledChanged(ASender, AIndex, AOldEnabled, ANewEnabled);
  });
}

void TKVXPageSet::BroadcastPushScene(const TKVXPtr<IKVXPageSet>& ASender,
                                     const std::string& ASceneName) {
  FListeners.Broadcast(
      [&](const auto& AListener) { AListener->PagesetPushScene(ASender, ASceneName); });
}

void TKVXPageSet::BroadcastPopScene(const TKVXPtr<IKVXPageSet>& ASender,
                                    const std::string& ASceneName) {
  FListeners.Broadcast(
      [&](const auto& AListener) { AListener->PagesetPopScene(ASender, ASceneName); });
}

TKVXPageSetItem::TKVXPageSetItem(TKVXPtr<IKVXPageSet> APageset, std::string AKey, bool AEnabled)
    : FPageset(std::move(APageset)), FKey(std::move(AKey)), FEnabled(AEnabled) {
  KVX_ASSERT(FPageset, "ps");
}

void TKVXPageSetItem::SetEnabled(bool Value) {
  // A value equal to the current one sends nothing.
  if (Value == FEnabled) return;
  FEnabled = Value;
  // The index comes from a key lookup, so it is whatever GetItemIndex finds for this key. The old
  // value is reported as !Value because the flag has just flipped.
  FPageset->BroadcastEnabledChanged(FPageset, FPageset->GetItemIndex(FKey), !Value, Value);
}

}  // namespace kvx
