/*
 * Implements the scene transition machinery: each pushed scene becomes a queue entry whose
 * container widget borrows the scene view's root widget while the entry is on the stage. The queue
 * keeps entries in push order under a lock and hands out the first one in a given showing state.
 * Entries move from ssWaiting through ssGoingIn or ssGoingOut to ssPrimeTime or ssShowTerminated,
 * and each state change attaches, activates, deactivates or returns the root. The transitioner
 * gives the animator the first waiting entry and the prime-time one, and the animator's end
 * procedure terminates the outgoing entry, promotes the incoming one and starts the next waiting
 * entry.
 */
#include "ui/KVXSceneTransitionImpl.h"

#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXAnimationRunner.h"
#include "ui/KVXApplicationMainForm.h"

namespace kvx {

// Builds a parentless widget with a zero-margin, zero-spacing vertical layout, so the one root
// added by AddRoot covers the whole container.
TKVXSceneContainer::TKVXSceneContainer() : QWidget(nullptr) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// Resizes at once only when a parent already exists; later parent resizes reach eventFilter, which
// acts only while FFillParent is true.
void TKVXSceneContainer::SetFillParent(bool AFill) {
  FFillParent = AFill;
  if (FFillParent && parentWidget()) resize(parentWidget()->size());
}

void TKVXSceneContainer::AddRoot(QWidget* ARoot) {
  ARoot->setParent(this);
  layout()->addWidget(ARoot);
  ARoot->show();
}

// Moves the resize filter along with the container: on ParentAboutToChange parentWidget() is still
// the old parent and loses the filter, and on ParentChange the new parent gets it, so only the
// current parent's resizes are watched.
bool TKVXSceneContainer::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ParentAboutToChange && parentWidget())
    parentWidget()->removeEventFilter(this);
  else if (AEvent->type() == QEvent::ParentChange && parentWidget())
    parentWidget()->installEventFilter(this);
  return QWidget::event(AEvent);
}

bool TKVXSceneContainer::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (FFillParent && AWatched == parentWidget() && AEvent->type() == QEvent::Resize)
    resize(parentWidget()->size());
  // Returns false so the parent still handles its own resize.
  return false;
}

TKVXSceneToShow::TKVXSceneToShow(TKVXPtr<IKVXSceneController> AScene, TKVXShowEffect AShowEffect,
                                 TKVXSceneContainer* AFrame)
    : FScene(std::move(AScene)), FShowEffect(AShowEffect), FSceneContainer(AFrame) {
  KVX_ASSERT(FScene, "na");
}

// The root goes back to the scene view first, so deleting the container later does not delete the
// root with it.
TKVXSceneToShow::~TKVXSceneToShow() {
  DetachRoot();
  if (TKVXSceneContainer* container = FSceneContainer) {
    // The container may own the animation whose finish is running right now: it goes later,
    // and its animations are silenced first so that no end procedure runs for a dropped entry.
    StopWidgetAnimations(container);
    container->hide();
    container->deleteLater();
  }
}

// A view without IKVXFmxSceneView, or one that gives no widget, fails the assertion.
QWidget* TKVXSceneToShow::ViewScene() {
  auto view = Supports<IKVXFmxSceneView>(FScene->GetSceneView());
  QWidget* scene = view ? view->GetFmxScene() : nullptr;
  KVX_ASSERT(scene, "na");
  return scene;
}

// Moves the view's first child widget into this entry's container and keeps it in FRoot so
// DetachRoot can give it back.
void TKVXSceneToShow::AttachRoot() {
  QWidget* scene = ViewScene();
  KVX_ASSERT(!scene->children().isEmpty(), "na1");
  // Layouts are children too in Qt; the root is the first child widget.
  QWidget* root = nullptr;
  for (QObject* child : scene->children())
    if ((root = qobject_cast<QWidget*>(child))) break;
  KVX_ASSERT(root, "na2");
  FRoot = root;
  FSceneContainer->AddRoot(root);
  // Brings the main form forward when it is visible, except for scenes that support
  // IKVXSceneControllerCanPushToBackground.
  QWidget* mainForm = GetApplicationMainForm();
  if (mainForm && mainForm->isVisible() &&
      !Supports<IKVXSceneControllerCanPushToBackground>(FScene)) {
    mainForm->raise();
    mainForm->activateWindow();
  }
}

