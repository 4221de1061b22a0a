/*
 * Implements the stage window: a top-level form whose child container is kept at the window's size
 * and serves as the stage root. Keyboard events are swallowed when the focused control claims
 * exclusive access. A per-window application event filter reroutes drag and drop to the nearest
 * black-hole ancestor. Stage controllers are held through weak references, and Show and Hide
 * notify the controller after changing visibility. An optional bus subscription keeps the caption
 * in step with sharing-name changes until Finalize.
 */
#include "ui/KVXWindowedFmxStageViewerImpl.h"

#include <cmath>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QImage>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

QWidget* BlackHoleHolding(QWidget* AWidget) {
  // Walks up from AWidget itself and stops after the top-level window, so a black hole in another
  // window is never found.
  for (QWidget* w = AWidget; w; w = w->isWindow() ? nullptr : w->parentWidget())
    if (dynamic_cast<IKVXDragDropBlackHole*>(w)) return w;
  return nullptr;
}

// Qt gives a drag to the innermost control that accepts drops; a black hole above it takes it
// instead, in its own coordinates.
class TKVXDropRedirect : public QObject {
 public:
  // Parented to the window, so it is deleted with it; the application-wide filter sees events for
  // every widget before they reach it.
  explicit TKVXDropRedirect(QWidget* AWindow) : QObject(AWindow), FWindow(AWindow) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    const QEvent::Type type = AEvent->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop &&
        type != QEvent::DragLeave)
      return false;
    auto* widget = qobject_cast<QWidget*>(AWatched);
    // Events for widgets in other windows pass through untouched, since each stage window installs
    // its own filter.
    if (!widget || widget->window() != FWindow) return false;
    QWidget* hole = BlackHoleHolding(widget);
    // When the target is the black hole itself, or no black hole holds it, Qt's normal delivery is
    // left as is.
    if (!hole || hole == widget) return false;
    if (type == QEvent::DragLeave) {
      // A leave carries no position or data, so a fresh one is sent in place of the original.
      QDragLeaveEvent leave;
      Deliver(hole, leave);
      return true;
    }
    auto* drop = static_cast<QDropEvent*>(AEvent);
    // Positions are mapped into the hole's coordinates: for example, (5,5) in a child placed at
    // (20,30) inside the hole becomes (25,35).
    const QPoint pos = widget->mapTo(hole, drop->position().toPoint());
    if (type == QEvent::DragEnter) {
      QDragEnterEvent copy(pos, drop->possibleActions(), drop->mimeData(), drop->buttons(),
                           drop->modifiers());
      Forward(hole, copy, *drop);
    } else if (type == QEvent::DragMove) {
      QDragMoveEvent copy(pos, drop->possibleActions(), drop->mimeData(), drop->buttons(),
                          drop->modifiers());
      Forward(hole, copy, *drop);
    } else {
      QDropEvent copy(QPointF(pos), drop->possibleActions(), drop->mimeData(), drop->buttons(),
                      drop->modifiers());
      Forward(hole, copy, *drop);
    }
    // Returning true stops Qt from delivering the original to the inner control.
    return true;
  }

 private:
  static void Forward(QWidget* AHole, QDropEvent& ACopy, QDropEvent& AOriginal) {
    // The copy starts with the proposed action and ignored, so the outcome is only what the hole's
    // handlers decide. That action and acceptance are then copied back so Qt's drag machinery sees
    // the hole's answer.
    ACopy.setDropAction(AOriginal.proposedAction());
    ACopy.ignore();
    Deliver(AHole, ACopy);
    AOriginal.setDropAction(ACopy.dropAction());
    AOriginal.setAccepted(ACopy.isAccepted());
  }

  // Straight to the black hole's handlers: Qt's own delivery of a drop would look for the
  // control under it again.
  static void Deliver(QWidget* AHole, QEvent& AEvent) {
    // The cast reaches QWidget's protected event() through the public QObject base.
    static_cast<QObject*>(AHole)->event(&AEvent);
  }

  QWidget* FWindow;
};

}  // namespace

TKVXWindowedFmxStageViewer::TKVXWindowedFmxStageViewer(float AScaleX, float AScaleY,
                                                       const std::string& ASorrelElementID,
                                                       TKVXPtr<IKVXBus> ABus)
    : FMXSceneContainer(new QWidget(this)),
      FBus(std::move(ABus)),
      FScaleX(AScaleX),
      FScaleY(AScaleY),
      FSorrelElementID(ASorrelElementID) {
  FMXSceneContainer->setObjectName("FMXSceneContainer");
  setObjectName("WindowedFmxStageViewer");
  // The designed size is scaled and truncated: for example, scale 1.5 by 1.25 gives 960x600.
  resize(int(DesignedWidth * FScaleX), int(DesignedHeight * FScaleY));
  FMXSceneContainer->setGeometry(rect());
  setWindowTitle(QString::fromStdString(FSorrelElementID));
  // The redirect filter is owned by this window and removed with it.
  new TKVXDropRedirect(this);
  if (FBus) FBus->Subscribe(TKVXPtr<IKVXBusReceiver>(this), KSharingNameChangedChannel, true);
}

