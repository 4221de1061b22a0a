// Where the main window opens, how it shrinks and grows, and how its place is stored.
#include <filesystem>
#include <fstream>
#include <functional>

#include <stdlib.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QScreen>

#include "KVXTestTempDir.h"
#include "KVXUITestSupport.h"
#include "config/ini/KVXIniConfigImpl.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXMainFormManagerImpl.h"
#include "ui/KVXMainStage.h"
#include "ui/KVXWindowPositionPersistenceImpl.h"
#include "ui/KVXWindowedPopupFmxStageViewerImpl.h"

namespace kvx {
// Found by argument lookup, for the expectations below.
inline bool operator==(const TKVXRect& a, const TKVXRect& b) {
  // Equal when all four edges match.
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
// Prints the corner and then the size, which matches how the KVXBoundsRect cases are written.
inline std::ostream& operator<<(std::ostream& os, const TKVXRect& r) {
  return os << "(" << r.Left << "," << r.Top << " " << r.Right - r.Left << "x" << r.Bottom - r.Top
            << ")";
}
}  // namespace kvx

namespace kvx::test {
namespace {

// Test-controlled displays: the display list, the index of the window's display, and the invisible
// frame (8 by 7 unless a test changes it).
class TFakeDisplays : public TKVXInterfacedObject, public virtual IKVXDisplays {
 public:
  std::vector<TKVXDisplay> Displays;
  int WindowDisplay = 0;
  int FrameWidth = 8, FrameHeight = 7;
  std::vector<TKVXDisplay> GetDisplays() override { return Displays; }
  int DisplayOfWindow(QWidget*) override { return WindowDisplay; }
  void GetInvisibleFrame(int& W, int& H) override { W = FrameWidth, H = FrameHeight; }
};

// Off-desktop corners move by whole desktop sizes: 2000 gives 80 (minus 1920), -3000 gives 840
// (plus 2 x 1920), 2500 gives 340 (minus 2 x 1080), -1500 gives 660. The straddling window at -100
// is left where it is. The size never changes.
TEST(MainWindowPlacementTest, StoredCornerWrapsIntoTheDesktopAndKeepsItsSize) {
  const TKVXRect desktop = KVXBoundsRect(0, 0, 1920, 1080);
  struct {
    const char* Title;
    TKVXRect Stored, Expected;
  } cases[] = {
      {"inside", KVXBoundsRect(100, 50, 800, 600), KVXBoundsRect(100, 50, 800, 600)},
      {"past the right edge", KVXBoundsRect(2000, 100, 800, 600), KVXBoundsRect(80, 100, 800, 600)},
      {"wholly left", KVXBoundsRect(-3000, 100, 800, 600), KVXBoundsRect(840, 100, 800, 600)},
      {"straddling the left edge", KVXBoundsRect(-100, 100, 800, 600),
       KVXBoundsRect(-100, 100, 800, 600)},
      {"below", KVXBoundsRect(10, 2500, 800, 600), KVXBoundsRect(10, 340, 800, 600)},
      {"wholly above", KVXBoundsRect(10, -1500, 800, 600), KVXBoundsRect(10, 660, 800, 600)},
      // A whole desktop away lands on the desktop, not just past its far edge.
      {"one desktop left", KVXBoundsRect(-1920, 100, 800, 600), KVXBoundsRect(0, 100, 800, 600)},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapIntoDesktop(c.Stored, desktop), c.Expected) << c.Title;
  // With a default TKVXRect as the desktop, the stored bounds come back unchanged.
  const TKVXRect none;
  EXPECT_EQ(WrapIntoDesktop(KVXBoundsRect(5000, 5000, 10, 10), none),
            KVXBoundsRect(5000, 5000, 10, 10));
}

TEST(MainWindowPlacementTest, DesktopIsTheUnionOfTheDisplays) {
  std::vector<TKVXDisplay> displays = {
      {KVXBoundsRect(0, 0, 1920, 1080), KVXBoundsRect(0, 0, 1920, 1040)},
      {KVXBoundsRect(-1280, 200, 1280, 1024), KVXBoundsRect(-1280, 200, 1280, 1000)}};
  // The union is taken over the first rectangle of each pair: the bottom is 200 + 1024 = 1224, not
  // the 1200 of the second rectangle.
  EXPECT_EQ(DesktopRect(displays), (TKVXRect{-1280, 0, 1920, 1224}));
  // 3220 px left of the desktop wraps to 20 px before its right end: the corner is on it.
  EXPECT_EQ(WrapIntoDesktop(KVXBoundsRect(-4500, 10, 800, 600), DesktopRect(displays)),
            KVXBoundsRect(1900, 10, 800, 600));
}

// The main form sits at 100,100, 1000x700, on one 1920x1080 display whose second rectangle is
// 1920x1040.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    Form = std::make_unique<QWidget>();
    Form->setGeometry(100, 100, 1000, 700);
    SetApplicationMainForm(Form.get());
    Displays = MakeKVX<TFakeDisplays>();
    Displays->Displays = {{KVXBoundsRect(0, 0, 1920, 1080), KVXBoundsRect(0, 0, 1920, 1040)}};
  }
  // The form is unregistered before it is destroyed.
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    Form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::unique_ptr<QWidget> Form;  // made once the application exists
  TKVXPtr<TFakeDisplays> Displays;
};

TEST_F(MainFormTest, ReduceToAStripAndBackRestoresTheFirstBounds) {
  auto manager = MakeKVX<TKVXMainFormManager>(false, Displays);
  manager->Reduce(TKVXMainFormReduceState::rsSide);
  // Side strip: 424 wide, right edge 1504 + 424 = 1928, which is 1920 plus FrameWidth 8. Height
  // 1047 is 1040 plus FrameHeight 7.
  EXPECT_EQ(Form->geometry(), QRect(1504, 0, 424, 1047));
  manager->Reduce(TKVXMainFormReduceState::rsBottom);
  // Bottom strip: 600x250 at the bottom-right of the 1920x1040 area (1320 + 600 = 1920, 790 + 250
  // = 1040). Going from side to bottom does not overwrite the saved bounds.
  EXPECT_EQ(Form->geometry(), QRect(1320, 790, 600, 250));
  EXPECT_EQ(manager->GetReduceState(), TKVXMainFormReduceState::rsBottom);
  manager->Reduce(TKVXMainFormReduceState::rsNone);
  // Back to rsNone, the bounds from before the first reduce return, not the side strip.
  EXPECT_EQ(Form->geometry(), QRect(100, 100, 1000, 700));
  EXPECT_EQ(manager->GetReduceState(), TKVXMainFormReduceState::rsNone);
}

// The corner at -50 lies on no display, so the strip goes to display 1's second rectangle: x =
// 2600, y = 774, with both frames set to zero.
TEST_F(MainFormTest, ReduceUsesTheDisplayOfTheWindowWhenItsCornerIsOffEveryDisplay) {
  Displays->Displays.push_back(
      {KVXBoundsRect(1920, 0, 1280, 1024), KVXBoundsRect(1920, 24, 1280, 1000)});
  Displays->WindowDisplay = 1;
  Displays->FrameWidth = Displays->FrameHeight = 0;
  Form->setGeometry(-50, 100, 800, 600);
  auto manager = MakeKVX<TKVXMainFormManager>(false, Displays);
  manager->Reduce(TKVXMainFormReduceState::rsBottom);
  EXPECT_EQ(Form->geometry(), QRect(1920 + 1280 - 600, 24 + 1000 - 250, 600, 250));
}

TEST_F(MainFormTest, NotificationsStayWhateverTheMainWindowDoes) {
  auto manager = MakeKVX<TKVXMainFormManager>(false, Displays);
  auto notification = MakeKVX<TKVXWindowedPopupFmxStageViewer>(1.0f, 1.0f);
  QWidget secondary;
  Form->show();
  secondary.show();
  notification->Show();
  auto notificationStays = [&] {
    return notification->isVisible() && !notification->isMinimized() &&
           (notification->windowFlags() & Qt::WindowStaysOnTopHint);
  };

  // Hiding takes the main form and the other windows with it, but never the notification popup.
  manager->Hide(true);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(secondary.isVisible());
  EXPECT_TRUE(notificationStays());
  manager->Hide(false);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(secondary.isVisible());

  manager->Minimize(true);
  EXPECT_TRUE(Form->isMinimized());
  EXPECT_TRUE(notificationStays());
  manager->Minimize(false);
  EXPECT_FALSE(Form->isMinimized());

  // Changing window flags can hide a Qt window, so the form's visibility is checked again after.
  manager->StayOnTop(true);
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(Form->isVisible());
  manager->StayOnTop(false);
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(notificationStays());

  // The same holds when the form is hidden and shown through a displayer.
  auto displayer = MakeKVX<TKVXFormDisplayer>(Form.get());
  displayer->Hide();
  EXPECT_FALSE(displayer->Visible());
  EXPECT_TRUE(notificationStays());
  displayer->Show();
  EXPECT_TRUE(displayer->Visible());
  EXPECT_TRUE(notificationStays());
  notification->Hide();
  Form->hide();
}

// Two displays side by side, as the offscreen platform makes them from a configuration file.
class FullScreenTest : public ::testing::Test {
 protected:
  // These match the two screens written to screens.json.
  static constexpr QRect KLeft{0, 0, 1024, 768};
  static constexpr QRect KRight{1024, 0, 1280, 1024};

