/*
 * Owns the Qt application's lifetime. RunQtMainLoop builds the application and main loop, runs the
 * caller's start code and the event loop, then tears down in a fixed order. When
 * ShowMainWindowWithEmptyStage is called during that start code, it stores the main stage in a
 * function-local slot. GetMainStageController reads that slot and the teardown empties it.
 * QuitQtMainLoop posts the exit so it runs on a later turn of the loop.
 */
#include "ui/KVXUIStart.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include <QApplication>
#include <QStyleFactory>

#include "foundation/object/KVXFinalizable.h"
#include "foundation/os/KVXPath.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXMainFormManagerImpl.h"
#include "ui/KVXMainStage.h"
#include "ui/KVXQtMainLoop.h"
#include "ui/KVXStageViews.h"
#include "ui/KVXWindowPositionPersistenceImpl.h"
#include "ui/kit/KVXFMXUtils.h"
#include "ui/modal/KVXModalStage.h"
#include "ui/style/KVXStyleManager.h"
#include "ui/style/KVXStylesHelperImpl.h"

namespace kvx {
namespace {
// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
TKVXPtr<IKVXStageController>& MainStage() {
  static TKVXPtr<IKVXStageController> stage;
  return stage;
}

bool EnvSet(const char* AName) {
  const char* value = std::getenv(AName);
  // A variable set to an empty string counts as unset.
  return value && *value;
}
}  // namespace

bool KVXHasDisplay() {
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("QT_QPA_PLATFORM");
}

int RunQtMainLoop(int& argc, char** argv, const std::function<void()>& AStart) {
  QApplication app(argc, argv);
  // The orderly exit decides when the program ends, not the last window.
  app.setQuitOnLastWindowClosed(false);
  SetGlobalMainLoop(MakeKVX<TKVXQtMainLoop>());
  InstallSessionEndHook();
  // Native editors keep Fusion's drawing; the style file gives them colours through style sheets.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  LoadStyleFromFile(StyleFile());
  int code = 0;
  try {
    if (AStart) AStart();
    code = app.exec();
  } catch (...) {
    SetGlobalMainLoop(nullptr);
    throw;
  }
  // std::exchange empties the slot before teardown begins, so GetMainStageController returns
  // nullptr during and after it.
  if (TKVXPtr<IKVXStageController> stage = std::exchange(MainStage(), nullptr)) {
    // However the loop ended, the main window's place is kept; a failed save ends nothing.
    try {
      if (auto saver = Supports<IKVXWindowPositionSaver>(stage->GetStageView()))
        saver->SavePosition();
    } catch (const std::exception& e) {
      GlobalUtilsLog()->LogError(nullptr, e, "Storing the main window's position failed");
    }
    // The observer is cleared before the flush, so flushing the scenes notifies no observer.
    stage->SetObserver(nullptr);
    stage->FlushAllScenes();
    FinalizeIntf(stage);
  }
  ReleaseModalStageManager();
  FinalizeFMXUtils();
  FreeStylesHelper();
  // Deletes the objects queued with deleteLater by the steps above while the QApplication still
  // exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetGlobalMainLoop(nullptr);
  return code;
}

void QuitQtMainLoop(int AExitCode) {
  // Queued on the application object, so the exit runs on a later event-loop turn even when called
  // from inside an event handler.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [AExitCode] {
        NoteProgramQuit();
        QCoreApplication::exit(AExitCode);
      },
      Qt::QueuedConnection);
}

TKVXPtr<IKVXStageController> ShowMainWindowWithEmptyStage(
    const TKVXPtr<IKVXIniConfig>& AIniConfig) {
  auto persistence = MakeKVX<TKVXWindowPositionPersistence>(AIniConfig);
  TKVXWindowState state = TKVXWindowState::wsNormal;
  TKVXRect ignored;
  // A failed read leaves the window normal; the stored bounds are not used here.
  if (!persistence->Read(ignored, state)) state = TKVXWindowState::wsNormal;
  TKVXPtr<IKVXStageController> stage =
      CreateMainStage(MakeKVX<TKVXGenericSceneFactory>(), persistence);
  ShowMainStage(stage, state);
  MainStage() = stage;
  return stage;
}

TKVXPtr<IKVXStageController> GetMainStageController() { return MainStage(); }

}  // namespace kvx
