// The stage views: the sizes they give their scenes, and the frames and forms their scenes live in.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

#include "KVXUITestSupport.h"
#include "foundation/object/KVXWeakRef.h"
#include "foundation/reports/KVXException.h"
#include "ui/KVXAnimationRunnerImpl.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"
#include "ui/KVXWindowedFmxStageViewerImpl.h"
#include "ui/KVXWindowedPopupFmxStageViewerImpl.h"

namespace kvx::test {
namespace {

// Builds a stage over a real transitioner: a simple transitioner drives AAnimator through a queue
// of scenes to show, made by its own factory. Pushing the same scene twice is allowed.
TKVXPtr<IKVXStageController> MakeStage(const TKVXPtr<IKVXFmxStageView>& AView,
                                       TKVXPtr<IKVXSceneTransitionAnimator> AAnimator,
                                       const TKVXPtr<IKVXGenericSceneFactory>& AFactory) {
  auto queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
  auto transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(std::move(AAnimator), queue);
  return MakeKVX<TKVXStageController>(TKVXPtr<IKVXStageView>(AView), MakeKVX<TKVXSceneStack>(),
                                      AFactory, transitioner, true);
}

// Flushes before finalizing, so the scenes are finalized while the stage still works. The
// reference is then dropped, and deferred deletions run so the released Qt frames go before the
// next test.
void TearDownStage(TKVXPtr<IKVXStageController>& AStage) {
  AStage->FlushAllScenes();
  FinalizeIntf(AStage);
  AStage = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class StageViewTest : public ::testing::Test {
 protected:
  // The Qt application must exist before any widget. Every test gets scene A; some add more.
  void SetUp() override {
    EnsureQtApplication();
    Factory = MakeKVX<TKVXGenericSceneFactory>();
    Factory->RegisterFactory("A", MakeKVX<TFakeSceneFactory>("A", Log));
  }
  // The widget the stage placed the scene's root into, which is no longer the fake view's own
  // FMXScene.
  QWidget* ContainerOf(const TKVXPtr<IKVXSceneController>& AScene) {
    return Supports<TFakeScene>(AScene)->View().Root->parentWidget();
  }

  TLogCapture Logs;
  TEventLog Log;
  TKVXPtr<TKVXGenericSceneFactory> Factory;
};

TEST_F(StageViewTest, WindowedStageHasItsWindowsSizeBeforeItIsFirstShown) {
  auto window = MakeKVX<TKVXWindowedFmxStageViewer>(1.0f, 1.0f, "");
  window->setGeometry(0, 0, 1500, 795);  // hidden: Qt sends it no resize event
  EXPECT_EQ(window->GetWidth(), 1500.0f);
  EXPECT_EQ(window->GetHeight(), 795.0f);

  // A stepped runner moves animation time only when Advance is called.
  auto runner = MakeKVX<TKVXSteppedAnimationRunner>();
  auto stage = MakeStage(window, MakeKVX<TKVXFmxSceneTransitionAnimator>(window, runner), Factory);
  // The stage is built with the view first; the view learns its stage afterwards.
  window->SetStageController(stage);
  auto scene = stage->PushScene("A", nullptr, true);
  // Even before the first show, the scene's container already has the window's full size.
  EXPECT_EQ(ContainerOf(scene)->size(), QSize(1500, 795));
  // 1500 px wide slides for 0.6 s; at 640 px it would have ended after 0.32 s.
  runner->Advance(599);
  EXPECT_EQ(runner->ActiveCount(), 1);
  runner->Advance(1);
  EXPECT_EQ(runner->ActiveCount(), 0);
  TearDownStage(stage);
}

TEST_F(StageViewTest, PopupReportsTheSizeItsScenesGet) {
  auto popup = MakeKVX<TKVXWindowedPopupFmxStageViewer>(1.0f, 1.0f);
  auto stage = MakeStage(popup, MakeKVX<TKVXFmxSceneNoneTransitionAnimator>(popup), Factory);
  popup->SetStageController(stage);
  // The popup reports exactly its root area, which is smaller than the 125 px window but not
  // empty.
  const QSize container = popup->GetFmxRoot()->size();
  // The caption and the close button take their share of the 370 x 125 window.
  EXPECT_EQ(popup->GetWidth(), float(container.width()));
  EXPECT_EQ(popup->GetHeight(), float(container.height()));
  EXPECT_LT(container.height(), 125);
  EXPECT_GT(container.height(), 0);

  // A scene pushed before the first show gets the final size, and showing the popup keeps it.
  auto scene = stage->PushScene("A", nullptr, false);  // before the popup is shown
  EXPECT_EQ(ContainerOf(scene)->size(), container);
  popup->Show();
  EXPECT_EQ(popup->GetFmxRoot()->size(), container);
  EXPECT_EQ(ContainerOf(scene)->size(), container);
  popup->Hide();
  TearDownStage(stage);
}

// A view whose button pops its own scene and then goes on with itself, as views do.
class TSelfPoppingView : public TFakeView {
 public:
  // After PopScene has finalized its scene, the handler still writes to Button and Clicks. This
  // only works if the view survives the pop until the click returns. The weak reference keeps the
  // view from holding its stage alive, and using Button as the connection's context ties the
  // connection to its lifetime.
  TSelfPoppingView() : Button(new QPushButton(Root)) {
    QObject::connect(Button, &QPushButton::clicked, Button, [this] {
      if (auto stage = WeakRefGetAs<IKVXStageController>(Stage)) stage->PopScene();
      Button->setText("closed");
      ++Clicks;
    });
  }
  TKVXPtr<IKVXWeakRef> Stage;
  QPushButton* Button;
  int Clicks = 0;
};

class TSelfPoppingSceneFactory : public TKVXInterfacedObject, public virtual IKVXSceneFactory {
 public:
  explicit TSelfPoppingSceneFactory(TEventLog& ALog) : FLog(ALog) {}
  // Every scene made here is named "B", whatever name was pushed. It is initialized before it is
  // returned, as the shared fake factory does.
  TKVXPtr<IKVXSceneController> CreateScene(const TKVXPtr<IKVXInterface>&,
                                           const TKVXPtr<IKVXStageController>& AStage) override {
    auto view = MakeKVX<TSelfPoppingView>();
    view->Stage = MakeWeakRef(AStage);
    // A QPointer turns null once the view is destroyed, so the test can see when the deletion
    // happens.
    View = view.get();
    TKVXPtr<IKVXSceneController> scene = MakeKVX<TFakeScene>("B", FLog, AStage, view);
    scene->Initialize();
    return scene;
  }
  QPointer<TSelfPoppingView> View;

 private:
  TEventLog& FLog;
};

TEST_F(StageViewTest, ScenePoppingItselfFromItsOwnButtonOutlivesTheClick) {
  auto popping = MakeKVX<TSelfPoppingSceneFactory>(Log);
  Factory->RegisterFactory("B", popping);
  auto popup = MakeKVX<TKVXWindowedPopupFmxStageViewer>(1.0f, 1.0f);
  auto stage = MakeStage(popup, MakeKVX<TKVXFmxSceneNoneTransitionAnimator>(popup), Factory);
  popup->SetStageController(stage);
  stage->PushScene("A", nullptr, false);
  stage->PushScene("B", nullptr, false);
  ASSERT_TRUE(popping->View);
  Log.Clear();

  // With a real transitioner the log reads: B finalized, then B deactivated, then A activated.
  popping->View->Button->click();
  // The pop released the last reference inside the click: the view goes once the click is over.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"fin B", "deact B", "act A"}));
  ASSERT_TRUE(popping->View);
  EXPECT_EQ(popping->View->Clicks, 1);
  // No references are left, yet the view still exists, waiting for the deferred deletion that the
  // next line runs.
  EXPECT_EQ(popping->View->RefCount(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(popping->View);
  // The streamed message is evaluated only on failure, so front() is reached only when the list
  // has an entry.
  EXPECT_TRUE(Logs->FErrors.empty()) << Logs->FErrors.front();
  TearDownStage(stage);
}

TEST_F(StageViewTest, FrameGivenAQtParentIsAnAssertion) {
  auto view = MakeKVX<TFakeView>();
  QWidget parent;
  // Giving a frame a Qt parent throws EAbort and logs an error naming the frame's SetParent.
  EXPECT_THROW(view->setParent(&parent), EAbort);
  ASSERT_FALSE(Logs->FErrors.empty());
  EXPECT_NE(Logs->FErrors.back().find("TInterfacedFrame.SetParent"), std::string::npos);
  view->setParent(nullptr);  // references own it alone again
  view->Finalize();
}

}  // namespace
}  // namespace kvx::test
