// Shortcut buttons on hovered list items and the one process-wide hover.
#include <gtest/gtest.h>

#include <QCursor>

#include "KVXStyleTestSupport.h"
#include "ui/style/KVXListboxShortcutItemsImpl.h"
#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx::test {
namespace {

// item_over holds a right-aligned, hit-testable, 30-wide shortcut1 layout with a glyph path in it.
// item_over2 and item have no such button, and call_path supplies the glyph's path data.
constexpr const char* KShortcutFixture = R"(
object pathdata
  StyleName = 'call_path'
  Data.Data = 'M0,0 L10,10'
end
object layout
  StyleName = 'item'
end
object layout
  StyleName = 'item_over'
  object layout
    StyleName = 'shortcut1'
    Align = Right
    Width = 30
    HitTest = True
    object path
      StyleName = 'glyph'
    end
  end
end
object layout
  StyleName = 'item_over2'
end
)";

class ListboxShortcutItemsTest : public ::testing::Test {
 protected:
  // A fills the top 40 pixels of the 300 by 200 host and B sits at y = 100, so the two never
  // overlap. Each set names a different hover style.
  ListboxShortcutItemsTest() : Style(KShortcutFixture) {
    Host.resize(300, 200);
    Host.move(0, 0);
    for (auto* item : {&A, &B}) {
      item->setParent(&Host);
      item->resize(300, 40);
    }
    B.move(0, 100);
    SetA = MakeKVX<TKVXListboxShortcutItems>(&A, "item", "item_over");
    SetB = MakeKVX<TKVXListboxShortcutItems>(&B, "item", "item_over2");
  }
  ~ListboxShortcutItemsTest() override {
    // The items are cleared while both controls still exist.
    SetA->ClearItems();
    SetB->ClearItems();
    // Moving the cursor queues window-system events; none may outlive this application.
    QCoreApplication::processEvents();
    PumpPosted();
  }
  // This moves the real cursor to a point given in the widget's own coordinates.
  void CursorTo(QWidget& AWidget, QPoint ALocal) { QCursor::setPos(AWidget.mapToGlobal(ALocal)); }

  TActiveStyle Style;
  QWidget Host;
  TKVXStyledControl A, B;
  TKVXPtr<TKVXListboxShortcutItems> SetA, SetB;
};

TEST_F(ListboxShortcutItemsTest, ButtonsAttachOnTheOverStyleAndClickThrough) {
  std::vector<std::string> events;
  auto item = SetA->AddAnItem(
      "shortcut1", "call_path",
      [&](QObject* e, QObject* p) {
        events.push_back("init " + StyleNameOf(e) + " " + StyleNameOf(p));
      },
      [&](QObject* list, QObject* button) {
        events.push_back(std::string("click ") + (list == &A ? "A " : "? ") + StyleNameOf(button));
      });
  // Posted events are pumped first to show that nothing initialises while the normal style is
  // shown.
  PumpPosted();
  EXPECT_TRUE(events.empty());  // the normal style has no such button
  A.OnMouseEnter(&A);
  EXPECT_EQ(A.StyleLookup(), "item_over");
  // Entering applies item_over, and the init callback runs once with the button element and its
  // glyph path.
  ASSERT_EQ(events, std::vector<std::string>{"init shortcut1 glyph"});
  auto* button = dynamic_cast<TKVXControl*>(item->GetControl());
  ASSERT_NE(button, nullptr);
  // The glyph takes the path data of the style named by AddAnItem's second argument.
  EXPECT_EQ(dynamic_cast<TKVXPath*>(A.FindStyleResource("glyph"))->Data(), "M0,0 L10,10");
  // A click reports the list control the set belongs to, together with the button.
  button->OnClick(button);
  EXPECT_EQ(events.back(), "click A shortcut1");
}

TEST_F(ListboxShortcutItemsTest, HoverMovesAcrossSetsAndLeavesOnlyOutsideTheItem) {
  A.OnMouseEnter(&A);
  EXPECT_EQ(HoveredListItem(), &A);
  // There is one hover for the whole process, so entering B takes it away from A.
  B.OnMouseEnter(&B);
  EXPECT_EQ(A.StyleLookup(), "item");  // B's set's normal style
  EXPECT_EQ(B.StyleLookup(), "item_over2");
  EXPECT_EQ(HoveredListItem(), &B);

  CursorTo(B, QPoint(299, 39));  // onto a child, still inside: nothing happens
  B.OnMouseLeave(&B);
  EXPECT_EQ(B.StyleLookup(), "item_over2");
  CursorTo(B, QPoint(300, 10));  // the right edge is outside
  B.OnMouseLeave(&B);
  EXPECT_EQ(B.StyleLookup(), "item");
  // Leaving outside the item restores its normal style and clears the hover.
  EXPECT_EQ(HoveredListItem(), nullptr);
}

TEST_F(ListboxShortcutItemsTest, DestroyedHoveredItemClearsTheHover) {
  // The control is created on the heap so that it can be deleted while it is still hovered.
  auto* gone = new TKVXStyledControl(&Host);
  auto set = MakeKVX<TKVXListboxShortcutItems>(gone, "item", "item_over");
  gone->OnMouseEnter(gone);
  EXPECT_EQ(HoveredListItem(), gone);
  delete gone;
  EXPECT_EQ(HoveredListItem(), nullptr);
  A.OnMouseEnter(&A);  // touches nothing of the destroyed item
  EXPECT_EQ(HoveredListItem(), &A);
  A.OnMouseLeave(&A);
}

}  // namespace
}  // namespace kvx::test
