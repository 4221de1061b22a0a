/*
 * Keeps a vector of row pointers in display order beside Qt's child list of a content widget. Rows
 * enter through InsertItem, which reparents them into the content. They leave whenever the content
 * loses them as children, which the event filter turns into removal from the vector. Realign
 * stacks the rows at the viewport's width, and FLayingOut silences the scrolled event while a
 * layout or resize runs. The paginated list checks for the bottom after every scroll-bar value
 * change and wheel event.
 */
#include "ui/kit/KVXListBox.h"

#include <algorithm>

#include <QChildEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace kvx {
namespace {
// Empty until SetTickCountClock is called; being a function-local static, it is made on first use.
TKVXPtr<IKVXClock>& TickClock() {
  static TKVXPtr<IKVXClock> clock;
  return clock;
}
}  // namespace

uint32_t GetTickCountMs() {
  const TKVXPtr<IKVXClock>& clock = TickClock();
  return clock ? clock->TickCount() : GlobalSystemClock()->TickCount();
}

void SetTickCountClock(TKVXPtr<IKVXClock> AClock) { TickClock() = std::move(AClock); }

bool IsTickWithin300ms(uint32_t ATickCount) {
  // The unsigned subtraction wraps, so a counter rollover still measures right: a tick of
  // 4294967200 read again at 50 gives 146, within the window.
  return uint32_t(GetTickCountMs() - ATickCount) < 300;
}

// The row is made without a parent; AddItem then reparents it into the list's content widget and
// appends it.
TKVXListBoxItem::TKVXListBoxItem(TKVXListBox* AListBox) : TKVXStyledControl(nullptr) {
  if (AListBox) AListBox->AddItem(this);
}

TKVXListBox* TKVXListBoxItem::ListBox() const {
  // The row's parent chain is the content widget, then the scroll area's viewport, then the list;
  // a row outside any TKVXListBox gives nullptr.
  QWidget* content = parentWidget();
  QWidget* viewport = content ? content->parentWidget() : nullptr;
  return viewport ? dynamic_cast<TKVXListBox*>(viewport->parentWidget()) : nullptr;
}

TKVXListBox::TKVXListBox(QWidget* AParent) : QScrollArea(AParent), FContent(new QWidget) {
  setWidget(FContent);
  // Not resizable: the content keeps the height Realign gives it, so the scroll range follows the
  // rows.
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The filter sees rows leaving the content, however that happens.
  FContent->installEventFilter(this);
}

void TKVXListBox::BeginUpdate() { ++FUpdating; }

void TKVXListBox::EndUpdate() {
  // An extra EndUpdate at zero does nothing; nested pairs lay out once, when the outermost ends.
  if (FUpdating > 0 && --FUpdating == 0) Realign();
}

void TKVXListBox::InsertItem(int AIndex, TKVXListBoxItem* AItem) {
  // Null and rows already listed are ignored.
  if (!AItem || IndexOf(AItem) >= 0) return;
  // E.g. index 7 in a list of 3 becomes 3, the end, and -2 becomes 0.
  AIndex = std::clamp(AIndex, 0, Count());
  FItems.insert(FItems.begin() + AIndex, AItem);
  // A row whose size was never set gets ItemHeight.
  if (AItem->height() <= 0 || !AItem->testAttribute(Qt::WA_Resized)) AItem->SetHeight(ItemHeight);
  AItem->setParent(FContent);
  // Qt hides a widget whose parent changes, so the row is shown again here.
  AItem->show();
  if (!FUpdating) Realign();
}

void TKVXListBox::RemoveItem(TKVXListBoxItem* AItem) {
  if (IndexOf(AItem) < 0) return;
  AItem->setParent(nullptr);  // the child event takes it out of the list
}

void TKVXListBox::Clear() {
  // FItems is emptied first, so the ChildRemoved events raised by deleting each row find nothing
  // to erase and lay nothing out.
  const std::vector<TKVXListBoxItem*> items = std::exchange(FItems, {});
  for (TKVXListBoxItem* item : items) delete item;
  Realign();
}

TKVXListBoxItem* TKVXListBox::ItemByIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)] : nullptr;
}

