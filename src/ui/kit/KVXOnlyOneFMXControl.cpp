/*
 * Manages a fixed group of widgets in which at most one, the selected one, can be visible, and
 * only while the group's visible flag is on; the enabled flag applies to every member. The
 * constructor hides them all, then selects.
 */
#include "ui/kit/KVXOnlyOneFMXControl.h"

#include <algorithm>

namespace kvx {

TOnlyOneFMXControlVisible::TOnlyOneFMXControlVisible(const std::vector<QWidget*>& AArgs,
                                                     QWidget* ASelected, bool AVisible,
                                                     bool AEnabled)
    : FVisible(AVisible), FEnabled(AEnabled) {
  for (QWidget* w : AArgs) {
    // Null entries are kept, so positions match AArgs.
    FItems.emplace_back(w);
    if (!w) continue;
    w->hide();
    w->setEnabled(AEnabled);
  }
  SetSelected(ASelected);
}

QWidget* TOnlyOneFMXControlVisible::At(int AIndex) const {
  return AIndex >= 0 && size_t(AIndex) < FItems.size() ? FItems[size_t(AIndex)].data() : nullptr;
}

void TOnlyOneFMXControlVisible::SetItemIndex(int AValue) {
  // Any index is stored; one with no widget, such as -1, just hides the old one.
  if (AValue == FItemIndex) return;
  if (QWidget* old = At(FItemIndex)) old->hide();
  FItemIndex = AValue;
  if (QWidget* now = At(FItemIndex)) now->setVisible(FVisible);
}

QWidget* TOnlyOneFMXControlVisible::Selected() const { return At(FItemIndex); }

void TOnlyOneFMXControlVisible::SetSelected(QWidget* AControl) {
  auto it =
      std::find_if(FItems.begin(), FItems.end(), [&](const auto& w) { return w && w == AControl; });
  // A widget not in the group, or nullptr, selects -1 and hides the current one.
  SetItemIndex(it == FItems.end() ? -1 : int(it - FItems.begin()));
}

void TOnlyOneFMXControlVisible::SetVisible(bool AValue) {
  if (AValue == FVisible) return;
  FVisible = AValue;
  // Only the selected widget follows the flag; the others stay hidden.
  if (QWidget* selected = Selected()) selected->setVisible(FVisible);
}

void TOnlyOneFMXControlVisible::SetEnabled(bool AValue) {
  if (AValue == FEnabled) return;
  FEnabled = AValue;
  for (const auto& w : FItems)
    if (w) w->setEnabled(FEnabled);
}

}  // namespace kvx
