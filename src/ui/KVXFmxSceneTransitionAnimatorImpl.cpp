/*
 * Moves scene containers into the stage root, either sliding them horizontally through an
 * animation runner or placing them at once. The slide animator reads the incoming scene's show
 * effect: it moves the outgoing container off by half a width and brings the incoming one in from
 * a full width. Each scene's showing state is set before its motion starts. The end procedure runs
 * when the incoming slide finishes, or at once for silent and no-animation transitions.
 */
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {
namespace {

// The incoming scene is required, and its view must support IKVXFmxSceneView.
void CheckIncoming(const TKVXPtr<IKVXSceneToshow>& AIn) {
  KVX_ASSERT(AIn, "na");
  KVX_ASSERT(Supports<IKVXFmxSceneView>(AIn->GetScene()->GetSceneView()), "sup");
}

void PlaceIn(QWidget* AContainer, QWidget* ARoot, int AX, int AWidth, int AHeight) {
  // Reparents the container into the stage root, then sizes, shows and raises it, so it lies above
  // the outgoing container.
  AContainer->setParent(ARoot);
  AContainer->setGeometry(AX, 0, AWidth, AHeight);
  AContainer->show();
  AContainer->raise();
}

}  // namespace

TKVXFmxSceneTransitionAnimator::TKVXFmxSceneTransitionAnimator(TKVXPtr<IKVXFmxStageView> AStageView,
                                                               TKVXPtr<IKVXAnimationRunner> ARunner)
    : FStageView(std::move(AStageView)),
      FRunner(ARunner ? std::move(ARunner) : NewQtAnimationRunner()) {
  KVX_ASSERT(FStageView, "sv");
}

float TKVXFmxSceneTransitionAnimator::GetSlideDuration(float AWidth) {
  // Clamps width / 2000 seconds into the range 0.15 to 0.6. For example, 800 px gives 0.4 s, 200
  // px gives 0.15 s and 2000 px gives 0.6 s.
  return std::max(std::min(AWidth * 0.0005f, 0.6f), 0.15f);
}

void TKVXFmxSceneTransitionAnimator::MakeTransitionAnimation(
    const TKVXPtr<IKVXSceneToshow>& ASceneToShowIn, const TKVXPtr<IKVXSceneToshow>& ASceneToShowOut,
    TKVXNotifyEvent AEndAnimationProc) {
  CheckIncoming(ASceneToShowIn);
  const TKVXShowEffect effect = ASceneToShowIn->GetShowEffect();
  // The outgoing scene goes first, so the incoming container, raised later by PlaceIn, covers it.
  AnimateOut(ASceneToShowOut, effect);
  AnimateIn(ASceneToShowIn, effect, std::move(AEndAnimationProc));
}

void TKVXFmxSceneTransitionAnimator::AnimateOut(const TKVXPtr<IKVXSceneToshow>& AOut,
                                                TKVXShowEffect AEffect) {
  if (!AOut) return;
  QWidget* container = AOut->GetSceneContainer();
  const int width = int(FStageView->GetWidth());
  if (AEffect == TKVXShowEffect::seSilentIncoming) {
    // Moved one full width to the left with no animation.
    container->move(-width, 0);
    // Covered at once, but covered all the same: the scene is told it leaves.
    AOut->SetShowingState(TKVXShowingState::ssGoingOut);
    AOut->SetShowingState(TKVXShowingState::ssShowTerminated);
    return;
  }
  // Disabled so the leaving scene takes no input during the slide; its slide reports no end.
  container->setEnabled(false);
  // With seIncoming the old scene goes half a width left while the new one enters from the right;
  // otherwise it goes right. For example, width 800 gives -400 or 400.
  const int stop = AEffect == TKVXShowEffect::seIncoming ? -width / 2 : width / 2;
  // Seconds to whole milliseconds; a width of 800 gives 400.
  const int ms = int(std::lround(GetSlideDuration(float(width)) * 1000.0f));
  AOut->SetShowingState(TKVXShowingState::ssGoingOut);
  FRunner->AnimateX(container, 0, stop, ms, nullptr);
}

void TKVXFmxSceneTransitionAnimator::AnimateIn(const TKVXPtr<IKVXSceneToshow>& AIn,
                                               TKVXShowEffect AEffect,
                                               TKVXNotifyEvent AEndAnimationProc) {
  QWidget* container = AIn->GetSceneContainer();
  QWidget* root = FStageView->GetFmxRoot();
  const int width = int(FStageView->GetWidth());
  const int height = int(FStageView->GetHeight());
  if (AEffect == TKVXShowEffect::seSilentIncoming) {
    PlaceIn(container, root, 0, width, height);
    AIn->SetShowingState(TKVXShowingState::ssGoingIn);
    if (AEndAnimationProc) AEndAnimationProc();
    return;
  }
  // The slide starts one width to the right for seIncoming and one width to the left otherwise,
  // and always ends at 0.
  const int start = AEffect == TKVXShowEffect::seIncoming ? width : -width;
  PlaceIn(container, root, start, width, height);
  AIn->SetShowingState(TKVXShowingState::ssGoingIn);
  const int ms = int(std::lround(GetSlideDuration(float(width)) * 1000.0f));
  // The end procedure runs only when this slide finishes, so it never runs if the container is
  // destroyed first.
  FRunner->AnimateX(container, start, 0, ms, std::move(AEndAnimationProc));
}

TKVXFmxSceneNoneTransitionAnimator::TKVXFmxSceneNoneTransitionAnimator(
    TKVXPtr<IKVXFmxStageView> AStageView)
    : FStageView(std::move(AStageView)) {
  KVX_ASSERT(FStageView, "sv");
}

void TKVXFmxSceneNoneTransitionAnimator::MakeTransitionAnimation(
    const TKVXPtr<IKVXSceneToshow>& ASceneToShowIn, const TKVXPtr<IKVXSceneToshow>& ASceneToShowOut,
    TKVXNotifyEvent AEndAnimationProc) {
  CheckIncoming(ASceneToShowIn);
  if (ASceneToShowOut) {
    // The outgoing container is disabled but not moved; the incoming container is placed over it.
    ASceneToShowOut->GetSceneContainer()->setEnabled(false);
    ASceneToShowOut->SetShowingState(TKVXShowingState::ssGoingOut);
  }
  ASceneToShowIn->SetShowingState(TKVXShowingState::ssGoingIn);
  QWidget* container = ASceneToShowIn->GetSceneContainer();
  PlaceIn(container, FStageView->GetFmxRoot(), 0, int(FStageView->GetWidth()),
          int(FStageView->GetHeight()));
  // Re-enabled because both animators disable a container when its scene leaves.
  container->setEnabled(true);
  if (AEndAnimationProc) AEndAnimationProc();
}

}  // namespace kvx