// Returns the root to the scene widget and to its layout when it has one; does nothing when no
// root is attached or the root is already destroyed, since FRoot is a QPointer and then reads as
// null.
void TKVXSceneToShow::DetachRoot() {
  if (!FRoot) return;
  QWidget* scene = ViewScene();
  QWidget* root = FRoot;
  root->setParent(scene);
  if (scene->layout()) scene->layout()->addWidget(root);
  root->show();
  FRoot = nullptr;
}

// Every state change, ssWaiting included, makes the container follow its parent's size.
void TKVXSceneToShow::SetShowingState(TKVXShowingState AShowingState) {
  FShowingState = AShowingState;
  if (FSceneContainer) FSceneContainer->SetFillParent(true);
  switch (AShowingState) {
    case TKVXShowingState::ssWaiting:
      break;
    case TKVXShowingState::ssGoingIn:
      AttachRoot();
      break;
    case TKVXShowingState::ssPrimeTime:
      if (IsIntfFinalized(FScene)) {
        // A popped scene stays popped: it only finishes its slide.
        UtilsLogWarning(this, "Scene is going prime time but is FINALIZED!: %s",
                        KVXClassNameOf(*FScene));
        break;
      }
      // FActivated records this Activate so that ssGoingOut deactivates only a scene this entry
      // activated.
      FActivated = true;
      FScene->Activate();
      break;
    case TKVXShowingState::ssGoingOut:
      if (IsIntfFinalized(FScene))
        UtilsLogWarning(this, "Scene is going out but is FINALIZED!: %s", KVXClassNameOf(*FScene));
      if (FActivated) {
        FActivated = false;
        FScene->Deactivate();
      }
      break;
    case TKVXShowingState::ssShowTerminated:
      DetachRoot();
      break;
  }
}

// The entry owns the container from creation on; the container is deleted here only when building
// the entry throws.
TKVXPtr<IKVXSceneToshow> TKVXSceneToShowFactory::CreateSceneToShow(
    const TKVXPtr<IKVXSceneController>& AScene, TKVXShowEffect AShowEffect) {
  auto* container = new TKVXSceneContainer();
  try {
    return MakeKVX<TKVXSceneToShow>(AScene, AShowEffect, container);
  } catch (...) {
    delete container;
    throw;
  }
}

TKVXSceneToShowQueue::TKVXSceneToShowQueue(TKVXPtr<IKVXSceneToShowFactory> ASceneToShowFactory)
    : FSceneToShowFactory(std::move(ASceneToShowFactory)) {
  KVX_ASSERT(FSceneToShowFactory, "na");
}

// The entry is created outside the lock; only the append is guarded.
void TKVXSceneToShowQueue::Push(const TKVXPtr<IKVXSceneController>& AScene,
                                TKVXShowEffect AShowEffect) {
  TKVXPtr<IKVXSceneToshow> entry = FSceneToShowFactory->CreateSceneToShow(AScene, AShowEffect);
  std::lock_guard lock(FLock);
  FList.push_back(std::move(entry));
}

int TKVXSceneToShowQueue::Count() {
  std::lock_guard lock(FLock);
  return int(FList.size());
}

// Walks backwards so erasing index i does not shift entries still to be visited. Removed entries
// go into dropped, which is declared before the lock_guard and so destroyed after it, letting
// entry destructors run unlocked.
void TKVXSceneToShowQueue::FlushTerminatedScene() {
  std::vector<TKVXPtr<IKVXSceneToshow>> dropped;  // released after the lock
  std::lock_guard lock(FLock);
  for (int i = int(FList.size()) - 1; i >= 0; --i)
    if (FList[size_t(i)]->GetShowingState() == TKVXShowingState::ssShowTerminated) {
      dropped.push_back(std::move(FList[size_t(i)]));
      FList.erase(FList.begin() + i);
    }
}

