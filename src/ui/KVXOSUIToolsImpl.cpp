/*
 * Answers the window-system questions from an IKVXScreenMetrics, by default Qt's screens. Scale is
 * dots per inch over 96. The system scale is read once a screen exists and kept, while the
 * per-display scale is cached for the last display asked. SetOnTop shows the main form and then
 * raises the given form with a brief stay-on-top round. The forced-full-screen switch is a
 * process-wide atomic, shared by every tools object.
 */
#include "ui/KVXOSUIToolsImpl.h"

#include <atomic>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/KVXSessionLogOff.h"
#include "ui/KVXApplicationMainForm.h"
#include "ui/KVXMainFormManagerImpl.h"

namespace kvx {
namespace {

// The forced-full-screen switch is the process's, whatever tools object is asked.
std::atomic<bool> GForceFullScreen{false};

TKVXRect OSUIRectOfQt(const QRect& AQt) {
  return KVXBoundsRect(AQt.x(), AQt.y(), AQt.width(), AQt.height());
}

class TKVXQtScreenMetrics : public TKVXInterfacedObject, public virtual IKVXScreenMetrics {
 public:
  bool SystemDpi(double& AX, double& AY) override {
    QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                          ? QGuiApplication::primaryScreen()
                          : nullptr;
    if (!screen) return false;
    // Qt's logical dots per inch times the device pixel ratio give the effective density.
    AX = screen->logicalDotsPerInchX() * screen->devicePixelRatio();
    AY = screen->logicalDotsPerInchY() * screen->devicePixelRatio();
    return true;
  }

  std::vector<TKVXMonitorMetrics> Monitors() override {
    std::vector<TKVXMonitorMetrics> monitors;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return monitors;
    for (QScreen* screen : QGuiApplication::screens()) {
      const double ratio = screen->devicePixelRatio();
      TKVXMonitorMetrics m;
      m.WorkArea = OSUIRectOfQt(screen->availableGeometry());
      m.DpiX = screen->logicalDotsPerInchX() * ratio;
      m.DpiY = screen->logicalDotsPerInchY() * ratio;
      monitors.push_back(m);
    }
    return monitors;
  }
};

// Example: 144 dpi gives a scale of 1.5.
TKVXScalePoint OSUIScaleOfDpi(double AX, double AY) {
  return TKVXScalePoint{float(AX / 96.0), float(AY / 96.0)};
}

}  // namespace

TKVXPtr<IKVXScreenMetrics> NewQtScreenMetrics() { return MakeKVX<TKVXQtScreenMetrics>(); }

TKVXOSUITools::TKVXOSUITools(TKVXPtr<IKVXScreenMetrics> AMetrics)
    : FMetrics(AMetrics ? std::move(AMetrics) : NewQtScreenMetrics()) {}

void TKVXOSUITools::SetOnTop(QWidget* AForm) {
  if (!AForm) return;
  // A fresh manager has no hidden windows, so this only shows the application main form.
  if (AForm->isVisible()) MakeKVX<TKVXMainFormManager>(GetForceFullScreen())->Hide(false);
  if (AForm->testAttribute(Qt::WA_WState_Created)) {
    if (AForm->isMinimized()) AForm->showNormal();
    AForm->raise();
    AForm->activateWindow();
  }
  // One round above every other window: window managers that refuse to raise a window of a
  // program without focus still honour a stay-on-top window.
  const Qt::WindowStates state = AForm->windowState();
  if (!(AForm->windowFlags() & Qt::WindowStaysOnTopHint)) {
    AForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    AForm->show();
    AForm->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  }
  AForm->setWindowState(state);
  AForm->show();
  AForm->raise();
  AForm->activateWindow();
}

TKVXScalePoint TKVXOSUITools::GetDPIScaleForDisplay(int ADisplay) {
  // Only the last display asked is cached. FDisplayNumber is set before the range check, so an
  // out-of-range index keeps returning scale 1.
  if (ADisplay == FDisplayNumber) return FDisplayScale;
  FDisplayScale = TKVXScalePoint{};
  FDisplayNumber = ADisplay;
  const std::vector<TKVXMonitorMetrics> monitors = FMetrics->Monitors();
  if (ADisplay < 0 || size_t(ADisplay) >= monitors.size()) return FDisplayScale;
  // The monitor whose work area starts where the display's does.
  const TKVXRect display = monitors[size_t(ADisplay)].WorkArea;
  for (const TKVXMonitorMetrics& monitor : monitors)
    if (monitor.WorkArea.Left == display.Left && monitor.WorkArea.Top == display.Top) {
      FDisplayScale = OSUIScaleOfDpi(monitor.DpiX, monitor.DpiY);
      break;
    }
  return FDisplayScale;
}

TKVXScalePoint TKVXOSUITools::GetDPIScale() {
  if (!FSystemScaleKnown) {
    double x = 96, y = 96;
    // When no screen exists yet, nothing is cached and the next call asks again; until then the
    // scale is 1.
    if (FMetrics->SystemDpi(x, y)) {
      FSystemScaleKnown = true;
      // A screen that reports less than half the usual density is taken for a wrong report.
      FSystemScale = x >= 48 && y >= 48 ? OSUIScaleOfDpi(x, y) : TKVXScalePoint{};
    }
  }
  return FSystemScale;
}

// Rounds half away from zero: 10 at scale 1.25 gives 12.5, which becomes 13.
int TKVXOSUITools::DPIScaleX(int X) { return int(std::lround(X * GetDPIScale().X)); }
float TKVXOSUITools::DPIScaleX(float X) { return X * GetDPIScale().X; }
int TKVXOSUITools::DPIScaleY(int Y) { return int(std::lround(Y * GetDPIScale().Y)); }
float TKVXOSUITools::DPIScaleY(float Y) { return Y * GetDPIScale().Y; }

TKVXRect TKVXOSUITools::GetTaskbarParameters() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? OSUIRectOfQt(screen->availableGeometry()) : TKVXRect{};
}

bool TKVXOSUITools::GetForceFullScreen() { return GForceFullScreen; }
void TKVXOSUITools::SetForceFullScreen(bool AValue) { GForceFullScreen = AValue; }

bool TKVXOSUITools::MainFormIsMinimized() {
  QWidget* form = GetApplicationMainForm();
  return form && form->isMinimized();
}

uintptr_t TKVXOSUITools::MainFormHWND() {
  QWidget* form = GetApplicationMainForm();
  // A window that was never created yields 0 rather than forcing a native window into being.
  return form && form->testAttribute(Qt::WA_WState_Created) ? uintptr_t(form->winId()) : 0;
}

bool TKVXOSUITools::LogOff(bool AForce) { return LogOffSession(AForce); }

bool TKVXOSUITools::ShowWindowsContentWhileMoving(bool, bool& APreviousValue) {
  APreviousValue = true;
  return true;
}

bool TKVXOSUITools::SetDesktopComposition(bool, bool& APreviousValue) {
  APreviousValue = true;
  return true;
}

}  // namespace kvx
