// The Qt event loop as the process's main loop, the main window's orderly exit and the popup's
// deferred close.
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "KVXUITestSupport.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXApplicationTerminator.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXMainStage.h"
#include "ui/KVXQtMainLoop.h"
#include "ui/KVXWindowedPopupFmxStageViewerImpl.h"

namespace kvx::test {
namespace {

// Each test needs the Qt application before any widget or posted event.
class QtMainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureQtApplication(); }
};

// Procedures queued from any thread wait for the Qt event loop, then run on the main thread in
// queue order.
TEST_F(QtMainLoopTest, QueuedProceduresRunLaterInOrderOnTheMainThread) {
  auto loop = MakeKVX<TKVXQtMainLoop>();
  std::vector<int> ran;
  loop->Queue([&] { ran.push_back(1); });
  // The worker only queues; the procedure runs on the main thread, so 2 is recorded, not -2.
  std::thread worker([&] { loop->Queue([&] { ran.push_back(IsMainThread() ? 2 : -2); }); });
  worker.join();
  loop->Queue([&] {
    ran.push_back(3);
    loop->Queue([&] { ran.push_back(4); });  // never inside the running procedure
    ran.push_back(31);
  });
  EXPECT_TRUE(ran.empty());
  // Two delivery passes are made, so 4, queued from inside 3, runs even if it is posted as a new
  // event during the first; it still comes after 31.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 31, 4}));
}

TEST_F(QtMainLoopTest, ClosingTheMainWindowEndsTheProgramThroughTheTerminator) {
  auto terminator = MakeKVX<TRecordingTerminator>();
  SetApplicationTerminator(terminator);
  TEventLog log;
  auto factory = MakeKVX<TKVXGenericSceneFactory>();
  factory->RegisterFactory("A", MakeKVX<TFakeSceneFactory>("A", log));
  auto stage = CreateMainStage(factory, nullptr);
  QWidget* window = GetApplicationMainForm();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->size(), QSize(KMainWindowDefaultWidth, KMainWindowDefaultHeight));
  ShowMainStage(stage, TKVXWindowState::wsNormal);
  EXPECT_TRUE(window->isVisible());
  stage->PushScene("A", nullptr, false);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"init A", "act A"}));

  // Closing hides the window at once, while the terminator is only reached when posted events are
  // delivered.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(terminator->Calls, 0);  // after the close event, on the loop's next turn
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(terminator->Calls, 1);

  SetApplicationTerminator(nullptr);
  stage->FlushAllScenes();
  FinalizeIntf(stage);
  stage = nullptr;
  EXPECT_FALSE(window->isVisible());  // released: off the screen at once, deleted later
  // Delivering only deferred deletes frees the released window, after which no main form is
  // registered.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(GetApplicationMainForm(), nullptr);  // the window went with its stage
}

TEST_F(QtMainLoopTest, PopupCloseHidesAtOnceAndRunsItsHandlerLater) {
  // The popup's deferred close goes through the global main loop, so a Qt loop is installed here
  // and removed at the end.
  SetGlobalMainLoop(MakeKVX<TKVXQtMainLoop>());
  int closed = 0;
  {
    // The popup lives only in this block; its close handler still runs after it is gone, once
    // posted events are delivered.
    auto popup = MakeKVX<TKVXWindowedPopupFmxStageViewer>(1.0f, 1.0f);
    popup->SetOnClose([&](IKVXInterface*, TKVXCloseAction&) { ++closed; });
    popup->Show();
    EXPECT_TRUE(popup->isVisible());
    popup->Close();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(closed, 0);
  }
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(closed, 1);
  SetGlobalMainLoop(nullptr);
}

}  // namespace
}  // namespace kvx::test
