#pragma once
// The list box of the kit: a scroll area stacking styled row widgets (rows are widgets, so the
// parts of their styles take clicks), with batched updates, insertion at an index and a
// scrolled event. Main thread only.

#include <set>
#include <vector>

#include <QScrollArea>

#include "foundation/timers/KVXClock.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {

class TKVXListBox;

class TKVXListBoxItem : public TKVXStyledControl {
 public:
  explicit TKVXListBoxItem(TKVXListBox* AListBox = nullptr);
  std::string DefaultStyleLookup() const override { return "listboxitemstyle"; }
  TKVXListBox* ListBox() const;
};

class TKVXListBox : public QScrollArea {
 public:
  explicit TKVXListBox(QWidget* AParent = nullptr);

  // Rows added between the two are laid out once, at the end.
  void BeginUpdate();
  void EndUpdate();
  // Takes the row in at AIndex (the end when out of range); its height is kept, else ItemHeight.
  void InsertItem(int AIndex, TKVXListBoxItem* AItem);
  void AddItem(TKVXListBoxItem* AItem) { InsertItem(Count(), AItem); }
  // The row leaves the list (it is not freed).
  void RemoveItem(TKVXListBoxItem* AItem);
  void Clear();  // frees every row
  int Count() const { return int(FItems.size()); }
  TKVXListBoxItem* ItemByIndex(int AIndex) const;
  int IndexOf(const TKVXListBoxItem* AItem) const;
  int ItemHeight = 40;

  // Gestures the list takes; the pan gesture comes and goes with SetListBoxScrollEnabled.
  const std::set<Qt::GestureType>& InteractiveGestures() const { return FGestures; }
  void SetInteractiveGestures(std::set<Qt::GestureType> AGestures);
  bool WheelEnabled = true;

  // The user scrolled the content (scroll bar, wheel, pan). Laying the rows out again (rows
  // changed, the list resized) fires nothing, also when it moves the scroll position: a list
  // refreshed under the pointer keeps its clicks.
  TKVXSenderEvent OnViewportPositionChange;

  void Realign();

 protected:
  void scrollContentsBy(int ADx, int ADy) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  QWidget* FContent;
  std::vector<TKVXListBoxItem*> FItems;
  int FUpdating = 0;
  bool FLayingOut = false;
  std::set<Qt::GestureType> FGestures;
};

// The monotonic clock in milliseconds; tests put a manual clock behind it (nullptr: the system's).
uint32_t GetTickCountMs();
void SetTickCountClock(TKVXPtr<IKVXClock> AClock);
// Fewer than 300 ms have passed since ATickCount.
bool IsTickWithin300ms(uint32_t ATickCount);

// A list view's guard: a click less than 300 ms after the list was last scrolled ends a drag.
class TKVXScrollClickGuard {
 public:
  void Scrolled() {
    FLastScroll = GetTickCountMs();
    FScrolled = true;
  }
  bool IgnoreClick() const { return FScrolled && IsTickWithin300ms(FLastScroll); }

 private:
  uint32_t FLastScroll = 0;
  bool FScrolled = false;
};

// Enabled: wheel, scroll bars and the pan gesture; disabled: none of them. nullptr is ignored.
void SetListBoxScrollEnabled(TKVXListBox* AListBox, bool AEnabled);

// The list box that tells when the user has reached the bottom (to load the next page).
class TKVXPaginedListbox : public TKVXListBox {
 public:
  explicit TKVXPaginedListbox(QWidget* AParent = nullptr);
  TKVXSenderEvent OnVScrollbarAtBottomEvent;
  // The scroll bar's range end less ADelta equals its value plus the page less ADelta.
  bool IsVScrollbarAtBottom(int ADelta) const;

 protected:
  void wheelEvent(QWheelEvent* AEvent) override;

 private:
  void CheckBottom();
};

}  // namespace kvx