int TKVXListBox::IndexOf(const TKVXListBoxItem* AItem) const {
  auto it = std::find(FItems.begin(), FItems.end(), AItem);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TKVXListBox::Realign() {
  // The content's new height may move the scroll position; that is no scrolling of the user's.
  const bool outer = !FLayingOut;
  FLayingOut = true;
  const int width = viewport()->width();
  int y = 0;
  for (TKVXListBoxItem* item : FItems) {
    item->setGeometry(0, y, width, item->height());
    item->Realign();
    y += item->height();
  }
  // The content becomes as tall as all rows together, e.g. three rows of 40 give 120.
  FContent->resize(width, y);
  if (outer) FLayingOut = false;
}

void TKVXListBox::SetInteractiveGestures(std::set<Qt::GestureType> AGestures) {
  // Only the difference is grabbed or released; gestures in both sets are left untouched.
  for (Qt::GestureType g : FGestures)
    if (!AGestures.count(g)) viewport()->ungrabGesture(g);
  for (Qt::GestureType g : AGestures)
    if (!FGestures.count(g)) viewport()->grabGesture(g);
  FGestures = std::move(AGestures);
}

void TKVXListBox::scrollContentsBy(int ADx, int ADy) {
  QScrollArea::scrollContentsBy(ADx, ADy);
  if (OnViewportPositionChange && !FLayingOut) OnViewportPositionChange(this);
}

void TKVXListBox::resizeEvent(QResizeEvent* AEvent) {
  // Resizing the viewport may clamp the scroll position, and the flag keeps that from counting as
  // the user's scroll.
  FLayingOut = true;
  QScrollArea::resizeEvent(AEvent);
  FLayingOut = false;
  // The rows then take the viewport's new width.
  Realign();
}

void TKVXListBox::wheelEvent(QWheelEvent* AEvent) {
  if (!WheelEnabled) {
    // Ignored, so the wheel goes on to the parent widget.
    AEvent->ignore();
    return;
  }
  QScrollArea::wheelEvent(AEvent);
}

bool TKVXListBox::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FContent && AEvent->type() == QEvent::ChildRemoved) {
    auto* child = static_cast<QChildEvent*>(AEvent)->child();
    // Only the pointer is compared, because the child may already be part way through destruction.
    auto it = std::find_if(FItems.begin(), FItems.end(), [&](auto* item) { return item == child; });
    if (it != FItems.end()) {
      FItems.erase(it);
      if (!FUpdating) Realign();
    }
  }
  return QScrollArea::eventFilter(AWatched, AEvent);
}

void SetListBoxScrollEnabled(TKVXListBox* AListBox, bool AEnabled) {
  if (!AListBox) return;
  AListBox->WheelEnabled = AEnabled;
  AListBox->setVerticalScrollBarPolicy(AEnabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Starts from the current set, so the other gestures stay as they were.
  std::set<Qt::GestureType> gestures = AListBox->InteractiveGestures();
  if (AEnabled)
    gestures.insert(Qt::PanGesture);
  else
    gestures.erase(Qt::PanGesture);
  AListBox->SetInteractiveGestures(std::move(gestures));
}

TKVXPaginedListbox::TKVXPaginedListbox(QWidget* AParent) : TKVXListBox(AParent) {
  // Every scroll-bar move, by the user or by code, checks for the bottom.
  QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this](int) { CheckBottom(); });
}

bool TKVXPaginedListbox::IsVScrollbarAtBottom(int ADelta) const {
  const QScrollBar* bar = verticalScrollBar();
  // In the bar's own terms: the range end is the content's height, the value plus the page is
  // the bottom of what shows.
  const double m = double(bar->maximum()) + bar->pageStep();
  const double v = bar->value();
  const double h = viewport()->height();
  // E.g. maximum 600, page step 400, value 600 and viewport height 400 give 1000 on both sides,
  // which counts as the bottom.
  return m - ADelta == v + h - ADelta;
}

void TKVXPaginedListbox::wheelEvent(QWheelEvent* AEvent) {
  TKVXListBox::wheelEvent(AEvent);
  // Checked after the wheel too: at the bottom the value no longer changes, so valueChanged would
  // not fire again.
  CheckBottom();
}

void TKVXPaginedListbox::CheckBottom() {
  if (OnVScrollbarAtBottomEvent && IsVScrollbarAtBottom(0)) OnVScrollbarAtBottomEvent(this);
}

}  // namespace kvx
