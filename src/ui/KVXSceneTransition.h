#pragma once
// Scene transitions: the queue of scenes entering and leaving a stage, the transitioner that
// serialises them and the animator that moves them. Main thread only.

#include <functional>

#include "foundation/object/KVXInterface.h"
#include "ui/KVXScene.h"

class QWidget;

namespace kvx {

enum class TKVXShowEffect { seIncoming, seSilentIncoming, seOutcoming };
enum class TKVXShowingState { ssWaiting, ssPrimeTime, ssGoingOut, ssGoingIn, ssShowTerminated };

using TKVXNotifyEvent = std::function<void()>;

// One scene entering or leaving; its container holds the view's root while it is on the stage.
class IKVXSceneToshow : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F30}");
  virtual TKVXPtr<IKVXSceneController> GetScene() = 0;
  virtual TKVXShowEffect GetShowEffect() = 0;
  virtual QWidget* GetSceneContainer() = 0;
  virtual TKVXShowingState GetShowingState() = 0;
  virtual void SetShowingState(TKVXShowingState AShowingState) = 0;
};

class IKVXSceneToShowFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F31}");
  virtual TKVXPtr<IKVXSceneToshow> CreateSceneToShow(const TKVXPtr<IKVXSceneController>& AScene,
                                                     TKVXShowEffect AShowEffect) = 0;
};

class IKVXSceneToShowQueue : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F32}");
  virtual void Push(const TKVXPtr<IKVXSceneController>& AScene, TKVXShowEffect AShowEffect) = 0;
  virtual int Count() = 0;
  virtual void FlushTerminatedScene() = 0;
  virtual void FlushAllScenes() = 0;
  virtual TKVXPtr<IKVXSceneToshow> GetFirstSceneByShowingState(TKVXShowingState AShowingState) = 0;
};

class IKVXSceneTransitioner : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F33}");
  // ANewScene nullptr only drops the finished entries.
  virtual void MakeTransition(const TKVXPtr<IKVXSceneController>& ANewScene,
                              TKVXShowEffect AShowEffect) = 0;
  virtual void CancelAllTransitions() = 0;
};

class IKVXSceneTransitionAnimator : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F34}");
  // AEndAnimationProc runs once the incoming scene is in place.
  virtual void MakeTransitionAnimation(const TKVXPtr<IKVXSceneToshow>& ASceneToShowIn,
                                       const TKVXPtr<IKVXSceneToshow>& ASceneToShowOut,
                                       TKVXNotifyEvent AEndAnimationProc) = 0;
};

}  // namespace kvx
