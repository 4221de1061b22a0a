// Modal stages over the main window: box sizes, closing after the last pop, one reactivation of
// the caller, and scene names without a factory.
#include <gtest/gtest.h>

#include <algorithm>

#include "KVXStyleTestSupport.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXMainStage.h"
#include "ui/modal/KVXModalStage.h"

namespace kvx::test {
namespace {

// SetUp registers logging fake factories for caller and M, shows the main stage, pushes caller and
// keeps the stage's root, then clears Log so each test sees only its own events. TearDown releases
// the stages and the modal manager, then drains pending and posted events before the next test
// runs.
class ModalStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    auto factory = MakeKVX<TKVXGenericSceneFactory>();
    for (const char* name : {"caller", "M"})
      factory->RegisterFactory(name, MakeKVX<TFakeSceneFactory>(name, Log));
    Main = CreateMainStage(factory, nullptr);
    ShowMainStage(Main, TKVXWindowState::wsNormal);
    Caller = Main->PushScene("caller", nullptr, false);
    Root = Supports<IKVXFmxStageView>(Main->GetStageView())->GetFmxRoot();
    Log.Clear();
  }
  void TearDown() override {
    Main->FlushAllScenes();
    FinalizeIntf(Main);
    Main = nullptr;
    Caller = nullptr;
    ReleaseModalStageManager();
    QCoreApplication::processEvents();
    PumpPosted();
  }
  // Resizes the main window by the gap between the wanted and the current root size, then asserts
  // the root got that size.
  void RootSize(int AWidth, int AHeight) {
    QWidget* window = GetApplicationMainForm();
    window->resize(window->width() + AWidth - Root->width(),
                   window->height() + AHeight - Root->height());
    QCoreApplication::processEvents();
    ASSERT_EQ(Root->size(), QSize(AWidth, AHeight));
  }
  static QWidget* Box(const TKVXPtr<IKVXStageController>& AModal) {
    return Supports<IKVXFmxStageView>(AModal->GetStageView())->GetFmxRoot();
  }
  int Count(const std::string& AEvent) {
    return int(std::count(Log.Events.begin(), Log.Events.end(), AEvent));
  }

  TEventLog Log;
  TKVXPtr<IKVXStageController> Main;
  TKVXPtr<IKVXSceneController> Caller;
  QWidget* Root = nullptr;
};

TEST_F(ModalStageTest, TheBoxKeepsWithinItsMaximumAndMargins) {
  RootSize(600, 900);
  // Centred, at most 800 wide and 1024 high, margins 8. In 600x900 the box shrinks to 600 − 16 =
  // 584 by 900 − 16 = 884 at (8, 8). In 1920x1080 it keeps 800x1024, at x (1920 − 800) / 2 = 560
  // and y (1080 − 1024) / 2 = 28.
  auto position = NewModalStagePosition(TKVXModalStageAlignment::Center, 800, 1024, 8, 8, 8, 8);
  auto modal = GetModalStageManager()->ShowModalScene(Caller, "M", nullptr, position);
  ASSERT_TRUE(modal);
  EXPECT_EQ(Box(modal)->geometry(), QRect(8, 8, 584, 884));
  RootSize(1920, 1080);
  EXPECT_EQ(Box(modal)->geometry(), QRect(560, 28, 800, 1024));
  EXPECT_EQ(GetModalStageManager()->GetPosition(modal), position);
  GetModalStageManager()->SetPosition(modal, nullptr);  // the default: 800 x 800, centred
  // Centred 800x800 gives y = (1080 − 800) / 2 = 140.
  EXPECT_EQ(Box(modal)->geometry(), QRect(560, 140, 800, 800));
  // The caller is deactivated before M is initialized and activated.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"deact caller", "init M", "act M"}));
}

TEST_F(ModalStageTest, PoppingTheLastSceneClosesAfterThePopReturned) {
  auto manager = GetModalStageManager();
  auto modal = manager->ShowModalScene(Caller, "M", nullptr, nullptr);
  EXPECT_TRUE(manager->IsModal(modal));
  EXPECT_FALSE(manager->IsModal(Main));
  const int childrenWhileOpen = int(Root->children().size());
  modal->PopScene();
  EXPECT_TRUE(manager->IsModal(modal));  // queued, not inside the pop
  EXPECT_EQ(Count("act caller"), 0);
  // Delivering the queued meta-calls runs the close, so the caller is activated once and M is
  // finalized.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_FALSE(manager->IsModal(modal));
  EXPECT_EQ(Count("act caller"), 1);
  EXPECT_EQ(Count("fin M"), 1);
  EXPECT_LT(int(Root->children().size()), childrenWhileOpen);  // the panel went

  manager->CloseModal(modal);  // twice: nothing
  EXPECT_EQ(Count("act caller"), 1);
  // A closed stage no longer has a position.
  EXPECT_EQ(manager->GetPosition(modal), nullptr);
}

// A scene name with no factory returns no stage, adds no child to the root, hands activation back
// to the caller and logs one error.
TEST_F(ModalStageTest, AnUnknownSceneLeavesNoPanel) {
  TLogCapture logs;
  const int children = int(Root->children().size());
  EXPECT_FALSE(GetModalStageManager()->ShowModalScene(Caller, "noSuchScene", nullptr, nullptr));
  EXPECT_EQ(int(Root->children().size()), children);
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"deact caller", "act caller"}));
  EXPECT_EQ(logs->FErrors.size(), 1u);
}

}  // namespace
}  // namespace kvx::test