void TKVXWindowedFmxStageViewer::Finalize() {
  // std::exchange clears FBus first, so a second Finalize does nothing.
  if (TKVXPtr<IKVXBus> bus = std::exchange(FBus, nullptr))
    bus->UnSubscribe(TKVXPtr<IKVXBusReceiver>(this));
}

void TKVXWindowedFmxStageViewer::BusMessageReceived(const TKVXPtr<IKVXInterface>& APayLoad,
                                                    const std::string& ASourceChannel) {
  if (ASourceChannel != KSharingNameChangedChannel) return;
  auto infos = Supports<IKVXApplicationSharingNameInfos>(APayLoad);
  // Only payloads naming this window's element rename it; payloads without sharing-name infos are
  // ignored.
  if (infos && infos->GetSorrelElementID() == FSorrelElementID) SetCaption(infos->GetName());
}

QWidget* TKVXWindowedFmxStageViewer::SizedSceneContainer() {
  // Compared first, so an unchanged size sets no geometry.
  if (FMXSceneContainer->geometry() != rect()) FMXSceneContainer->setGeometry(rect());
  return FMXSceneContainer;
}

float TKVXWindowedFmxStageViewer::GetWidth() { return float(SizedSceneContainer()->width()); }
float TKVXWindowedFmxStageViewer::GetHeight() { return float(SizedSceneContainer()->height()); }

void TKVXWindowedFmxStageViewer::resizeEvent(QResizeEvent* AEvent) {
  TInterfacedForm::resizeEvent(AEvent);
  // Keeps the container filling the client area while the window is shown.
  FMXSceneContainer->setGeometry(rect());
}

bool TKVXWindowedFmxStageViewer::FocusHasExclusiveKeyboardAccess() {
  // The nearest marked control between the focus and this window decides, even when it answers
  // false; marked controls further out are not asked.
  for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
    if (auto* control = dynamic_cast<IKVXExclusiveKeyboardAccess*>(w))
      return control->HasExclusiveKeyboardAccess();
  return false;
}

bool TKVXWindowedFmxStageViewer::event(QEvent* AEvent) {
  switch (AEvent->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // An accepted override keeps the key from the shortcuts; a key the control left reaches
      // the window only to stop here.
      if (FocusHasExclusiveKeyboardAccess()) {
        AEvent->accept();
        return true;
      }
      break;
    default:
      break;
  }
  // Everything else, including keys no control claims, gets the form's normal handling.
  return TInterfacedForm::event(AEvent);
}

QWidget* TKVXWindowedFmxStageViewer::ObjectAtPoint(const QPoint& APos) {
  // childAt gives the deepest child at APos; a black hole above it wins, matching the drop
  // redirect.
  QWidget* found = childAt(APos);
  if (!found) return nullptr;
  QWidget* hole = BlackHoleHolding(found);
  return hole ? hole : found;
}

void TKVXWindowedFmxStageViewer::Show() {
  show();
  // The controller is notified after showing; if it is gone, only the window changes.
  if (auto stage = GetStageController()) stage->Showing();
}

void TKVXWindowedFmxStageViewer::Hide() {
  hide();
  if (auto stage = GetStageController()) stage->Hidden();
}

void TKVXWindowedFmxStageViewer::Close() { close(); }

void TKVXWindowedFmxStageViewer::closeEvent(QCloseEvent* AEvent) {
  TKVXPtr<IKVXInterface> keep(this);  // the handler may drop the last outside reference
  // caHide is the default, so without a handler the window closes; caHide and caFree both just
  // accept the event here.
  TKVXCloseAction action = TKVXCloseAction::caHide;
  // The position is saved on every close attempt, even one the handler then cancels.
  SavePosition();
  if (FOnClose) FOnClose(static_cast<IKVXStageView*>(this), action);
  switch (action) {
    case TKVXCloseAction::caNone:
      AEvent->ignore();
      break;
    case TKVXCloseAction::caMinimize:
      AEvent->ignore();
      // The close is refused and the window minimizes instead.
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
  // For example, 10.5 becomes 10 and 11.5 becomes 12.
  move(int(std::nearbyint(X)), int(std::nearbyint(Y)));
}

void TKVXWindowedFmxStageViewer::AnimatePosition(float X, float Y) {
  // Owned by the window and deleted when finished; with no start value set, the animation starts
  // from the current position.
  auto* animation = new QPropertyAnimation(this, "pos", this);
  animation->setDuration(200);
  animation->setEndValue(QPoint(int(std::nearbyint(X)), int(std::nearbyint(Y))));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TKVXWindowedFmxStageViewer::SetStageController(
    const TKVXPtr<IKVXStageController>& AStageController) {
  KVX_ASSERT(AStageController, "na");
  // Only a weak reference is kept, so the view does not hold its controller.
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
  // Visibility is read before the flag change, because the change hides the window.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, AEnable);
  if (visible) show();  // changing a window flag hides the window
}

// Replaces ABitmap with a render of the window's contents.
void TKVXWindowedFmxStageViewer::FillBitmap(QImage& ABitmap) { ABitmap = grab().toImage(); }

}  // namespace kvx
