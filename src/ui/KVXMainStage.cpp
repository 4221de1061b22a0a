/*
 * Builds the main window at its stored place and state, then wires a scene stack, queue, slide
 * animator and stage controller around it. The window also becomes the application main form and
 * gives the modal stages their factory. Stored bounds are checked against the union of all
 * displays, and the top-left corner is wrapped back into it. Closing the window hides it and then
 * ends the program from a queued call.
 */
#include "ui/KVXMainStage.h"

#include <algorithm>

#include <QCoreApplication>
#include <QWidget>

#include <fmt/printf.h>

#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXApplicationTerminator.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXMainFormManagerImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"
#include "ui/KVXWindowedFmxStageViewerImpl.h"
#include "ui/modal/KVXModalStageImpl.h"

namespace kvx {
namespace {

// The main window stores where it was each time it closes.
class TKVXMainWindowViewer : public TKVXWindowedFmxStageViewerTaskbar {
 public:
  TKVXMainWindowViewer(TKVXPtr<IKVXWindowPositionPersistence> APersistence)
      : TKVXWindowedFmxStageViewerTaskbar(1.0f, 1.0f, ""), FPersistence(std::move(APersistence)) {
    setObjectName("MainWindow");
  }
  // Nothing is written without a persistence object.
  void SavePosition() override {
    if (FPersistence) FPersistence->Write();
  }

 private:
  TKVXPtr<IKVXWindowPositionPersistence> FPersistence;
};

// The start is brought into [ADesktopStart, ADesktopEnd) by the desktop size. Example with desktop
// 0..1920: a left of 2000 gives 80; a window at -3940..-3340 has rest 3940 % 1920 = 100 and lands
// at 1820; -3840 has rest 0 and lands at 0.
int WrapCoordinate(int AStart, int AEnd, int ADesktopStart, int ADesktopEnd) {
  const int size = ADesktopEnd - ADesktopStart;
  if (AEnd < ADesktopStart) {
    const int rest = (ADesktopStart - AStart) % size;
    // A distance of whole desktops lands on the desktop's first pixel, not just past its end.
    return rest == 0 ? ADesktopStart : ADesktopEnd - rest;
  }
  return (AStart - ADesktopStart) % size + ADesktopStart;
}

// Left, top, right, bottom, for the log.
std::string RectText(const TKVXRect& R) {
  return fmt::sprintf("(%d,%d,%d,%d)", R.Left, R.Top, R.Right, R.Bottom);
}

}  // namespace

// The bounding box of all displays, which can take in gaps that no display covers.
TKVXRect DesktopRect(const std::vector<TKVXDisplay>& ADisplays) {
  if (ADisplays.empty()) return {};
  TKVXRect r = ADisplays.front().Bounds;
  for (const TKVXDisplay& d : ADisplays) {
    r.Left = std::min(r.Left, d.Bounds.Left);
    r.Top = std::min(r.Top, d.Bounds.Top);
    r.Right = std::max(r.Right, d.Bounds.Right);
    r.Bottom = std::max(r.Bottom, d.Bounds.Bottom);
  }
  return r;
}

TKVXRect WrapIntoDesktop(const TKVXRect& AStored, const TKVXRect& ADesktop) {
  if (KVXRectIsEmpty(ADesktop)) return AStored;
  const int width = AStored.Right - AStored.Left, height = AStored.Bottom - AStored.Top;
  const int left = WrapCoordinate(AStored.Left, AStored.Right, ADesktop.Left, ADesktop.Right);
  const int top = WrapCoordinate(AStored.Top, AStored.Bottom, ADesktop.Top, ADesktop.Bottom);
  return KVXBoundsRect(left, top, width, height);
}

TKVXRect MainWindowBounds(const TKVXPtr<IKVXWindowPositionPersistence>& APersistence,
                          const std::vector<TKVXDisplay>& ADisplays, TKVXWindowState& AState) {
  TKVXRect stored;
  AState = TKVXWindowState::wsNormal;
  // The state is set to normal again after a failed read, so nothing from the read survives.
  if (!APersistence || !APersistence->Read(stored, AState)) {
    AState = TKVXWindowState::wsNormal;
    return KVXBoundsRect(0, 0, KMainWindowDefaultWidth, KMainWindowDefaultHeight);
  }
  const TKVXRect desktop = DesktopRect(ADisplays);
  const TKVXRect bounds = WrapIntoDesktop(stored, desktop);
  UtilsLogInfo(nullptr, "CreateMainStage Screen=%s Config=%s Display=%s", RectText(desktop),
               RectText(stored), RectText(bounds));
  return bounds;
}

TKVXPtr<IKVXStageController> CreateMainStage(
    const TKVXPtr<IKVXGenericSceneFactory>& AGenericSceneFactory,
    const TKVXPtr<IKVXWindowPositionPersistence>& APersistence,
    const TKVXPtr<IKVXDisplays>& ADisplays) {
  // The same display list feeds the bounds check here and the manager's strips, when both are
  // given one.
  TKVXPtr<IKVXDisplays> displays = ADisplays ? ADisplays : NewQtDisplays();
  TKVXWindowState state = TKVXWindowState::wsNormal;
  const TKVXRect bounds = MainWindowBounds(APersistence, displays->GetDisplays(), state);

  auto window = MakeKVX<TKVXMainWindowViewer>(APersistence);
  // The bounds are set before maximizing, so the normal geometry is the stored bounds.
  window->setGeometry(bounds.Left, bounds.Top, bounds.Right - bounds.Left,
                      bounds.Bottom - bounds.Top);
  if (state == TKVXWindowState::wsMaximized) window->setWindowState(Qt::WindowMaximized);
  // It becomes the main form before the stage exists, so the main window requests act on this
  // window.
  SetApplicationMainForm(window.get());

  auto queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
  auto animator = MakeKVX<TKVXFmxSceneTransitionAnimator>(TKVXPtr<IKVXFmxStageView>(window));
  auto transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(animator, queue);
  TKVXPtr<IKVXStageController> stage =
      MakeKVX<TKVXStageController>(TKVXPtr<IKVXStageView>(window), MakeKVX<TKVXSceneStack>(),
                                   AGenericSceneFactory, transitioner, true);
  stage->SetStackDebugName("MainStage");
  GetModalStageManager()->SetItemFactory(
      MakeKVX<TKVXFMXModalStageFactory>(TKVXPtr<IKVXStageView>(window), stage));
  window->SetStageController(stage);
  // caHide keeps the window object alive; the queued lambda runs once the close event is done.
  window->SetOnClose([](IKVXInterface*, TKVXCloseAction& AAction) {
    AAction = TKVXCloseAction::caHide;
    // The exit runs after the close event: the window is gone from the screen by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
          if (auto terminator = GetApplicationTerminator()) {
            terminator->Terminate();
          } else {
            // Marked first, so the session-end hook does not read this quit as the session ending.
            NoteProgramQuit();
            QCoreApplication::exit(0);
          }
        },
        Qt::QueuedConnection);
  });
  return stage;
}

void ShowMainStage(const TKVXPtr<IKVXStageController>& AStage, TKVXWindowState AState) {
  TKVXPtr<IKVXStageView> view = AStage ? AStage->GetStageView() : nullptr;
  if (!view) return;
  view->Show();
  // Maximizing goes through the native window after Show, because a window not shown yet would not
  // keep the state.
  if (AState == TKVXWindowState::wsMaximized) {
    if (auto window = Supports<IKVXWindowedStageFormAccessor>(view))
      window->GetNativeWindow()->showMaximized();
  }
}

}  // namespace kvx