// The swap empties the list in one step; the entries are released when dropped is destroyed, after
// the lock.
void TKVXSceneToShowQueue::FlushAllScenes() {
  std::vector<TKVXPtr<IKVXSceneToshow>> dropped;
  std::lock_guard lock(FLock);
  dropped.swap(FList);
}

// Returns the earliest pushed entry in the state, or nullptr when none matches.
TKVXPtr<IKVXSceneToshow> TKVXSceneToShowQueue::GetFirstSceneByShowingState(
    TKVXShowingState AShowingState) {
  std::lock_guard lock(FLock);
  for (auto& entry : FList)
    if (entry->GetShowingState() == AShowingState) return entry;
  return {};
}

TKVXSimpleSceneTransitioner::TKVXSimpleSceneTransitioner(
    TKVXPtr<IKVXSceneTransitionAnimator> ATransitionAnimator,
    TKVXPtr<IKVXSceneToShowQueue> ASceneToShowQueue)
    : FTransitionAnimator(std::move(ATransitionAnimator)),
      FSceneToShowQueue(std::move(ASceneToShowQueue)) {
  KVX_ASSERT(FTransitionAnimator, "ta");
  KVX_ASSERT(FSceneToShowQueue, "sts");
}

// Terminated entries are dropped even when ANewScene is nullptr. Example: with A in prime time and
// B going in, pushing C only queues C as waiting; B's end procedure later starts C against B.
void TKVXSimpleSceneTransitioner::MakeTransition(const TKVXPtr<IKVXSceneController>& ANewScene,
                                                 TKVXShowEffect AShowEffect) {
  FSceneToShowQueue->FlushTerminatedScene();
  if (!ANewScene) return;
  FSceneToShowQueue->Push(ANewScene, AShowEffect);
  // A running transition shows the new entry from EndTransition.
  if (FSceneToShowQueue->GetFirstSceneByShowingState(TKVXShowingState::ssGoingIn)) return;
  StartNextWaiting();
}

// Animates the first waiting entry in against the current prime-time entry, which is nullptr when
// nothing is shown yet; with no waiting entry nothing happens.
void TKVXSimpleSceneTransitioner::StartNextWaiting() {
  TKVXPtr<IKVXSceneToshow> incoming =
      FSceneToShowQueue->GetFirstSceneByShowingState(TKVXShowingState::ssWaiting);
  if (!incoming) return;
  // The animation may outlive this transitioner; it then ends nothing.
  TKVXPtr<IKVXWeakRef> self = GetWeakRef(true);
  FTransitionAnimator->MakeTransitionAnimation(
      incoming, FSceneToShowQueue->GetFirstSceneByShowingState(TKVXShowingState::ssPrimeTime),
      [self] {
        if (auto transitioner = WeakRefGetAs<TKVXSimpleSceneTransitioner>(self))
          transitioner->EndTransition();
      });
}

// The outgoing entry is terminated and flushed before the incoming one goes prime time, so its
// root is returned before the next scene is activated.
void TKVXSimpleSceneTransitioner::EndTransition() {
  TKVXPtr<IKVXSceneToshow> incoming =
      FSceneToShowQueue->GetFirstSceneByShowingState(TKVXShowingState::ssGoingIn);
  TKVXPtr<IKVXSceneToshow> outgoing =
      FSceneToShowQueue->GetFirstSceneByShowingState(TKVXShowingState::ssGoingOut);
  if (outgoing) outgoing->SetShowingState(TKVXShowingState::ssShowTerminated);
  FSceneToShowQueue->FlushTerminatedScene();
  if (incoming) {
    // The container is enabled before the scene is activated.
    if (QWidget* container = incoming->GetSceneContainer()) container->setEnabled(true);
    incoming->SetShowingState(TKVXShowingState::ssPrimeTime);
  }
  // The activated scene may have pushed a scene that is already going in.
  if (!FSceneToShowQueue->GetFirstSceneByShowingState(TKVXShowingState::ssGoingIn))
    StartNextWaiting();
}

// Empties the queue whatever the entries' states; no scene is deactivated here.
void TKVXSimpleSceneTransitioner::CancelAllTransitions() { FSceneToShowQueue->FlushAllScenes(); }

}  // namespace kvx