  // Replaces the shared application with one whose offscreen platform reads two screens from a
  // file. Argc 3 counts the program name, "-platform" and the platform string. Argv and its
  // strings are members because QApplication keeps argc and argv for its whole life.
  void SetUp() override {
    ReleaseQtApplication();
    std::ofstream(Dir / "screens.json") << R"({"screens": [
      {"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768},
      {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024}]})";
    Platform = "offscreen:configfile=" + Dir / "screens.json";
    Argv = {Name.data(), Option.data(), Platform.data(), nullptr};
    App = std::make_unique<QApplication>(Argc, Argv.data());
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    Form = std::make_unique<QWidget>();
    Form->setGeometry(100, 100, 700, 500);
    Form->show();
    SetApplicationMainForm(Form.get());
  }
  // Unregister, destroy the form, run deferred deletions, and only then destroy the application.
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    Form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    App.reset();
  }
  // The platform answers a state change with events of its own.
  bool Settles(const std::function<bool()>& AHolds) {
    // Up to 200 passes of the event loop; the result is the predicate's final value.
    for (int i = 0; i < 200 && !AHolds(); ++i) QCoreApplication::processEvents();
    return AHolds();
  }
  // The second screen in the order screens.json lists them.
  QScreen* Right() { return QGuiApplication::screens()[1]; }

  TTempDir Dir;
  std::string Name = "kvx_ui_tests", Option = "-platform", Platform;
  int Argc = 3;
  std::vector<char*> Argv;
  std::unique_ptr<QApplication> App;
  std::unique_ptr<QWidget> Form;
};

