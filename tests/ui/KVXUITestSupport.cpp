#include "KVXUITestSupport.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>

#include "foundation/containers/KVXProperties.h"

namespace kvx::test {
namespace {

// Before anything asks Qt for a platform, also when gtest lists the tests at build time.
// KVX_UI_TEST_DISPLAY keeps the platform of the environment (the screenshot script).
const bool GOffscreenChosen = [] {
  if (!std::getenv("KVX_UI_TEST_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}();

std::unique_ptr<QApplication>& App() {
  static std::unique_ptr<QApplication> app;
  return app;
}

// Released frames and forms wait for the loop: they go before their application does.
void DestroyApp() {
  if (!App()) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  App().reset();
}

class TQtEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { DestroyApp(); }
};

const bool GEnvironmentAdded = [] {
  ::testing::AddGlobalTestEnvironment(new TQtEnvironment);
  return true;
}();

}  // namespace

void EnsureQtApplication() {
  if (App()) return;
  static int argc = 1;
  static char name[] = "kvx_ui_tests";
  static char* argv[] = {name, nullptr};
  App() = std::make_unique<QApplication>(argc, argv);
  App()->setQuitOnLastWindowClosed(false);
}

void ReleaseQtApplication() { DestroyApp(); }

void TRecordingObserver::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  auto bag = Supports<IKVXProperties>(AObservable);
  ASSERT_TRUE(bag);
  LastSender = VariantToStageController(bag->GetParam("SenderStageController"));
  auto scene = VariantToSceneController(bag->GetParam("SceneController"));
  const std::string name = scene ? scene->GetSceneName() : "-";
  for (const char* kind : {"PushScene", "PopScene", "AskToLeaveTheStage"})
    if (bag->ContainsParam(kind)) {
      const std::string k = kind;
      FLog.Add((k == "PushScene" ? "push " : k == "PopScene" ? "pop " : "ask ") + name);
    }
}

}  // namespace kvx::test
