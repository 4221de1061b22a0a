// Popup menus over their window's stage root: where they open, outside clicks, the stage variant.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "KVXStyleTestSupport.h"
#include "ui/KVXWindowedFmxStageViewerImpl.h"
#include "ui/kit/KVXFMXPopupMenuImpl.h"

namespace kvx::test {
namespace {

// The site is an 80 by 40 control at (100, 50) on the stage root of an 800 by 600 windowed viewer,
// and records the senders of its clicks. The 150 by 200 menu starts without a parent.
class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Window = MakeKVX<TKVXWindowedFmxStageViewer>(1.0f, 1.0f, "popup");
    Window->resize(800, 600);
    Window->show();
    Site = new TKVXControl(Window->GetFmxRoot());
    Site->setGeometry(100, 50, 80, 40);
    Site->show();
    Site->OnClick = [this](QObject* ASender) { SiteClicks.push_back(ASender); };
    Menu = new TKVXControl();
    Menu->resize(150, 200);
  }
  void TearDown() override {
    // The popup is finalized and posted work is pumped before the window is finalized.
    if (Popup) Popup->Finalize();
    Popup = nullptr;
    PumpPosted();
    Window->Finalize();
    Window = nullptr;
    PumpPosted();
  }

  TKVXPtr<TKVXWindowedFmxStageViewer> Window;
  TKVXControl* Site = nullptr;
  TKVXControl* Menu = nullptr;
  TKVXPtr<TKVXFMXPopupMenu> Popup;
  std::vector<QObject*> SiteClicks;
};

// The site's window is a plain widget, not a windowed stage viewer, so Show opens nothing and the
// menu is never reparented. The test deletes it itself.
TEST_F(PopupMenuTest, ASiteOutsideAWindowedStageViewShowsNothing) {
  QWidget plainWindow;
  auto* site = new TKVXControl(&plainWindow);
  Popup = MakeKVX<TKVXFMXPopupMenu>(Menu, site, true);
  Popup->SetSize(QSizeF(120, 80));
  Popup->SetPosition(QPointF(10, 10));
  Popup->Show();
  EXPECT_FALSE(Popup->IsOpened());
  EXPECT_EQ(Popup->Background(), nullptr);
  EXPECT_EQ(Menu->parentWidget(), nullptr);
  EXPECT_EQ(Popup->GetSize(), QSizeF(150, 200));  // untouched
  EXPECT_EQ(Popup->GetControlSite(), site);
  Popup->Finalize();
  Popup = nullptr;
  delete Menu;
}

// The background is a child of the stage root that covers all of it, takes the menu as a child,
// and follows a resize of the window.
TEST_F(PopupMenuTest, TheBackgroundCoversTheStageRootAndHoldsTheMenu) {
  Popup = MakeKVX<TKVXFMXPopupMenu>(Menu, Site, false);
  TKVXPanel* background = Popup->Background();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->parentWidget(), Window->GetFmxRoot());
  EXPECT_EQ(background->geometry(), Window->GetFmxRoot()->rect());
  EXPECT_EQ(background->StyleLookup(), "background_popup_panelstyle");
  EXPECT_EQ(Menu->parentWidget(), background);
  EXPECT_FALSE(Popup->IsOpened());
  Popup->Show();
  EXPECT_TRUE(Popup->IsOpened());
  EXPECT_TRUE(Menu->isVisible());
  Window->resize(700, 500);
  EXPECT_EQ(background->size(), QSize(700, 500));
  // Site coordinates and window coordinates.
  Popup->SetPosition(QPointF(0, 40));
  EXPECT_EQ(Menu->pos(), QPoint(100, 90));
  Popup->SetAbsPosition(QPointF(30, 20));
  EXPECT_EQ(Menu->pos(), QPoint(30, 20));
  // Sizes are rounded to whole pixels: 90.4 becomes 90 and 60.6 becomes 61.
  Popup->SetSize(QSizeF(90.4, 60.6));
  EXPECT_EQ(Popup->GetSize(), QSizeF(90, 61));
  Popup->Hide();
  EXPECT_FALSE(Popup->IsOpened());
}

