// The tab set: tab widths across its layout, selection by code and by the user, listeners.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <QTest>

#include "KVXStyleTestSupport.h"
#include "ui/kit/KVXFMXTabSetImpl.h"

namespace kvx::test {
namespace {

// Each SelectedChanged call appends this listener's name and the sender's selected index at that
// moment, such as "L 1", to a vector shared with the fixture. OnSelected runs only after the entry
// is pushed, so a listener that removes itself from inside OnSelected still logs the call in which
// it leaves.
class TSelectionLog : public TKVXInterfacedObject, public virtual IKVXFMXTabsetListener {
 public:
  TSelectionLog(std::string AName, std::vector<std::string>& AEvents)
      : FName(std::move(AName)), FEvents(AEvents) {}
  void SelectedChanged(const TKVXPtr<IKVXFMXTabset>& ASender) override {
    FEvents.push_back(FName + " " + std::to_string(ASender->GetSelectedIndex()));
    if (OnSelected) OnSelected();
  }
  std::function<void()> OnSelected;

 private:
  std::string FName;
  // A reference to a vector the creator owns, so that vector must outlive the listener. In the
  // fixture it is the Events member.
  std::vector<std::string>& FEvents;
};

class TabSetTest : public ::testing::Test {
 protected:
  // The tab widths in the tests depend on this setup: Parent is 400 by 40 at the origin of a 500
  // by 100 window.
  void SetUp() override {
    EnsureQtApplication();
    Window = std::make_unique<QWidget>();
    Window->resize(500, 100);
    // Window owns Parent as its Qt child, so Parent is destroyed when Window is reset.
    Parent = new TKVXControl(Window.get());
    Parent->setGeometry(0, 0, 400, 40);
    // Hidden widgets get no resize events.
    Window->show();
  }
  void TearDown() override {
    // Every item is removed and Tabs is released before Window is reset, so the tab set is torn
    // down while its parent widgets still exist. The plain-widget test follows the same order by
    // hand.
    if (Tabs)
      while (Tabs->ItemsCount() > 0) Tabs->RemoveItem(0);
    Tabs = nullptr;
    Window.reset();
  }
  // Builds a set over Parent with three items keyed "A", "B" and "C", captioned "Tab A", "Tab B"
  // and "Tab C". The optional styling callback is passed on as given.
  void MakeTabs(TKVXFMXTabsetStyledCallback ACallback = nullptr) {
    Tabs = MakeKVX<TKVXFMXTabset>(Parent, "meetingTabs", "tab_radiobuttonstyle", false,
                                  std::move(ACallback));
    for (const char* key : {"A", "B", "C"})
      Tabs->AddItem(MakeKVX<TKVXFMXTabsetItem>(Tabs, key, std::string("Tab ") + key, ""));
  }
  TKVXRadioButton* Button(int AIndex) { return Tabs->GetItem(AIndex)->GetRadioButton(); }
  // Left and width of each tab, "-" for a hidden one.
  std::vector<std::string> Geometry() {
    // isVisibleTo(Window) is checked against the window and not the screen, so a tab hidden by
    // SetVisible reads "-" even though Window itself is shown.
    std::vector<std::string> out;
    for (int i = 0; i < Tabs->ItemsCount(); ++i) {
      TKVXRadioButton* b = Button(i);
      out.push_back(!b->isVisibleTo(Window.get())
                        ? "-"
                        : std::to_string(b->x()) + "+" + std::to_string(b->width()));
    }
    return out;
  }

