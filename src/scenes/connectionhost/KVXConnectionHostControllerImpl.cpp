/*
 * Runs the connection host. Initialize builds a sub-stage inside the host's view, pushes the first
 * scene and publishes the sub-stage in the application context under the server-selection name,
 * remembering the sub-stage it displaced. The sub-stage then notifies Update on each push or pop,
 * and Update drives the view's back button. A request to leave pops the host from its outer stage
 * on a later main-loop turn. Finalize undoes the publishing, puts back the displaced sub-stage
 * while it still lives, and tears down the sub-stage.
 */
#include "scenes/connectionhost/KVXConnectionHostControllerImpl.h"

#include "foundation/containers/KVXProperties.h"
#include "foundation/mainthread/KVXMainLoop.h"
#include "foundation/object/KVXBoxedValues.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXSubStage.h"
#include "ui/KVXWebController.h"

namespace kvx {

TKVXConnectionHostController::TKVXConnectionHostController(
    const TKVXPtr<IKVXStageController>& AStageController,
    TKVXPtr<IKVXApplicationContext> AApplicationContext, TKVXPtr<IKVXInterface> ASceneModel2push,
    std::string ASceneName2push, TKVXPtr<IKVXConnectionHostSceneInfos> AConnectionHostSceneInfos,
    TKVXPtr<IKVXConnectionHostView> AConnectionHostView)
    : FConnectionHostView(std::move(AConnectionHostView)),
      FConnectionHostSceneInfos(std::move(AConnectionHostSceneInfos)),
      FSceneName2push(std::move(ASceneName2push)),
      FSceneModel2push(std::move(ASceneModel2push)),
      FApplicationContext(std::move(AApplicationContext)) {
  KVX_ASSERT(AStageController, "sc");
  KVX_ASSERT(FConnectionHostView, "mc1v");
  KVX_ASSERT(FConnectionHostSceneInfos, "fch");
  KVX_ASSERT(FApplicationContext, "ac");
  // The outer stage is held only through a weak reference, so every use first checks that it still
  // exists.
  FStageController = MakeWeakRef(AStageController);
}

void TKVXConnectionHostController::Initialize() {
  // A second call finds the sub-stage already built and does nothing; if the outer stage is gone,
  // nothing is built either.
  if (FSubStageController) return;
  auto stage = WeakRefGetAs<IKVXStageController>(FStageController);
  if (!stage) return;
  auto factoryAware = Supports<IKVXGenericSceneFactoryAware>(stage);
  KVX_ASSERT(factoryAware, "gsfa");

  FSubStageController = NewSubStageController(FConnectionHostView->GetFMXSubStageView(),
                                              factoryAware->GetGenericSceneFactory());
  FSubStageController->SetStackDebugName(KConnectionHostSceneName);
  // The host infos and the observer link are set before the first push, so that push's
  // notification already reaches Update.
  FConnectionHostSceneInfos->SetStageController(FSubStageController);
  FSubStageController->SetObserver(TKVXPtr<IKVXObserver>(this));

  if (!FSceneName2push.empty())
    FSubStageController->PushScene(FSceneName2push, FSceneModel2push, true);
  // The first scene holds its model now; a model that refers back to this host (the meeting
  // setup's) would otherwise keep both alive.
  FSceneModel2push = nullptr;
  // Without a first scene no notification comes: the view gets its rules now.
  if (FSubStageController->GetStackCount() == 0) UpdateView();
  PublishSubStage();
}

void TKVXConnectionHostController::PublishSubStage() {
  // A later host (the meeting setup over the start host) stands in for the earlier one until
  // it goes.
  if (auto previous = Supports<IKVXStageController>(
          FApplicationContext->GetContextObjectIntf(KServerSelectionStageControllerName))) {
    // Only a weak link to the displaced sub-stage is kept, so this host never keeps it alive.
    FReplacedSubStage = MakeWeakRef(previous);
    FApplicationContext->RemoveContextObject(KServerSelectionStageControllerName);
  }
  FApplicationContext->AddContextObject(KServerSelectionStageControllerName, FSubStageController);
}

void TKVXConnectionHostController::UnpublishSubStage() {
  auto published = Supports<IKVXStageController>(
      FApplicationContext->GetContextObjectIntf(KServerSelectionStageControllerName));
  if (published.get() != FSubStageController.get()) return;  // another host's by now
  FApplicationContext->RemoveContextObject(KServerSelectionStageControllerName);
  auto previous = WeakRefGetAs<IKVXStageController>(FReplacedSubStage);
  // The displaced sub-stage is restored only if it still exists and has not been finalized.
  if (previous && !IsIntfFinalized(previous))
    FApplicationContext->AddContextObject(KServerSelectionStageControllerName, previous);
}

void TKVXConnectionHostController::Activate() {
  if (!FSubStageController) return;
  // A hosted scene is active exactly when its host is.
  TKVXPtr<IKVXSceneController> top = FSubStageController->GetLastScene();
  if (!top) return;
  top->Activate();
  // Shows the top scene's web view again, after OpenSettings hid it.
  if (auto web = Supports<IKVXWebController>(top)) web->ShowWebView(true);
}

bool TKVXConnectionHostController::shouldBackBeVisible() {
  return HasFlag(FConnectionHostSceneInfos->GetBackSettings(), EKVXBackButtonSetting::visible);
}

bool TKVXConnectionHostController::shouldBackBeAlwaysAccessible() {
  return HasFlag(FConnectionHostSceneInfos->GetBackSettings(),
                 EKVXBackButtonSetting::alwaysAccessible);
}

void TKVXConnectionHostController::Update(const TKVXPtr<IKVXInterface>& AObservable) {
  auto bag = Supports<IKVXProperties>(AObservable);
  // Notifications without a sender are ignored. A leave request is honoured even when the sender
  // cannot be read as a stage.
  if (!bag || !bag->ContainsParam("SenderStageController")) return;
  TKVXPtr<IKVXStageController> sender =
      VariantToStageController(bag->GetParam("SenderStageController"));
  if (bag->ContainsParam("AskToLeaveTheStage")) {
    Leave();
    return;
  }
  if (!sender || !(bag->ContainsParam("PushScene") || bag->ContainsParam("PopScene"))) return;
  // Names the scene below the top for the back hint, and hides back while the server selection is
  // on top.
  FConnectionHostView->SetBackSceneName(sender->GetBehindSceneName(),
                                        sender->GetLastSceneName() != "serverSelectionScene");
  UpdateView();
}

void TKVXConnectionHostController::UpdateView() {
  // For example, with one scene on the sub-stage and alwaysAccessible set, back is enabled, and
  // Back then logs out instead of popping.
  const bool backEnabled = (FSubStageController && FSubStageController->GetStackCount() > 1) ||
                           shouldBackBeAlwaysAccessible();
  FConnectionHostView->StageSceneChanged(backEnabled);
}

void TKVXConnectionHostController::Back() {
  if (FSubStageController && FSubStageController->GetStackCount() > 1)
    FSubStageController->PopScene();
  else if (shouldBackBeAlwaysAccessible())
    Logout();
}

void TKVXConnectionHostController::Leave() {
  if (FLeaving || IsFinalized()) return;
  FLeaving = true;
  // The task holds the host weakly, so it does nothing if the host is gone before it runs.
  QueueInMainThread([weak = MakeWeakRef(this)] {
    auto self = WeakRefGetAs<IKVXConnectionHostController>(weak);
    if (auto* host = dynamic_cast<TKVXConnectionHostController*>(self.get())) host->LeaveNow();
  });
}

void TKVXConnectionHostController::LeaveNow() {
  if (IsFinalized()) return;  // the stage took the host down meanwhile
  if (FSubStageController) FSubStageController->SetObserver(nullptr);
  // The pop finalizes this host: the stage is held here until the call returns.
  if (auto stage = WeakRefGetAs<IKVXStageController>(FStageController)) stage->PopScene();
}

void TKVXConnectionHostController::OpenSettings() {
  auto stage = WeakRefGetAs<IKVXStageController>(FStageController);
  if (!stage) return;
  // A native page would cover the settings.
  if (FSubStageController)
    if (auto web = Supports<IKVXWebController>(FSubStageController->GetLastScene()))
      web->ShowWebView(false);
  // Settings open on the outer stage, above the host, not inside the sub-stage.
  stage->PushScene("settingsScene", MakeKVX<TKVXBoolean>(false), true);
}

void TKVXConnectionHostController::Finalize() {
  TKVXFinalizableWeakInterfacedObject::Finalize();
  FinalizeIntf(FConnectionHostView);
  if (!FSubStageController) return;
  // Unpublishes while the context can still be compared with this sub-stage. The observer is then
  // dropped, so flushing the scenes sends no notifications back here.
  UnpublishSubStage();
  FSubStageController->SetObserver(nullptr);
  FSubStageController->FlushAllScenes();
  // The infos stop pointing at the sub-stage before it is finalized and cleared.
  FConnectionHostSceneInfos->SetStageController(nullptr);
  FinalizeAndNil(FSubStageController);
}

}  // namespace kvx
