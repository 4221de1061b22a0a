// The list box, its paginated form, the scroll-click guard and the item factories' steps.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "KVXStyleTestSupport.h"
#include "ui/kit/KVX.FMX.Helpers.h"
#include "ui/kit/KVXFmxSceneItem.h"

namespace kvx::test {
namespace {

// A named payload attached to rows, so the tests can tell the rows apart.
class TData : public TKVXInterfacedObject {
 public:
  explicit TData(std::string AName) : Name(std::move(AName)) {}
  std::string Name;
};

// Reads each row's attached interface as TData. The cast result is not checked, so every row must
// carry one.
std::vector<std::string> Names(TKVXListBox& AList) {
  std::vector<std::string> out;
  for (int i = 0; i < AList.Count(); ++i)
    out.push_back(dynamic_cast<TData*>(GetAttachedIntf(AList.ItemByIndex(i)).get())->Name);
  return out;
}

TEST(ListBoxTest, RowsStackInOrderAndLeaveWhenDetached) {
  EnsureQtApplication();
  TKVXListBox list;
  list.resize(200, 50);
  list.show();
  int moves = 0;
  list.OnViewportPositionChange = [&](QObject*) { ++moves; };
  // Between BeginUpdate and EndUpdate, rows are added but not laid out.
  list.BeginUpdate();
  for (const char* name : {"a", "c"}) {
    // Rows created with the list as their parent join it in creation order, and InsertItem then
    // puts b between "a" and "c".
    auto* row = new TKVXListBoxItem(&list);
    SetAttachedIntf(row, MakeKVX<TData>(name));
  }
  auto* b = new TKVXListBoxItem;
  SetAttachedIntf(b, MakeKVX<TData>("b"));
  list.InsertItem(1, b);
  EXPECT_EQ(list.ItemByIndex(2)->y(), 0);  // laid out once, at the end
  list.EndUpdate();
  EXPECT_EQ(moves, 0);  // laying out is no scrolling
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
  // Rows are 40 high and span the viewport, so the third row sits at y 80.
  EXPECT_EQ(list.ItemByIndex(2)->geometry(), QRect(0, 80, list.viewport()->width(), 40));
  EXPECT_EQ(b->ListBox(), &list);

  // Detaching removes the row from the list and clears its attached interface. The test then owns
  // b and deletes it.
  DetachItemControl(b);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(GetAttachedIntf(b), nullptr);
  delete b;
  const int before = moves;
  list.verticalScrollBar()->setValue(10);
  // A change of the scroll position calls OnViewportPositionChange once.
  EXPECT_EQ(moves, before + 1);
}

// A list refreshed by polling, under the pointer, keeps its clicks: only scrolling arms the guard.
TEST(ListBoxTest, ARefreshedListKeepsItsClickAndAScrolledOneDropsIt) {
  EnsureQtApplication();
  // A manual clock at 5000 ms stands in for the tick count, so the guard's 300 ms window moves
  // only with Advance.
  auto clock = MakeKVX<TKVXManualClock>(5000);
  SetTickCountClock(clock);
  TKVXListBox list;
  list.resize(200, 200);
  list.show();
  TKVXScrollClickGuard guard;
  list.OnViewportPositionChange = [&](QObject*) { guard.Scrolled(); };
  int clicks = 0;
  const auto refresh = [&](int ARows) {
    list.BeginUpdate();
    list.Clear();
    for (int i = 0; i < ARows; ++i) {
      auto* row = new TKVXListBoxItem(&list);
      row->OnClick = [&](QObject*) {
        if (!guard.IgnoreClick()) ++clicks;
      };
    }
    list.EndUpdate();
  };
  refresh(20);
  // Scrolling to the bottom calls Scrolled, which arms the guard.
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
  EXPECT_TRUE(guard.IgnoreClick());
  clock->Advance(300);
  refresh(6);  // shorter: the scroll position moves back to the top by itself
  EXPECT_EQ(list.verticalScrollBar()->value(), 0);
  list.resize(200, 150);
  // The click counts, so the automatic return to the top did not arm the guard. The 300 ms advance
  // has also let the earlier scroll expire.
  QTest::mouseClick(list.ItemByIndex(1), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  refresh(20);
  QWheelEvent wheel(QPointF(10, 10), list.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // A wheel step of -120 scrolls the viewport and arms the guard again.
  QCoreApplication::sendEvent(list.viewport(), &wheel);
  QTest::mouseClick(list.ItemByIndex(5), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);  // the end of a drag
  clock->Advance(300);
  // 300 ms after the wheel step, the guard lets the click through.
  QTest::mouseClick(list.ItemByIndex(5), Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  SetTickCountClock(nullptr);
}

TEST(ListBoxTest, ScrollClickGuardHolds300ms) {
  auto clock = MakeKVX<TKVXManualClock>(5000);
  SetTickCountClock(clock);
  TKVXScrollClickGuard guard;
  // A guard that was never armed lets every click through.
  EXPECT_FALSE(guard.IgnoreClick());  // never scrolled
  guard.Scrolled();
  clock->Advance(299);
  // The window is exact: a click is still dropped at 299 ms and counts from 300 ms.
  EXPECT_TRUE(guard.IgnoreClick());
  clock->Advance(1);
  EXPECT_FALSE(guard.IgnoreClick());
  SetTickCountClock(nullptr);
}

TEST(ListBoxTest, TheBottomEventFiresAtTheBottomOnly) {
  EnsureQtApplication();
  TKVXPaginedListbox list;
  list.resize(200, 200);
  list.show();
  for (int i = 0; i < 20; ++i) new TKVXListBoxItem(&list);
  int bottoms = 0;
  list.OnVScrollbarAtBottomEvent = [&](QObject* s) {
    EXPECT_EQ(s, &list);
    ++bottoms;
  };
  QScrollBar* bar = list.verticalScrollBar();
  // 20 rows of 40 make 800 pixels of content, so the maximum is 800 minus the viewport height.
  ASSERT_EQ(bar->maximum(), 800 - list.viewport()->height());
  bar->setValue(bar->maximum() - 1);
  EXPECT_EQ(bottoms, 0);
  // One pixel short of the maximum is not the bottom, for the event or for IsVScrollbarAtBottom.
  EXPECT_FALSE(list.IsVScrollbarAtBottom(0));
  bar->setValue(bar->maximum());
  EXPECT_EQ(bottoms, 1);
  QWheelEvent wheel(QPointF(10, 10), list.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(list.viewport(), &wheel);
  // The bar is already at its maximum, yet the wheel step fires the event again.
  EXPECT_EQ(bottoms, 2);  // a wheel step that ends at the bottom
}

TEST(ListBoxTest, ScrollingOffAndOnRestoresThePanGestureOnly) {
  EnsureQtApplication();
  TKVXListBox list;
  list.SetInteractiveGestures({Qt::TapGesture, Qt::PanGesture});
  // Turning scrolling off removes only the pan gesture and keeps tap. It also hides the vertical
  // bar and disables the wheel.
  SetListBoxScrollEnabled(&list, false);
  EXPECT_EQ(list.InteractiveGestures(), std::set<Qt::GestureType>{Qt::TapGesture});
  EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(list.WheelEnabled);
  SetListBoxScrollEnabled(&list, true);
  EXPECT_EQ(list.InteractiveGestures(),
            (std::set<Qt::GestureType>{Qt::TapGesture, Qt::PanGesture}));
  EXPECT_TRUE(list.WheelEnabled);
  // A null list is accepted without throwing.
  SetListBoxScrollEnabled(nullptr, true);
}

// A factory whose rows call back into it from their style handler.
class TRowFactory : public TKVXInterfacedObject, public virtual IKVXFmxSceneItemFactory {
 public:
  // Each row keeps the factory alive through its keep-alive pointer. That is what makes the raw
  // this captured by the style handler usable after the caller's reference is gone. A click
  // forwards to the listener with code 0.
  void CreateItem(TKVXListBox* AListBox, const TKVXPtr<IKVXInterface>& AItemInfos,
                  const TKVXPtr<IKVXFmxSceneItemClickListener>& AListener, bool AIsEnabled,
                  int AInsertIndex) override {
    auto* row = new TListBoxItemFactoryAlive(nullptr, TKVXPtr<IKVXFmxSceneItemFactory>(this));
    AListBox->InsertItem(AInsertIndex, row);
    row->setEnabled(AIsEnabled);
    SetAttachedIntf(row, AItemInfos);
    row->OnApplyStyleLookup = [this](QObject*) { ++Applied; };
    row->OnClick = [AListener](QObject* s) { FireItemClick(AListener, s, 0); };
  }
  void UpdateItem(TKVXListBox*, int, const TKVXPtr<IKVXInterface>&,
                  const TKVXPtr<IKVXFmxSceneItemClickListener>&, bool) override {}
  std::string CreateHtmlItem(const TKVXPtr<IKVXInterface>&, const TKVXPtr<ICrossElement>&,
                             const std::string&, bool,
                             std::vector<TKVXPtr<TCrossProcParam>>&) override {
    return "NOT IMPLEMENTED";
  }
  void CreateTooMuchItem(TKVXListBox*) override {}
  // Detaches the row and leaves deleting it to the caller.
  void RemoveAndFinalizeItem(TKVXListBoxItem* AItem) override { DetachItemControl(AItem); }
  int Applied = 0;
};

struct TView : TKVXInterfacedObject {
  // Records the data's name followed by the click code, such as "on0".
  void Clicked(const TKVXPtr<IKVXInterface>& AData, uint8_t ACode) {
    Clicks.push_back(dynamic_cast<TData*>(AData.get())->Name + std::to_string(ACode));
  }
  std::vector<std::string> Clicks;
};

TEST(ListBoxTest, ARowOutlivingItsViewKeepsItsFactory) {
  EnsureQtApplication();
  TKVXListBox list;
  auto view = MakeKVX<TView>();
  auto listener = CreateMethodItemClickListener(view.get(), &TView::Clicked);
  // One reference is the local view and the other is held by the listener.
  EXPECT_EQ(view->RefCount(), 2);  // the listener holds its view
  {
    auto factory = MakeKVX<TRowFactory>();
    factory->CreateItem(&list, MakeKVX<TData>("on"), listener, true, 0);
    factory->CreateItem(&list, MakeKVX<TData>("off"), listener, false, 1);
  }
  auto* row = dynamic_cast<TListBoxItemFactoryAlive*>(list.ItemByIndex(0));
  ASSERT_TRUE(row && row->FFactoryKeepAlive);
  auto* factory = dynamic_cast<TRowFactory*>(row->FFactoryKeepAlive.get());
  const int before = factory->Applied;
  // The style is applied again after NeedStyleLookup, so the handler runs once more.
  row->NeedStyleLookup();
  row->ApplyStyleLookup();  // the handler reaches a living factory
  EXPECT_EQ(factory->Applied, before + 1);

  list.ItemByIndex(0)->OnClick(list.ItemByIndex(0));
  list.ItemByIndex(1)->OnClick(list.ItemByIndex(1));  // disabled: dropped
  // The disabled row's click never reaches the view.
  EXPECT_EQ(view->Clicks, std::vector<std::string>{"on0"});
}

TEST(ListBoxTest, StyleColourUtilities) {
  TActiveStyle style(R"(
object brush
  StyleName = 'row_brush'
  Brush.Color = xFF123456
end
object layout
  StyleName = 'rowstyle'
  object rectangle
    Name = 'Back'
    object text
      Name = 'Title'
    end
  end
end
)");
  TKVXStyledControl row;
  row.SetStyleLookup("rowstyle");
  row.ApplyStyleLookup();
  // The lookup by name ignores case: "title" finds the control named "Title".
  QObject* title = FindChildByName(&row, "title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->objectName(), "Title");
  SetChildTextColorFromStyle(&row, "TITLE", "row_brush");
  // The text colour is taken from the brush colour of the "row_brush" style.
  EXPECT_EQ(dynamic_cast<TKVXText*>(title)->TextSettings().FontColor, 0xFF123456u);
  SetChildShapeFillFromStyle(&row, "back", "no_brush");  // no such brush: unchanged
  auto* back = dynamic_cast<TKVXRectangle*>(FindChildByName(&row, "Back"));
  // The missing brush leaves the rectangle's fill at its default of 0xFFFFFFFF.
  EXPECT_EQ(back->Fill().Color, 0xFFFFFFFFu);
  // Starting from the style root, the first shape child is the Back rectangle, and it takes the
  // brush colour.
  SetFirstChildShapeFillFromStyle(row.StyleRoot(), "row_brush");
  EXPECT_EQ(back->Fill().Color, 0xFF123456u);
  EXPECT_EQ(GetEnabledStyleSuffix(false), "disabled");
  EXPECT_EQ(CreateCrossClickParam("b1", nullptr, 3)->Event, "click");
}

}  // namespace
}  // namespace kvx::test
