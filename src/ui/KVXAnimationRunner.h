#pragma once
// Runs the slide animations of scene containers. The program uses the Qt animation clock; tests
// use a runner whose clock they step. Main thread only.

#include "foundation/object/KVXInterface.h"
#include "ui/KVXSceneTransition.h"

class QAbstractAnimation;
class QWidget;

namespace kvx {

class IKVXAnimationRunner : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F40}");
  // Moves AWidget's x from AStartX to AStopX over ADurationMs, easing out (sine). AOnFinished,
  // when set, runs once the end is reached. The animation belongs to AWidget: destroyed or
  // stopped with it, it never finishes.
  virtual void AnimateX(QWidget* AWidget, int AStartX, int AStopX, int ADurationMs,
                        TKVXNotifyEvent AOnFinished) = 0;
  // Starts AAnimation, which its Qt parent owns and which stays when it stops, so that it can be
  // configured and run again.
  virtual void Run(QAbstractAnimation* AAnimation) = 0;
};

// Runs on Qt's animation timer.
TKVXPtr<IKVXAnimationRunner> NewQtAnimationRunner();

// Stops every animation AWidget owns without telling their finish procedures.
void StopWidgetAnimations(QWidget* AWidget);

}  // namespace kvx
