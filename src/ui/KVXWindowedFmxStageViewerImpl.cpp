#include "ui/KVXWindowedFmxStageViewerImpl.h"

#include <cmath>

#include <QCloseEvent>
#include <QImage>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXWindowedFmxStageViewer::TKVXWindowedFmxStageViewer(float AScaleX, float AScaleY,
                                                       const std::string& ASorrelElementID)
    : FMXSceneContainer(new QWidget(this)),
      FScaleX(AScaleX),
      FScaleY(AScaleY),
      FSorrelElementID(ASorrelElementID) {
  FMXSceneContainer->setObjectName("FMXSceneContainer");
  setObjectName("WindowedFmxStageViewer");
  resize(int(DesignedWidth * FScaleX), int(DesignedHeight * FScaleY));
  FMXSceneContainer->setGeometry(rect());
  setWindowTitle(QString::fromStdString(FSorrelElementID));
}

float TKVXWindowedFmxStageViewer::GetWidth() { return float(FMXSceneContainer->width()); }
float TKVXWindowedFmxStageViewer::GetHeight() { return float(FMXSceneContainer->height()); }

void TKVXWindowedFmxStageViewer::resizeEvent(QResizeEvent* AEvent) {
  TInterfacedForm::resizeEvent(AEvent);
  FMXSceneContainer->setGeometry(rect());
}

void TKVXWindowedFmxStageViewer::Show() {
  show();
  if (auto stage = GetStageController()) stage->Showing();
}

void TKVXWindowedFmxStageViewer::Hide() {
  hide();
  if (auto stage = GetStageController()) stage->Hidden();
}

void TKVXWindowedFmxStageViewer::Close() { close(); }

void TKVXWindowedFmxStageViewer::closeEvent(QCloseEvent* AEvent) {
  TKVXPtr<IKVXInterface> keep(this);  // the handler may drop the last outside reference
  TKVXCloseAction action = TKVXCloseAction::caHide;
  SavePosition();
  if (FOnClose) FOnClose(static_cast<IKVXStageView*>(this), action);
  switch (action) {
    case TKVXCloseAction::caNone:
      AEvent->ignore();
      break;
    case TKVXCloseAction::caMinimize:
      AEvent->ignore();
      showMinimized();
      break;
    case TKVXCloseAction::caHide:
    case TKVXCloseAction::caFree:
      AEvent->accept();
      break;
  }
}

void TKVXWindowedFmxStageViewer::SetCaption(const std::string& ACaption) {
  setWindowTitle(QString::fromStdString(ACaption));
}

void TKVXWindowedFmxStageViewer::SetPosition(float X, float Y) {
  move(int(std::nearbyint(X)), int(std::nearbyint(Y)));
}

void TKVXWindowedFmxStageViewer::AnimatePosition(float X, float Y) {
  auto* animation = new QPropertyAnimation(this, "pos", this);
  animation->setDuration(200);
  animation->setEndValue(QPoint(int(std::nearbyint(X)), int(std::nearbyint(Y))));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TKVXWindowedFmxStageViewer::SetStageController(
    const TKVXPtr<IKVXStageController>& AStageController) {
  KVX_ASSERT(AStageController, "na");
  FStageController = MakeWeakRef(AStageController);
}

void TKVXWindowedFmxStageViewer::SetSubStageController(
    const TKVXPtr<IKVXStageController>& AStageController) {
  KVX_ASSERT(AStageController, "ssmc");
  FSubStageMainController = MakeWeakRef(AStageController);
}

TKVXPtr<IKVXStageController> TKVXWindowedFmxStageViewer::GetStageController() {
  return WeakRefGetAs<IKVXStageController>(FStageController);
}

TKVXPtr<IKVXStageController> TKVXWindowedFmxStageViewer::GetSubStageMainController() {
  return WeakRefGetAs<IKVXStageController>(FSubStageMainController);
}

void TKVXWindowedFmxStageViewer::StayOnTop(bool AEnable) {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, AEnable);
  if (visible) show();  // changing a window flag hides the window
}

void TKVXWindowedFmxStageViewer::FillBitmap(QImage& ABitmap) { ABitmap = grab().toImage(); }

}  // namespace kvx