TEST_F(FullScreenTest, FullScreenCoversTheChosenDisplayAndLeavingRestoresBoundsAndState) {
  auto manager = MakeKVX<TKVXMainFormManager>(false);
  const QRect normal = Form->geometry();
  manager->QuitFullScreenMode();  // never entered: nothing changes
  EXPECT_EQ(Form->geometry(), normal);
  EXPECT_FALSE(manager->FullScreenEnabled());

  // Entering with the right display's bounds moves the form to that screen. Its geometry reaches
  // KRight only after the platform's events are processed.
  manager->EnterFullScreenMode(KRight.x(), KRight.y(), KRight.width(), KRight.height());
  EXPECT_TRUE(manager->FullScreenEnabled());
  EXPECT_TRUE(Form->windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(Form->screen(), Right());
  EXPECT_TRUE(Settles([&] { return Form->geometry() == KRight; })) << Form->geometry().x();
  manager->QuitFullScreenMode();
  EXPECT_FALSE(manager->FullScreenEnabled());
  EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
  EXPECT_TRUE(Settles([&] { return Form->geometry() == normal; })) << Form->geometry().x();

  // From maximized on the left display, and back to maximized.
  Form->setWindowState(Qt::WindowMaximized);
  manager->Fullscreen(true);
  // A second entry must not overwrite the saved maximized state. Without bounds, full screen
  // covers the display the form is on, here the left one.
  manager->Fullscreen(true);  // again: what was saved stays
  EXPECT_TRUE(Settles([&] { return Form->geometry() == KLeft; }));
  manager->Fullscreen(false);
  EXPECT_EQ(Form->windowState(), Qt::WindowMaximized);
  Form->setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(Settles([&] { return Form->geometry() == normal; })) << Form->geometry().x();

  // A manager built with true stays in full screen even after QuitFullScreenMode.
  auto forced = MakeKVX<TKVXMainFormManager>(true);
  forced->EnterFullScreenMode();
  forced->QuitFullScreenMode();
  EXPECT_TRUE(forced->FullScreenEnabled());
  Form->hide();
}

class WindowPersistenceTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // mkdtemp fills in the XXXXXX of this writable array. The file gets a Global section but no
    // Window section.
    char tmpl[] = "/tmp/kvxuiXXXXXX";
    Dir = ::mkdtemp(tmpl);
    File = (Dir / "config.ini").string();
    std::ofstream(File) << "[Global]\r\nAutoAnswer=0\r\n";
  }
  void TearDown() override {
    MainFormTest::TearDown();
    std::filesystem::remove_all(Dir);
  }
  TKVXPtr<IKVXIniConfig> LoadConfig() {
    auto config = MakeIniConfig(File, "");
    config->Load();
    return config;
  }

  std::filesystem::path Dir;
  std::string File;
};

