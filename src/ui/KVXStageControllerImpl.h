/*
 * Declares the stage controller, which also hands out its scene factory through
 * IKVXGenericSceneFactoryAware and its stack through GetSceneStack. The view and the observer are
 * released by Finalize, while the stack, factory and transitioner stay until destruction.
 */
#pragma once
// The stage controller: creates scenes by name, stacks and pops them, hands the scene to show to
// the transitioner and reports every push, pop and request to leave to one observer.
// Main thread only.

#include <string>

#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "ui/KVXSceneTransition.h"
#include "ui/KVXStage.h"

namespace kvx {

// Can be referenced weakly and finalized; the transitions and notifications it makes are described
// with its methods.
class TKVXStageController : public TKVXFinalizableWeakInterfacedObject,
                            public virtual IKVXGenericSceneFactoryAware,
                            public virtual IKVXStageController {
 public:
  // Every collaborator is required (assertions "sv", "st", "gsfna", "stna"). With
  // AAllowPushSameScene false a push of the top scene's own name is ignored.
  TKVXStageController(TKVXPtr<IKVXStageView> AStageView, TKVXPtr<IKVXSceneStack> ASceneStack,
                      TKVXPtr<IKVXGenericSceneFactory> AGenericSceneFactory,
                      TKVXPtr<IKVXSceneTransitioner> ASceneTransitioner, bool AAllowPushSameScene);
  ~TKVXStageController() override;

  TKVXPtr<IKVXSceneController> PushScene(const std::string& ASceneName,
                                         const TKVXPtr<IKVXInterface>& ASceneModel,
                                         bool AShowTransition) override;
  TKVXPtr<IKVXSceneController> PopScene() override;
  TKVXPtr<IKVXSceneController> PopAllAndPush(const std::string& ASceneName,
                                             const TKVXPtr<IKVXInterface>& ASceneModel,
                                             bool AShowTransition) override;
  TKVXPtr<IKVXSceneController> PopToFirstAndPush(const std::string& ASceneName,
                                                 const TKVXPtr<IKVXInterface>& ASceneModel,
                                                 bool AShowTransition) override;
  TKVXPtr<IKVXSceneController> PopUntil(const std::string& ASceneToName,
                                        bool AShowTransition) override;
  TKVXPtr<IKVXSceneController> PopUntilAndPush(const std::string& ASceneName,
                                               const TKVXPtr<IKVXInterface>& ASceneModel,
                                               const std::string& ASceneToName,
                                               bool AShowTransition) override;
  TKVXPtr<IKVXSceneController> PopToFirst() override;
  void FlushAllScenes() override;
  TKVXPtr<IKVXSceneController> GetLastScene() override;
  std::string GetLastSceneName() override;
  std::string GetBehindSceneName() override;
  TKVXPtr<IKVXStageView> GetStageView() override { return FStageView; }
  void Showing() override;
  void Hidden() override;
  // Holds one observer: a new one replaces the old, and nullptr silences every notification.
  void SetObserver(const TKVXPtr<IKVXObserver>& AObserver) override { FObserver = AObserver; }
  void SendNotification(const TKVXPtr<IKVXInterface>& AObservable) override;
  TKVXPtr<IKVXPageSet> GetPageset() override { return FPageset; }
  // The page set is only stored and handed back here.
  void SetPageset(const TKVXPtr<IKVXPageSet>& Value) override { FPageset = Value; }
  void AskToLeaveTheStage() override;
  int GetStackCount() override;
  void SetStackDebugName(const std::string& AName) override;
  bool IsSceneExists(const std::string& ASceneName) override;

  TKVXPtr<IKVXGenericSceneFactory> GetGenericSceneFactory() override {
    return FGenericSceneFactory;
  }
  // Not part of IKVXStageController; changes made through it skip transitions and notifications.
  TKVXPtr<IKVXSceneStack> GetSceneStack() { return FSceneStack; }
  void Finalize() override;

 private:
  // True when pushing the top scene's name is disallowed and ASceneName equals it.
  bool IsSameSceneRefused(const std::string& ASceneName);
  void PopLastScene();
  void Notify(const char* AKind, const TKVXPtr<IKVXSceneController>& AScene);
  // Pushes and PopUntil use this; PopScene and PopToFirst use seOutcoming instead.
  static TKVXShowEffect IncomingEffect(bool AShowTransition) {
    return AShowTransition ? TKVXShowEffect::seIncoming : TKVXShowEffect::seSilentIncoming;
  }

  TKVXPtr<IKVXStageView> FStageView;
  TKVXPtr<IKVXSceneStack> FSceneStack;
  TKVXPtr<IKVXGenericSceneFactory> FGenericSceneFactory;
  TKVXPtr<IKVXSceneTransitioner> FSceneTransitioner;
  TKVXPtr<IKVXObserver> FObserver;
  TKVXPtr<IKVXPageSet> FPageset;
  // Fixed at construction; read only by IsSameSceneRefused.
  bool FAllowPushSameScene;
};

}  // namespace kvx
