#pragma once
// The animation runners. Main thread only.

#include <vector>

#include <QPointer>
#include <QVariantAnimation>

#include "ui/KVXAnimationRunner.h"

namespace kvx {

class TKVXQtAnimationRunner : public TKVXInterfacedObject, public virtual IKVXAnimationRunner {
 public:
  void AnimateX(QWidget* AWidget, int AStartX, int AStopX, int ADurationMs,
                TKVXNotifyEvent AOnFinished) override;
  void Run(QAbstractAnimation* AAnimation) override;

 protected:
  static QVariantAnimation* CreateSlide(QWidget* AWidget, int AStartX, int AStopX, int ADurationMs,
                                        TKVXNotifyEvent AOnFinished);
};

// The same Qt animations, held paused: they move only when Advance steps their clock.
class TKVXSteppedAnimationRunner : public TKVXQtAnimationRunner {
 public:
  void AnimateX(QWidget* AWidget, int AStartX, int AStopX, int ADurationMs,
                TKVXNotifyEvent AOnFinished) override;
  void Run(QAbstractAnimation* AAnimation) override;
  // Moves every animation started before the call by AMilliseconds; those that reach their end
  // finish, in the order they were started.
  void Advance(int AMilliseconds);
  // Animations started and neither finished, stopped nor destroyed.
  int ActiveCount();

 private:
  std::vector<QPointer<QAbstractAnimation>> FAnimations;
};

}  // namespace kvx