TEST_F(PopupMenuTest, AutomaticMarginMovesAMenuWithoutRoomAboveItsButton) {
  struct TCase {
    bool AutoMargin;
    double Y;
    int Placed;
  };
  delete Menu;  // each case has its own; each goes with its popup's background
  // With automatic margin, y 350 moves up by the menu height plus the button height, 350 - 200 -
  // 40 = 110, while 100 and 300 stay. Without it, y is never changed.
  for (const TCase& c : {TCase{true, 350, 110}, TCase{true, 100, 100}, TCase{true, 300, 300},
                         TCase{false, 350, 350}, TCase{false, 500, 500}}) {
    Menu = new TKVXControl();
    Popup = MakeKVX<TKVXFMXPopupMenu>(Menu, Site, c.AutoMargin);
    Popup->SetButtonHeight(40);
    Popup->SetSize(QSizeF(150, 200));
    Popup->SetAbsPosition(QPointF(20, c.Y));
    EXPECT_EQ(Menu->y(), c.Placed) << c.AutoMargin << " " << c.Y;
    // Subtracting the site's y gives the same root position, so both setters must place the menu
    // alike.
    Popup->SetPosition(QPointF(0, c.Y - 50));  // the site is at y 50
    EXPECT_EQ(Menu->y(), c.Placed) << c.AutoMargin << " " << c.Y;
    Popup->Finalize();
    Popup = nullptr;
    // Each case's menu goes with its popup's background, so posted work is pumped before the next
    // case makes a new one.
    PumpPosted();
  }
}

TEST_F(PopupMenuTest, AnOutsideClickHidesAndTellsTheSiteButCodeDoesNot) {
  Popup = MakeKVX<TKVXFMXPopupMenu>(Menu, Site, false);
  Popup->SetAbsPosition(QPointF(300, 100));
  Popup->Show();
  // A click the menu takes stays on the menu.
  QTest::mouseClick(Menu, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(Popup->IsOpened());
  // (700, 500) lies outside the menu, which spans (300, 100) to (450, 300). The click hides the
  // popup and calls the site's OnClick once with a null sender.
  QTest::mouseClick(Popup->Background(), Qt::LeftButton, {}, QPoint(700, 500));
  EXPECT_FALSE(Popup->IsOpened());
  EXPECT_EQ(SiteClicks, std::vector<QObject*>{nullptr});
  Popup->Show();
  // Hide, Show and Finalize from code never call the site, so the count stays at one.
  Popup->Hide();
  Popup->Show();
  Popup->Finalize();
  EXPECT_FALSE(Popup->IsOpened());
  EXPECT_EQ(SiteClicks.size(), 1u);
}

TEST_F(PopupMenuTest, TheSiteMayReleaseThePopupFromItsHandler) {
  Popup = MakeKVX<TKVXFMXPopupMenu>(Menu, Site, false);
  QPointer<TKVXControl> menu(Menu);
  // The site's handler releases the popup while its own click is still being handled; the test
  // checks this goes through.
  Site->OnClick = [this](QObject*) {
    Popup->Finalize();
    Popup = nullptr;
  };
  Popup->Show();
  QTest::mouseClick(Popup->Background(), Qt::LeftButton, {}, QPoint(700, 500));
  EXPECT_EQ(Popup, nullptr);
  PumpPosted();
  // The QPointer turns null once the menu is destroyed with the background after the posted work
  // is pumped.
  EXPECT_TRUE(menu.isNull());  // it went with the background
}

TEST_F(PopupMenuTest, TheStageVariantCarriesASubStageInsideTheMenu) {
  auto popup = MakeKVX<TKVXFMXPopupMenuStageView>(Menu, Site, false);
  Popup = popup;
  Popup->Show();
  Popup->SetSize(QSizeF(200, 120));
  TKVXPanel* content = popup->Content();
  EXPECT_EQ(content->parentWidget(), Menu);
  // The content sits 4 px inside each edge of the menu: 200 - 8 = 192 and 120 - 8 = 112. The
  // sub-stage's root is that content, so its width is 192.
  EXPECT_EQ(content->geometry(), QRect(4, 4, 192, 112));
  ASSERT_NE(popup->GetStageView(), nullptr);
  EXPECT_EQ(popup->GetStageView()->GetFmxRoot(), content);
  EXPECT_EQ(popup->GetStageView()->GetWidth(), 192.0f);
}

}  // namespace
}  // namespace kvx::test
