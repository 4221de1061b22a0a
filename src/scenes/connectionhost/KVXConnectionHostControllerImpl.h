#pragma once
// The connection host's controller: builds the host's sub-stage, follows its pushes and pops
// for the view, and leaves its own stage when the sub-stage empties. Main thread only.

#include <string>

#include "foundation/di/KVXApplicationContext.h"
#include "foundation/object/KVXFinalizableInterfacedObject.h"
#include "foundation/object/KVXObserverIntf.h"
#include "foundation/object/KVXWeakRef.h"
#include "scenes/connectionhost/KVXConnectionHostScene.h"

namespace kvx {

class TKVXConnectionHostController : public TKVXFinalizableWeakInterfacedObject,
                                     public virtual IKVXObserver,
                                     public virtual IKVXConnectionHostController {
 public:
  // The stage ("sc"), view ("mc1v"), host infos ("fch") and context ("ac") are required.
  TKVXConnectionHostController(const TKVXPtr<IKVXStageController>& AStageController,
                               TKVXPtr<IKVXApplicationContext> AApplicationContext,
                               TKVXPtr<IKVXInterface> ASceneModel2push, std::string ASceneName2push,
                               TKVXPtr<IKVXConnectionHostSceneInfos> AConnectionHostSceneInfos,
                               TKVXPtr<IKVXConnectionHostView> AConnectionHostView);

  // Once: builds the sub-stage, pushes the first scene and publishes the sub-stage.
  void Initialize() override;
  void Activate() override;
  void Deactivate() override {}
  void StageShow() override {}
  void StageHide() override {}
  TKVXPtr<IKVXSceneView> GetSceneView() override { return FConnectionHostView; }
  std::string GetSceneName() override { return KConnectionHostSceneName; }

  void OpenSettings() override;
  void Back() override;
  void Logout() override { Leave(); }
  bool shouldLogoBeVisible() override { return FConnectionHostSceneInfos->GetLogoVisible(); }
  bool shouldSettingsBeVisible() override {
    return FConnectionHostSceneInfos->GetSettingsVisible();
  }
  bool shouldBackBeVisible() override;
  bool shouldBackBeAlwaysAccessible() override;

  // The sub-stage's notifications.
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;
  void Finalize() override;

  TKVXPtr<IKVXStageController> GetSubStageController() { return FSubStageController; }

 private:
  // Pops the host from its stage on a later turn of the main loop, so that the click or the
  // notification that asked for it ends first; asked twice, it pops once.
  void Leave();
  void LeaveNow();
  void PublishSubStage();
  void UnpublishSubStage();
  void UpdateView();

  TKVXPtr<IKVXWeakRef> FStageController;
  TKVXPtr<IKVXConnectionHostView> FConnectionHostView;
  TKVXPtr<IKVXConnectionHostSceneInfos> FConnectionHostSceneInfos;
  TKVXPtr<IKVXStageController> FSubStageController;
  std::string FSceneName2push;
  TKVXPtr<IKVXInterface> FSceneModel2push;
  TKVXPtr<IKVXApplicationContext> FApplicationContext;
  // The sub-stage this host's own replaced in the context, given back when this host goes.
  TKVXPtr<IKVXWeakRef> FReplacedSubStage;
  bool FLeaving = false;
};

}  // namespace kvx
