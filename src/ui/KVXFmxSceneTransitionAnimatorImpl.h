#pragma once
// The transition animators: a horizontal slide, and one that places scenes at once.
// Main thread only.

#include "ui/KVXAnimationRunner.h"
#include "ui/KVXSceneTransition.h"
#include "ui/KVXStage.h"

namespace kvx {

class TKVXFmxSceneTransitionAnimator : public TKVXInterfacedObject,
                                       public virtual IKVXSceneTransitionAnimator {
 public:
  // AStageView is required (assertion "sv"); ARunner nullptr runs on the Qt animation clock.
  explicit TKVXFmxSceneTransitionAnimator(TKVXPtr<IKVXFmxStageView> AStageView,
                                          TKVXPtr<IKVXAnimationRunner> ARunner = nullptr);

  void MakeTransitionAnimation(const TKVXPtr<IKVXSceneToshow>& ASceneToShowIn,
                               const TKVXPtr<IKVXSceneToshow>& ASceneToShowOut,
                               TKVXNotifyEvent AEndAnimationProc) override;

  // Seconds: 0.15 up to a width of 300, then W / 2000, at most 0.6 from 1200 on.
  static float GetSlideDuration(float AWidth);

 private:
  void AnimateOut(const TKVXPtr<IKVXSceneToshow>& AOut, TKVXShowEffect AEffect);
  void AnimateIn(const TKVXPtr<IKVXSceneToshow>& AIn, TKVXShowEffect AEffect,
                 TKVXNotifyEvent AEndAnimationProc);

  TKVXPtr<IKVXFmxStageView> FStageView;
  TKVXPtr<IKVXAnimationRunner> FRunner;
};

class TKVXFmxSceneNoneTransitionAnimator : public TKVXInterfacedObject,
                                           public virtual IKVXSceneTransitionAnimator {
 public:
  explicit TKVXFmxSceneNoneTransitionAnimator(TKVXPtr<IKVXFmxStageView> AStageView);

  void MakeTransitionAnimation(const TKVXPtr<IKVXSceneToshow>& ASceneToShowIn,
                               const TKVXPtr<IKVXSceneToshow>& ASceneToShowOut,
                               TKVXNotifyEvent AEndAnimationProc) override;

 private:
  TKVXPtr<IKVXFmxStageView> FStageView;
};

}  // namespace kvx
