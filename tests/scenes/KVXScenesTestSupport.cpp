/*
 * Builds and tears down the stage the scene tests run on. SetUp installs the language and
 * main-loop globals, registers the real connection host factory and one recording factory per
 * listed scene name, builds a stage controller over an offscreen widget, and pushes home. TearDown
 * finalizes the stage, drains queued work, drops the factories, context and widget, and only then
 * clears the globals. Names, TopSubStage and RunQueued read and drive that stage, and
 * SaveScenePicture writes a screenshot of a widget.
 */
#include "KVXScenesTestSupport.h"

#include <filesystem>

#include <QCoreApplication>
#include <QPixmap>

#include "KVXStyleTestSupport.h"
#include "foundation/text/KVXResourceStrings.h"
#include "scenes/connectionhost/KVXConnectionHostControllerImpl.h"
#include "scenes/connectionhost/KVXConnectionHostFactoryImpl.h"
#include "ui/KVXFMXSubStageViewImpl.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"

namespace kvx::test {

void SceneStageFixture::SetUp() {
  EnsureQtApplication();
  // The English texts of the resource strings, as the program shows them.
  SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
  // The stage's asynchronous work is queued to this headless loop and runs only when RunQueued or
  // TearDown pumps it. Tests can therefore check the state before and after a main-loop turn.
  Loop = MakeKVX<TKVXHeadlessMainLoop>();
  SetGlobalMainLoop(Loop);
  Context = NewApplicationContext();
  Factory = MakeKVX<TKVXGenericSceneFactory>();
  Factory->RegisterFactory("connectionHostScene", MakeKVX<TKVXConnectionHostFactory>(Context));
  // Each name gets its own TModelSceneFactory, kept in Factories under that name, so ModelOf and
  // Last can reach the last scene made for the name.
  for (const auto& name : KStandInSceneNames) {
    Factories[name] = MakeKVX<TModelSceneFactory>(name, Log);
    Factory->RegisterFactory(name, Factories[name]);
  }
  // The fixture owns Root as a raw pointer and deletes it near the end of TearDown. The size 1500
  // x 795 matches the one SaveScenePicture uses.
  Root = new QWidget;
  Root->resize(1500, 795);
  auto view = MakeKVX<TKVXFMXSubStageView>(Root);
  auto queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
  auto transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(
      MakeKVX<TKVXFmxSceneNoneTransitionAnimator>(TKVXPtr<IKVXFmxStageView>(view)), queue);
  Main = MakeKVX<TKVXStageController>(TKVXPtr<IKVXStageView>(view), MakeKVX<TKVXSceneStack>(),
                                      Factory, transitioner, true);
  // The main stage always starts with home at the bottom, which is why every expected name list in
  // the tests begins with it.
  Main->PushScene("home", nullptr, false);
}

void SceneStageFixture::TearDown() {
  // Scenes are flushed and the stage is finalized first. RunQueued then drains the work this
  // produces while the factories and context still exist.
  Main->FlushAllScenes();
  FinalizeIntf(Main);
  Main = nullptr;
  RunQueued();
  Factories.clear();
  Factory = nullptr;
  Context = nullptr;
  // Qt events and posted work are handled before Root is deleted.
  QCoreApplication::processEvents();
  PumpPosted();
  delete Root;
  SetGlobalMainLoop(nullptr);
  SetGlobalLangUIHook(nullptr);
}

std::vector<std::string> SceneStageFixture::Names(const TKVXPtr<IKVXStageController>& AStage) {
  std::vector<std::string> names;
  // Only TKVXStageController exposes its scene stack. Any other implementation, or a null pointer,
  // yields an empty list.
  auto* stage = dynamic_cast<TKVXStageController*>(AStage.get());
  if (!stage) return names;
  for (int i = 0; i < stage->GetSceneStack()->Count(); ++i)
    names.push_back(stage->GetSceneStack()->GetItem(i)->GetSceneName());
  return names;
}

TKVXPtr<IKVXStageController> SceneStageFixture::TopSubStage() {
  // Null unless the top scene of the main stage is a connection host controller.
  auto* host = dynamic_cast<TKVXConnectionHostController*>(Main->GetLastScene().get());
  return host ? host->GetSubStageController() : nullptr;
}

void SceneStageFixture::RunQueued() {
  // Stops on the first turn that processes nothing, or after 100 turns, so work that keeps queuing
  // more work cannot hang a test.
  for (int turn = 0; turn < 100 && Loop->ProcessQueued() > 0; ++turn) {
  }
}

bool SaveScenePicture(QWidget* AWidget, const std::string& ASceneName, const std::string& AState) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(KVX_TEST_BINARY_ROOT) / "Testing" / "Temporary" / "scenes";
  std::error_code error;
  // A failure to create the folder is not reported here; it shows up later as save returning
  // false.
  fs::create_directories(folder, error);
  AWidget->resize(1500, 795);
  AWidget->show();
  // Showing the widget and pumping events lets it lay out and paint before grab.
  QCoreApplication::processEvents();
  PumpPosted();
  const QPixmap picture = AWidget->grab();
  const fs::path file = folder / (ASceneName + "-" + AState + ".png");
  return !picture.isNull() && picture.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace kvx::test
