/*
 * Carries out the main window requests against the application main form: minimize, hide with the
 * other top-level windows, full screen with the bounds to come back to, stay on top, and the
 * bottom and side strips placed in the work area that an IKVXDisplays reports. Full screen and the
 * strips each keep their own saved bounds and state, so leaving either one puts the window back as
 * it was before. The form displayer shows, raises and activates a form it does not own. A
 * process-wide flag lets the aboutToQuit hook tell a quit the program asked for apart from a
 * session end.
 */
#include "ui/KVXMainFormManagerImpl.h"

#include <atomic>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXApplicationTerminator.h"
#include "ui/KVXStageViews.h"

namespace kvx {
namespace {

// Half-open on the right and bottom: with a display spanning 0..1920, x = 1920 falls on the next
// display.
bool Contains(const TKVXRect& R, int X, int Y) {
  return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

// Window flags hide a shown window when they change.
void SetFlagKeepingVisibility(QWidget* AForm, Qt::WindowType AFlag, bool AOn) {
  // A window that was never created and is not shown just takes the flag; show() runs again only
  // when it was visible before.
  if (AForm->testAttribute(Qt::WA_WState_Created) || AForm->isVisible()) {
    const bool visible = AForm->isVisible();
    AForm->setWindowFlag(AFlag, AOn);
    if (visible) AForm->show();
  } else {
    AForm->setWindowFlag(AFlag, AOn);
  }
}

// Displays read from Qt; the index of a display is its place in QGuiApplication::screens().
class TKVXQtDisplays : public TKVXInterfacedObject, public virtual IKVXDisplays {
 public:
  std::vector<TKVXDisplay> GetDisplays() override {
    std::vector<TKVXDisplay> result;
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect g = screen->geometry(), a = screen->availableGeometry();
      result.push_back({KVXBoundsRect(g.x(), g.y(), g.width(), g.height()),
                        KVXBoundsRect(a.x(), a.y(), a.width(), a.height())});
    }
    return result;
  }
  int DisplayOfWindow(QWidget* AWindow) override {
    // indexOf gives -1 when the window's screen is not in the list.
    return AWindow ? int(QGuiApplication::screens().indexOf(AWindow->screen())) : -1;
  }
  // Qt geometry already excludes any invisible frame, so the rsSide strip is not widened.
  void GetInvisibleFrame(int& AWidth, int& AHeight) override { AWidth = AHeight = 0; }
};

}  // namespace

TKVXPtr<IKVXDisplays> NewQtDisplays() { return MakeKVX<TKVXQtDisplays>(); }

// The flag makes Fullscreen(false) do nothing; a null displays object falls back to Qt's.
TKVXMainFormManager::TKVXMainFormManager(bool AForceFullScreen, TKVXPtr<IKVXDisplays> ADisplays)
    : FDisplays(ADisplays ? std::move(ADisplays) : NewQtDisplays()),
      FForceFullScreen(AForceFullScreen) {}

void TKVXMainFormManager::Minimize(bool AEnable) {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  if (AEnable) {
    // Maximized is cleared so that the later restore does not come back maximized.
    form->setWindowState((form->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
    return;
  }
  if (form->isMinimized() && form->isVisible()) form->showNormal();
  form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

// A minimized window is restored and any other window is minimized.
void TKVXMainFormManager::ToggleMinimize() {
  QWidget* form = GetApplicationMainForm();
  if (form) Minimize(!form->isMinimized());
}

void TKVXMainFormManager::GoFullScreen(QWidget* AForm, QScreen* ATarget) {
  const Qt::WindowStates state = AForm->windowState();
  if (!(state & Qt::WindowFullScreen)) {
    // The state and bounds are kept only on entry, so a second call while already full screen
    // keeps the earlier values. A maximized window keeps its normal geometry, so the restore lands
    // on its unmaximized bounds.
    FFormStateBeforeFullScreen = state & ~Qt::WindowMinimized;
    FFormBoundsBeforeFullScreen =
        (state & Qt::WindowMaximized) ? AForm->normalGeometry() : AForm->geometry();
  }
  if (ATarget && ATarget != AForm->screen()) {
    // A full-screen window stays on its display: it leaves, moves and comes back.
    if (state & Qt::WindowFullScreen) AForm->setWindowState(state & ~Qt::WindowFullScreen);
    AForm->setScreen(ATarget);
    AForm->move(ATarget->geometry().topLeft());
  }
  // The full-screen state is a request to the window manager; without one (a kiosk on a bare X
  // server) nobody acts on it, so the window takes its display's bounds itself first (bounds set
  // afterwards would end the state again). A window manager gives it those same bounds.
  if (QScreen* screen = ATarget ? ATarget : AForm->screen()) AForm->setGeometry(screen->geometry());
  AForm->setWindowState((AForm->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
}

void TKVXMainFormManager::Fullscreen(bool AEnable) {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  if (AEnable) {
    GoFullScreen(form, nullptr);
    return;
  }
  // Leaving a full screen that was never entered keeps the window as it is.
  if (FForceFullScreen || !(form->windowState() & Qt::WindowFullScreen)) return;
  // The order is clear the state, then set the bounds, then maximize again, so that maximizing
  // lands over the restored normal bounds.
  form->setWindowState(Qt::WindowNoState);
  if (!FFormBoundsBeforeFullScreen.isEmpty()) form->setGeometry(FFormBoundsBeforeFullScreen);
  if (FFormStateBeforeFullScreen & Qt::WindowMaximized) form->setWindowState(Qt::WindowMaximized);
}

bool TKVXMainFormManager::FullScreenEnabled() {
  QWidget* form = GetApplicationMainForm();
  return form && (form->windowState() & Qt::WindowFullScreen);
}

void TKVXMainFormManager::EnterFullScreenMode(int APosX, int APosY, int AWidth, int AHeight) {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  // Full screen covers the display that holds most of the rectangle.
  const QRect wanted(APosX, APosY, AWidth, AHeight);
  // Example: wanted (1800,0,400,300) over screens 0..1920 and 1920..3840 overlaps 120*300 = 36000
  // and 280*300 = 84000, so the second screen wins. With no overlap the screen under the centre is
  // used, and if that is null too, the window's own screen.
  QScreen* target = nullptr;
  qint64 best = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(wanted);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > best) best = area, target = screen;
  }
  GoFullScreen(form, target ? target : QGuiApplication::screenAt(wanted.center()));
  form->show();
}

void TKVXMainFormManager::EnterFullScreenMode() {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  Fullscreen(true);
  form->show();
}

void TKVXMainFormManager::Hide(bool AEnable) {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  if (AEnable) {
    form->hide();
    // Only windows visible now are recorded, so a repeated Hide(true) adds none twice. QPointer
    // lets windows destroyed in the meantime be skipped on restore.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window != form && window->isVisible() && !dynamic_cast<IKVXNoMinimize*>(window)) {
        FHiddenWindows.emplace_back(window);
        window->hide();
      }
    return;
  }
  for (auto& window : FHiddenWindows)
    if (window) window->show();
  FHiddenWindows.clear();
  form->show();
}

void TKVXMainFormManager::ToggleHide() {
  QWidget* form = GetApplicationMainForm();
  if (form) Hide(form->isVisible());
}

void TKVXMainFormManager::StayOnTop(bool AEnable) {
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  // Any focused child loses focus before the hint is dropped.
  if (!AEnable)
    if (QWidget* focused = form->focusWidget()) focused->clearFocus();
  SetFlagKeepingVisibility(form, Qt::WindowStaysOnTopHint, AEnable);
}

// The display holding the window's top-left corner is used, else the one the window system names,
// else the first. The rect is empty when there are no displays.
TKVXRect TKVXMainFormManager::WorkAreaOf(QWidget* AForm) {
  const std::vector<TKVXDisplay> displays = FDisplays->GetDisplays();
  if (displays.empty()) return {};
  const QRect g = AForm->geometry();
  for (const TKVXDisplay& d : displays)
    if (Contains(d.Bounds, g.x(), g.y())) return d.WorkArea;
  const int index = FDisplays->DisplayOfWindow(AForm);
  return displays[size_t(index >= 0 && index < int(displays.size()) ? index : 0)].WorkArea;
}

void TKVXMainFormManager::Reduce(TKVXMainFormReduceState AState) {
  if (AState == FReduceState) return;
  QWidget* form = GetApplicationMainForm();
  if (!form) return;
  // Bounds and frame are saved only when leaving rsNone, so moving from bottom to side and back
  // keeps the original ones.
  if (AState != TKVXMainFormReduceState::rsNone &&
      FReduceState == TKVXMainFormReduceState::rsNone) {
    FFormBoundsBeforeReduce = form->geometry();
    FFormBorderStyleBeforeReduce = !form->windowFlags().testFlag(Qt::FramelessWindowHint);
  }
  FReduceState = AState;
  const TKVXRect area = WorkAreaOf(form);
  const int L = area.Left, T = area.Top, W = area.Right - area.Left, H = area.Bottom - area.Top;
  switch (AState) {
    case TKVXMainFormReduceState::rsBottom:
      SetFlagKeepingVisibility(form, Qt::FramelessWindowHint, false);
      form->setWindowState(Qt::WindowNoState);
      // Example: work area (0,0)-(1920,1040) gives a 600 x 250 window at (1320,790), the
      // bottom-right corner.
      form->setGeometry(L + W - 600, T + H - 250, 600, 250);
      break;
    case TKVXMainFormReduceState::rsSide: {
      SetFlagKeepingVisibility(form, Qt::FramelessWindowHint, false);
      int frameWidth = 0, frameHeight = 0;
      FDisplays->GetInvisibleFrame(frameWidth, frameHeight);
      // A 424-wide strip of full work-area height on the right edge: with no frame,
      // (1496,0,424,1040).
      form->setGeometry(L + W + frameWidth - 424, T, 424, H + frameHeight);
      break;
    }
    case TKVXMainFormReduceState::rsNone:
      Minimize(false);
      Hide(false);
      // A saved value of true means the window was framed, so the frameless hint is set to its
      // inverse.
      SetFlagKeepingVisibility(form, Qt::FramelessWindowHint, !FFormBorderStyleBeforeReduce);
      form->setGeometry(FFormBoundsBeforeReduce);
      break;
  }
}

// Raising and activating after show brings a window that is already shown to the front as well.
void TKVXFormDisplayer::Show() {
  if (!FForm) return;
  FForm->show();
  FForm->raise();
  FForm->activateWindow();
}

void TKVXFormDisplayer::Hide() {
  if (FForm) FForm->hide();
}

namespace {
// Set just before the program quits the loop itself. The hook reads it and resets it with
// exchange, so each aboutToQuit is judged on its own.
std::atomic<bool> GProgramQuit{false};
}  // namespace

void NoteProgramQuit() { GProgramQuit = true; }

void InstallSessionEndHook() {
  // A core-only application has no session hook.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  GProgramQuit = false;
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
    if (GProgramQuit.exchange(false)) return;
    // Without a terminator the loop simply ends and the UI start-up ends in order.
    if (auto terminator = GetApplicationTerminator()) terminator->Terminate();
  });
}

}  // namespace kvx
