// The front end of a client with a display: the Qt main loop and the main window.
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "client/KVXClientFrontEnd.h"
#include "comm/KVXCommContextEntries.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "ui/KVXStageViews.h"
#include "ui/KVXUIStart.h"

namespace kvx {
namespace {

class TKVXQtFrontEnd : public TKVXInterfacedObject, public virtual IKVXClientFrontEnd {
 public:
  int Run(int& argc, char** argv, const std::function<void()>& AStart) override {
    // The start runs in the loop's first turn, once the Qt application is complete.
    return RunQtMainLoop(argc, argv, [AStart] {
      // The start is queued again rather than called here, so it runs on its own turn outside the
      // callback. An empty AStart queues nothing.
      if (AStart) QueueInMainThread(AStart);
    });
  }
  void Quit(int AExitCode) override { QuitQtMainLoop(AExitCode); }
  void StartUI(const TKVXPtr<IKVXApplicationContext>& AContext,
               const std::string& ATitle) override {
    // The main window is built from the config.ini model held by the context. The title is set
    // only when the stage exposes a native window.
    auto ini = CContextIniConfig.Get(*AContext);
    TKVXPtr<IKVXStageController> stage = ShowMainWindowWithEmptyStage(ini);
    if (QWidget* window = NativeWindow(stage))
      window->setWindowTitle(QString::fromStdString(ATitle));
  }
  TKVXPtr<IKVXStageController> GetMainStageController() override {
    return kvx::GetMainStageController();
  }
  // Does nothing while there is no main stage or no native window. A minimized window is restored
  // with showNormal first, because show alone leaves it minimized; raise and activateWindow then
  // put it on top and ask for focus.
  void BringToFront() override {
    QWidget* window = NativeWindow(kvx::GetMainStageController());
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
  }
  std::string ClipboardText() override {
    // Returns empty when the application has no clipboard object; the text is converted to UTF-8
    // by toStdString.
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toStdString() : std::string();
  }

 private:
  // Finds the QWidget behind a stage. Returns null when there is no stage or when its view does
  // not support IKVXWindowedStageFormAccessor.
  static QWidget* NativeWindow(const TKVXPtr<IKVXStageController>& AStage) {
    if (!AStage) return nullptr;
    auto accessor = Supports<IKVXWindowedStageFormAccessor>(AStage->GetStageView());
    return accessor ? accessor->GetNativeWindow() : nullptr;
  }
};

}  // namespace

TKVXPtr<IKVXClientFrontEnd> NewQtFrontEnd() {
  return TKVXPtr<IKVXClientFrontEnd>(MakeKVX<TKVXQtFrontEnd>());
}

}  // namespace kvx
