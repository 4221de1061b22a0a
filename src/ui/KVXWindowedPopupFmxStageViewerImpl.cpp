/*
 * Builds the notification popup: a frameless, translucent tool window holding a styled panel with
 * a caption row, a close button and the scene container. Show restarts the panel's slide-in from
 * its start each time and notifies the stage controller. Hide hides both the window and the panel.
 * Close hides the popup, then runs the close handler on a later main-loop turn.
 */
#include "ui/KVXWindowedPopupFmxStageViewerImpl.h"

#include <cmath>

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXApplicationMainForm.h"

namespace kvx {

TKVXWindowedPopupFmxStageViewer::TKVXWindowedPopupFmxStageViewer(float AScaleX, float AScaleY) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  const QSize size(int(DesignedWidth * AScaleX), int(DesignedHeight * AScaleY));
  resize(size);
  // The maximum equals the initial size, so the popup never grows past the scaled design size; for
  // example, scale 2 gives at most 740x250.
  setMaximumSize(size);

  Window = new QFrame(this);
  Window->setObjectName("popup_windowstyle");
  Window->setFrameShape(QFrame::StyledPanel);
  Window->setAutoFillBackground(true);
  Window->setGeometry(rect());
  auto* layout = new QVBoxLayout(Window);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* header = new QHBoxLayout();
  FCaption = new QLabel(Window);
  auto* closeButton = new QToolButton(Window);
  closeButton->setObjectName("CloseButton");
  closeButton->setText(QStringLiteral("\u00D7"));
  // Window is the connection's context, so the connection ends when the panel is destroyed.
  QObject::connect(closeButton, &QToolButton::clicked, Window, [this] { Close(); });
  header->addWidget(FCaption, 1);
  header->addWidget(closeButton);
  layout->addLayout(header);
  FMXSceneContainer = new QWidget(Window);
  FMXSceneContainer->setObjectName("FMXSceneContainer");
  layout->addWidget(FMXSceneContainer, 1);
  // Laid out now, hidden: scenes are sized to the container before the popup first shows.
  layout->activate();
  Window->hide();

  ShowAnimation = new QPropertyAnimation(Window, "pos", Window);
  ShowAnimation->setDuration(2000);
  // The panel slides inside the window from x=310 to x=1 over 2 s, moving fast at first and
  // slowing near the end.
  ShowAnimation->setStartValue(QPoint(310, 0));
  ShowAnimation->setEndValue(QPoint(1, 0));
  ShowAnimation->setEasingCurve(QEasingCurve::OutExpo);
}

QWidget* TKVXWindowedPopupFmxStageViewer::GetWindowPanel() const { return Window; }

float TKVXWindowedPopupFmxStageViewer::GetWidth() { return float(FMXSceneContainer->width()); }
float TKVXWindowedPopupFmxStageViewer::GetHeight() { return float(FMXSceneContainer->height()); }

TKVXPtr<IKVXStageController> TKVXWindowedPopupFmxStageViewer::GetStageController() {
  return WeakRefGetAs<IKVXStageController>(FStageController);
}

void TKVXWindowedPopupFmxStageViewer::Show() {
  show();
  QWidget* mainForm = GetApplicationMainForm();
  // A timeout of 0 keeps the taskbar alert on until the main window is activated.
  if (mainForm && mainForm->isMinimized()) QApplication::alert(mainForm, 0);
  Window->show();
  // Stopping first makes a slide that is still running restart from its start value.
  ShowAnimation->stop();
  ShowAnimation->start();
  if (auto stage = GetStageController()) stage->Showing();
}

void TKVXWindowedPopupFmxStageViewer::Hide() {
  hide();
  Window->hide();
  if (auto stage = GetStageController()) stage->Hidden();
}

void TKVXWindowedPopupFmxStageViewer::Close() {
  Hide();
  // The reference keeps the viewer alive until the queued handler has run, even if the caller
  // drops its own reference.
  TKVXPtr<IKVXInterface> keep(static_cast<IKVXStageView*>(this));
  QueueInMainThread([this, keep] {
    if (FOnClose) {
      // The handler's chosen action is discarded, since the popup is already hidden.
      TKVXCloseAction ignored = TKVXCloseAction::caFree;
      FOnClose(static_cast<IKVXStageView*>(this), ignored);
    }
  });
}

void TKVXWindowedPopupFmxStageViewer::SetCaption(const std::string& ACaption) {
  setWindowTitle(QString::fromStdString(ACaption));
  // The title is read back so the label shows exactly what the window holds.
  FCaption->setText(windowTitle());
}

void TKVXWindowedPopupFmxStageViewer::SetPosition(float X, float Y) {
  move(int(std::nearbyint(X)), int(std::nearbyint(Y)));
}

void TKVXWindowedPopupFmxStageViewer::AnimatePosition(float X, float Y) {
  auto* animation = new QPropertyAnimation(this, "pos", this);
  animation->setDuration(200);
  animation->setEndValue(QPoint(int(std::nearbyint(X)), int(std::nearbyint(Y))));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TKVXWindowedPopupFmxStageViewer::SetStageController(
    const TKVXPtr<IKVXStageController>& AStageController) {
  KVX_ASSERT(AStageController, "na");
  FStageController = MakeWeakRef(AStageController);
}

void TKVXWindowedPopupFmxStageViewer::StayOnTop(bool AEnable) {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, AEnable);
  // Changing the flag hides a visible window, so it is shown again.
  if (visible) show();
}

}  // namespace kvx
