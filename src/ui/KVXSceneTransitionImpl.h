#pragma once
// The transition queue, its entries and the simple transitioner. Main thread only.

#include <mutex>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "foundation/object/KVXWeakRefImpl.h"
#include "ui/KVXSceneTransition.h"

namespace kvx {

// The widget a scene's root sits in while the scene is on a stage; once told to, it keeps the
// size of its parent.
class TKVXSceneContainer : public QWidget {
 public:
  TKVXSceneContainer();
  void SetFillParent(bool AFill);
  // The root given to the container fills it.
  void AddRoot(QWidget* ARoot);

 protected:
  bool event(QEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  bool FFillParent = false;
};

class TKVXSceneToShow : public TKVXInterfacedObject, public virtual IKVXSceneToshow {
 public:
  // AScene is required (assertion "na"); the entry owns AFrame.
  TKVXSceneToShow(TKVXPtr<IKVXSceneController> AScene, TKVXShowEffect AShowEffect,
                  TKVXSceneContainer* AFrame);
  ~TKVXSceneToShow() override;

  TKVXPtr<IKVXSceneController> GetScene() override { return FScene; }
  TKVXShowEffect GetShowEffect() override { return FShowEffect; }
  QWidget* GetSceneContainer() override { return FSceneContainer; }
  TKVXShowingState GetShowingState() override { return FShowingState; }
  void SetShowingState(TKVXShowingState AShowingState) override;

 private:
  QWidget* ViewScene();
  void AttachRoot();
  void DetachRoot();

  TKVXPtr<IKVXSceneController> FScene;
  TKVXShowEffect FShowEffect;
  TKVXShowingState FShowingState = TKVXShowingState::ssWaiting;
  QPointer<TKVXSceneContainer> FSceneContainer;
  QPointer<QWidget> FRoot;
  // Deactivate answers an Activate of this entry, so a scene that was never activated here is
  // not deactivated here either.
  bool FActivated = false;
};

class TKVXSceneToShowFactory : public TKVXInterfacedObject, public virtual IKVXSceneToShowFactory {
 public:
  TKVXPtr<IKVXSceneToshow> CreateSceneToShow(const TKVXPtr<IKVXSceneController>& AScene,
                                             TKVXShowEffect AShowEffect) override;
};

class TKVXSceneToShowQueue : public TKVXInterfacedObject, public virtual IKVXSceneToShowQueue {
 public:
  // The factory is required (assertion "na").
  explicit TKVXSceneToShowQueue(TKVXPtr<IKVXSceneToShowFactory> ASceneToShowFactory);

  void Push(const TKVXPtr<IKVXSceneController>& AScene, TKVXShowEffect AShowEffect) override;
  int Count() override;
  void FlushTerminatedScene() override;
  void FlushAllScenes() override;
  TKVXPtr<IKVXSceneToshow> GetFirstSceneByShowingState(TKVXShowingState AShowingState) override;

 private:
  std::recursive_mutex FLock;
  std::vector<TKVXPtr<IKVXSceneToshow>> FList;
  TKVXPtr<IKVXSceneToShowFactory> FSceneToShowFactory;
};

class TKVXSimpleSceneTransitioner : public TKVXWeakInterfacedObject,
                                    public virtual IKVXSceneTransitioner {
 public:
  // Both are required (assertions "ta", "sts").
  TKVXSimpleSceneTransitioner(TKVXPtr<IKVXSceneTransitionAnimator> ATransitionAnimator,
                              TKVXPtr<IKVXSceneToShowQueue> ASceneToShowQueue);

  void MakeTransition(const TKVXPtr<IKVXSceneController>& ANewScene,
                      TKVXShowEffect AShowEffect) override;
  void CancelAllTransitions() override;

 private:
  void StartNextWaiting();
  void EndTransition();

  TKVXPtr<IKVXSceneTransitionAnimator> FTransitionAnimator;
  TKVXPtr<IKVXSceneToShowQueue> FSceneToShowQueue;
};

}  // namespace kvx