  std::unique_ptr<QWidget> Window;
  TKVXControl* Parent = nullptr;
  TKVXPtr<TKVXFMXTabset> Tabs;
  std::vector<std::string> Events;
};

using TGeometry = std::vector<std::string>;

TEST_F(TabSetTest, VisibleTabsShareTheWidthAndTheLastOneTakesTheRest) {
  MakeTabs();
  EXPECT_EQ(Tabs->Layout()->geometry(), QRect(0, 0, 400, 40));
  // 400 / 3 gives 133 with a remainder of 1, so the first two tabs get 133 each and the last gets
  // 400 - 266 = 134.
  EXPECT_EQ(Geometry(), (TGeometry{"0+133", "133+133", "266+134"}));
  EXPECT_EQ(Button(0)->Text(), "Tab A");
  Tabs->SetVisible(1, false);
  // With tab 1 hidden, the 400 pixels are split between the two visible tabs, 200 each.
  EXPECT_EQ(Geometry(), (TGeometry{"0+200", "-", "200+200"}));
  // Resizing Parent alone is enough: the layout follows it, so the two visible tabs become 300
  // each.
  Parent->resize(600, 40);
  EXPECT_EQ(Geometry(), (TGeometry{"0+300", "-", "300+300"}));
  Tabs->SetVisible(2, false);
  EXPECT_EQ(Geometry(), (TGeometry{"0+600", "-", "-"}));
  Tabs->SetVisible(0, false);
  // With no tab visible, every button reports width 0, including the ones already hidden.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Button(i)->width(), 0) << i;
  // An inserted tab takes its place in the row.
  for (int i = 0; i < 3; ++i) Tabs->SetVisible(i, true);
  Tabs->InsertItem(1, MakeKVX<TKVXFMXTabsetItem>(Tabs, "N", "New", ""));
  // Four tabs over the 600-pixel parent get 150 each, and the new one sits at index 1.
  EXPECT_EQ(Geometry(), (TGeometry{"0+150", "150+150", "300+150", "450+150"}));
  Tabs->RemoveItem(1);
  // Index 1 is now the inserted "N", so removing it leaves the original three at 200 each.
  EXPECT_EQ(Geometry(), (TGeometry{"0+200", "200+200", "400+200"}));
}

TEST_F(TabSetTest, ALayoutOverAPlainWidgetFollowsItsSize) {
  // plain is a stack widget, so the tabs must be emptied and released before it goes out of scope
  // at the end of the test.
  QWidget plain(Window.get());
  plain.resize(300, 30);
  plain.show();
  Tabs = MakeKVX<TKVXFMXTabset>(&plain, "g", "", false);
  Tabs->AddItem(MakeKVX<TKVXFMXTabsetItem>(Tabs, "A", "A", ""));
  Tabs->AddItem(MakeKVX<TKVXFMXTabsetItem>(Tabs, "B", "B", ""));
  plain.resize(200, 30);
  EXPECT_EQ(Tabs->Layout()->geometry(), QRect(0, 0, 200, 30));
  // After plain shrinks to 200, the layout follows it and two tabs split that width, 100 each.
  EXPECT_EQ(Geometry(), (TGeometry{"0+100", "100+100"}));
  while (Tabs->ItemsCount() > 0) Tabs->RemoveItem(0);
  Tabs = nullptr;  // frees its layout before the widget goes
}

TEST_F(TabSetTest, AUserCheckSelectsTheTabAndIsToldOnce) {
  MakeTabs();
  Tabs->AddListener(MakeKVX<TSelectionLog>("L", Events));
  // Selecting by code notifies the listener, so this logs "L 0".
  Tabs->SetSelectedIndex(0);
  EXPECT_TRUE(Button(0)->IsChecked());
  QTest::mouseClick(Button(1), Qt::LeftButton);
  EXPECT_EQ(Tabs->GetSelectedKey(), "B");
  EXPECT_FALSE(Button(0)->IsChecked());
  EXPECT_TRUE(Button(1)->IsChecked());
  // A click on a tab that is already checked does not notify again, so Events still holds two
  // entries.
  QTest::mouseClick(Button(1), Qt::LeftButton);  // already checked
  EXPECT_EQ(Events, (std::vector<std::string>{"L 0", "L 1"}));
  // Out of range by code: stored, told, and the old tab unchecked.
  Tabs->SetSelectedIndex(7);
  // Index 7 has no tab, so no button stays checked and GetSelectedKey returns "".
  EXPECT_FALSE(Button(1)->IsChecked());
  EXPECT_EQ(Tabs->GetSelectedKey(), "");
  // An unknown key produces no event: the expected list goes straight from "L 7" to "L 2".
  Tabs->SetSelectedKey("none");
  Tabs->SetSelectedKey("C");
  EXPECT_TRUE(Button(2)->IsChecked());
  EXPECT_EQ(Events, (std::vector<std::string>{"L 0", "L 1", "L 7", "L 2"}));
}

TEST_F(TabSetTest, AListenerMayLeaveDuringSelectedChanged) {
  MakeTabs();
  auto quitter = MakeKVX<TSelectionLog>("quitter", Events);
  auto stayer = MakeKVX<TSelectionLog>("stayer", Events);
  Tabs->AddListener(quitter);
  Tabs->AddListener(stayer);
  // quitter removes itself during its first notification.
  quitter->OnSelected = [&] { Tabs->RemoveListener(quitter); };
  Tabs->SetSelectedIndex(2);
  Tabs->SetSelectedIndex(1);
  // Listeners are told in the order they were added. stayer still gets the notification during
  // which quitter left, and quitter gets none after that.
  EXPECT_EQ(Events, (std::vector<std::string>{"quitter 2", "stayer 2", "stayer 1"}));
}

TEST_F(TabSetTest, SettingsReachEveryTabAndTheCallbackStylesEachLayout) {
  std::vector<std::string>& styled = Events;  // outlives the tabs
  MakeTabs([&](const TKVXPtr<IKVXFMXTabset>& ASet, int AIndex, TKVXRadioButton* AButton) {
    // The callback receives the same radio button that the item at AIndex exposes.
    EXPECT_EQ(ASet->GetItem(AIndex)->GetRadioButton(), AButton);
    styled.push_back(ASet->GetItem(AIndex)->GetKey());
  });
  // This drops the styling calls made while MakeTabs built the set, so the expectation below
  // counts only the layout pass caused by the selection.
  styled.clear();
  Tabs->SetSelectedIndex(1);  // with a callback, a selection lays the tabs out again
  EXPECT_EQ(styled, (std::vector<std::string>{"A", "B", "C"}));
  Tabs->SetGroup("other");
  Tabs->SetStyleLookup("second_radiobuttonstyle");
  Tabs->SetReadOnly(true);
  // Group, style lookup and read-only state reach every button. Read-only shows up as HitTest
  // being false.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Button(i)->GroupName(), "other");
    EXPECT_EQ(Button(i)->StyleLookup(), "second_radiobuttonstyle");
    EXPECT_FALSE(Button(i)->HitTest());
  }
  Tabs->SetEnabled(0, false);
  EXPECT_FALSE(Button(0)->isEnabled());
  EXPECT_FALSE(Tabs->GetEnabled(0));
  // Out-of-range indices such as 3 and -1 make the getters return false. The setters on the next
  // two lines return without throwing.
  EXPECT_FALSE(Tabs->GetEnabled(3));
  EXPECT_FALSE(Tabs->GetVisible(-1));
  Tabs->SetEnabled(3, false);
  Tabs->SetVisible(-1, false);
  // Unlike the getters and setters above, GetItem throws std::out_of_range for an index past the
  // end.
  EXPECT_THROW(Tabs->GetItem(3), std::out_of_range);
  EXPECT_EQ(Tabs->GetItemIndex("C"), 2);
  // The key lookup is case-sensitive: "c" does not find "C".
  EXPECT_EQ(Tabs->GetItemIndex("c"), -1);
}

}  // namespace
}  // namespace kvx::test