// Without a Window section Read returns false. MainWindowBounds then falls back to 0,0, 1500x795
// in the normal state.
TEST_F(WindowPersistenceTest, NoSectionMeansNoStoredPosition) {
  auto persistence = MakeKVX<TKVXWindowPositionPersistence>(LoadConfig());
  TKVXRect rect;
  TKVXWindowState state = TKVXWindowState::wsMaximized;
  EXPECT_FALSE(persistence->Read(rect, state));
  TKVXWindowState opened;
  EXPECT_EQ(MainWindowBounds(persistence, Displays->Displays, opened),
            KVXBoundsRect(0, 0, 1500, 795));
  EXPECT_EQ(opened, TKVXWindowState::wsNormal);
}

// The bounds read back are the ones set before maximizing, and the maximized state is kept
// alongside them.
TEST_F(WindowPersistenceTest, WriteThenReadGivesTheBoundsAndTheMaximizedState) {
  Form->setGeometry(40, 30, 900, 650);
  Form->setWindowState(Qt::WindowMaximized);
  MakeKVX<TKVXWindowPositionPersistence>(LoadConfig())->Write();

  auto persistence = MakeKVX<TKVXWindowPositionPersistence>(LoadConfig());
  TKVXRect rect;
  TKVXWindowState state = TKVXWindowState::wsNormal;
  ASSERT_TRUE(persistence->Read(rect, state));
  EXPECT_EQ(rect, KVXBoundsRect(40, 30, 900, 650));
  EXPECT_EQ(state, TKVXWindowState::wsMaximized);
}

// A width and height of zero still count as stored bounds. With no state key in the section, Read
// gives wsNormal.
TEST_F(WindowPersistenceTest, ZeroSizeIsAStoredEmptyRectangle) {
  std::ofstream(File, std::ios::app) << "[Window]\r\nLeft=5\r\nTop=6\r\nWidth=0\r\nHeight=0\r\n";
  auto persistence = MakeKVX<TKVXWindowPositionPersistence>(LoadConfig());
  TKVXRect rect;
  TKVXWindowState state;
  ASSERT_TRUE(persistence->Read(rect, state));
  EXPECT_EQ(rect, KVXBoundsRect(5, 6, 0, 0));
  EXPECT_EQ(state, TKVXWindowState::wsNormal);
}

}  // namespace
}  // namespace kvx::test
