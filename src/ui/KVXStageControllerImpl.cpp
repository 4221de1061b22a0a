/*
 * Implements the stage controller on top of a scene stack, a scene factory and a transitioner.
 * Every change goes to the stack first and then to the transitioner: a push creates the scene by
 * name, stacks it and sends it in, while a pop finalizes the popped scenes and sends the new top
 * in again. Each push, pop and request to leave reaches the observer as a property bag holding the
 * kind, this controller and the scene. The Pop*AndPush operations clear part of the stack and then
 * reuse PushScene.
 */
#include "ui/KVXStageControllerImpl.h"

#include "foundation/reports/KVXUtilsHooks.h"

namespace kvx {

TKVXStageController::TKVXStageController(TKVXPtr<IKVXStageView> AStageView,
                                         TKVXPtr<IKVXSceneStack> ASceneStack,
                                         TKVXPtr<IKVXGenericSceneFactory> AGenericSceneFactory,
                                         TKVXPtr<IKVXSceneTransitioner> ASceneTransitioner,
                                         bool AAllowPushSameScene)
    : FStageView(std::move(AStageView)),
      FSceneStack(std::move(ASceneStack)),
      FGenericSceneFactory(std::move(AGenericSceneFactory)),
      FSceneTransitioner(std::move(ASceneTransitioner)),
      FAllowPushSameScene(AAllowPushSameScene) {
  KVX_ASSERT(FStageView, "sv");
  KVX_ASSERT(FSceneStack, "st");
  KVX_ASSERT(FGenericSceneFactory, "gsfna");
  KVX_ASSERT(FSceneTransitioner, "stna");
}

// After Finalize FStageView is nullptr and nothing is finalized twice.
TKVXStageController::~TKVXStageController() {
  if (FStageView) FinalizeIntf(FStageView);
}

// Dropping the observer means no notification goes out after finalization.
void TKVXStageController::Finalize() {
  TKVXFinalizableWeakInterfacedObject::Finalize();
  FinalizeIntf(FStageView);
  FStageView = nullptr;
  FObserver = nullptr;
}

// Example: with the flag false and "Home" on top, pushing "Home" again is refused.
bool TKVXStageController::IsSameSceneRefused(const std::string& ASceneName) {
  return !FAllowPushSameScene && GetLastSceneName() == ASceneName;
}

// The scene may be nullptr, as when PopLastScene runs on an empty stack.
void TKVXStageController::Notify(const char* AKind, const TKVXPtr<IKVXSceneController>& AScene) {
  TKVXPtr<IKVXProperties> bag =
      NewProperties()
          .Put(AKind, true)
          .Put("SenderStageController",
               TKVXVariant(TKVXPtr<IKVXInterface>(TKVXPtr<IKVXStageController>(this))))
          .Put("SceneController", TKVXVariant(TKVXPtr<IKVXInterface>(AScene)));
  SendNotification(bag);
}

// Makes no transition; callers hand the new top to the transitioner after all their pops.
void TKVXStageController::PopLastScene() {
  TKVXPtr<IKVXSceneController> popped = FSceneStack->Pop();
  // The observer hears of the pop while the scene is not yet finalized.
  Notify("PopScene", popped);
  FinalizeAndNil(popped);
}

// The scene is stacked before the transition and the notification, so the observer already sees it
// on top.
TKVXPtr<IKVXSceneController> TKVXStageController::PushScene(
    const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
    bool AShowTransition) {
  if (IsSameSceneRefused(ASceneName)) return {};
  TKVXPtr<IKVXSceneController> scene = FGenericSceneFactory->CreateScene(
      ASceneName, ASceneModel, TKVXPtr<IKVXStageController>(this));
  if (!scene) {
    // A scene nobody registered is a fault of the caller, not a reason to end the program.
    UtilsLogError(this, "PushScene: no scene factory is registered under \"%s\"", ASceneName);
    return {};
  }
  FSceneStack->Push(scene);
  FSceneTransitioner->MakeTransition(scene, IncomingEffect(AShowTransition));
  Notify("PushScene", scene);
  return scene;
}

TKVXPtr<IKVXSceneController> TKVXStageController::PopScene() {
  // The bottom scene is never popped here: with one scene or none the observer is asked to leave
  // and nullptr is returned.
  if (FSceneStack->Count() < 2) {
    AskToLeaveTheStage();
    return {};
  }
  PopLastScene();
  TKVXPtr<IKVXSceneController> top = GetLastScene();
  // The scene underneath is shown again with the outgoing effect.
  FSceneTransitioner->MakeTransition(top, TKVXShowEffect::seOutcoming);
  return top;
}

TKVXPtr<IKVXSceneController> TKVXStageController::PopAllAndPush(
    const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
    bool AShowTransition) {
  // Checked against the current top before anything is popped, so a refused push leaves the stack
  // whole; PushScene checks again against the new top.
  if (IsSameSceneRefused(ASceneName)) return {};
  while (FSceneStack->Count() > 0) PopLastScene();
  return PushScene(ASceneName, ASceneModel, AShowTransition);
}

TKVXPtr<IKVXSceneController> TKVXStageController::PopToFirstAndPush(
    const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
    bool AShowTransition) {
  if (IsSameSceneRefused(ASceneName)) return {};
  while (FSceneStack->Count() > 1) PopLastScene();
  return PushScene(ASceneName, ASceneModel, AShowTransition);
}

// Example: with A, B, C and target B, C is popped and B is shown again and returned; target Z pops
// down to A and returns A. With a single scene that is not the target nothing is popped and
// nullptr is returned.
TKVXPtr<IKVXSceneController> TKVXStageController::PopUntil(const std::string& ASceneToName,
                                                           bool AShowTransition) {
  bool popped = false;
  bool reached = false;
  while (FSceneStack->Count() > 1) {
    if (GetLastSceneName() == ASceneToName) {
      reached = true;
      break;
    }
    PopLastScene();
    popped = true;
  }
  if (popped) {
    TKVXPtr<IKVXSceneController> top = GetLastScene();
    FSceneTransitioner->MakeTransition(top, IncomingEffect(AShowTransition));
    return top;
  }
  // Nothing was popped, so the transitioner only drops its finished entries.
  FSceneTransitioner->MakeTransition(nullptr, TKVXShowEffect::seIncoming);
  // The named scene is already shown: it is the answer, and it must not be shown twice.
  return reached ? GetLastScene() : TKVXPtr<IKVXSceneController>();
}

// Unlike PopUntil this can empty the whole stack when ASceneToName is absent, and no transition
// shows the scene reached; only the pushed scene is shown.
TKVXPtr<IKVXSceneController> TKVXStageController::PopUntilAndPush(
    const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
    const std::string& ASceneToName, bool AShowTransition) {
  if (IsSameSceneRefused(ASceneName)) return {};
  while (FSceneStack->Count() > 0 && GetLastSceneName() != ASceneToName) PopLastScene();
  return PushScene(ASceneName, ASceneModel, AShowTransition);
}

// Returns nullptr and shows nothing when the stack holds one scene or none.
TKVXPtr<IKVXSceneController> TKVXStageController::PopToFirst() {
  if (FSceneStack->Count() < 2) return {};
  while (FSceneStack->Count() > 1) PopLastScene();
  TKVXPtr<IKVXSceneController> bottom = GetLastScene();
  FSceneTransitioner->MakeTransition(bottom, TKVXShowEffect::seOutcoming);
  return bottom;
}

// Each top scene is deactivated before it is popped; the transitioner's queue is emptied last.
void TKVXStageController::FlushAllScenes() {
  while (FSceneStack->Count() > 0) {
    GetLastScene()->Deactivate();
    PopLastScene();
  }
  FSceneTransitioner->CancelAllTransitions();
}

// An empty stack asks for index -1, which the stack answers with nullptr.
TKVXPtr<IKVXSceneController> TKVXStageController::GetLastScene() {
  return FSceneStack->GetItem(FSceneStack->Count() - 1);
}

std::string TKVXStageController::GetLastSceneName() {
  TKVXPtr<IKVXSceneController> top = GetLastScene();
  return top ? top->GetSceneName() : std::string();
}

// Example: with A, B, C on the stack the answer is B's name.
std::string TKVXStageController::GetBehindSceneName() {
  const int count = FSceneStack->Count();
  if (count < 2) return {};
  TKVXPtr<IKVXSceneController> behind = FSceneStack->GetItem(count - 2);
  return behind ? behind->GetSceneName() : std::string();
}

void TKVXStageController::Showing() {
  if (TKVXPtr<IKVXSceneController> top = GetLastScene()) top->StageShow();
}

void TKVXStageController::Hidden() {
  if (TKVXPtr<IKVXSceneController> top = GetLastScene()) top->StageHide();
}

void TKVXStageController::SendNotification(const TKVXPtr<IKVXInterface>& AObservable) {
  // A copy: the observer may replace itself while it is told.
  if (TKVXPtr<IKVXObserver> observer = FObserver) observer->Update(AObservable);
}

// The current top scene, possibly nullptr, goes with the request.
void TKVXStageController::AskToLeaveTheStage() { Notify("AskToLeaveTheStage", GetLastScene()); }

int TKVXStageController::GetStackCount() { return FSceneStack->Count(); }

void TKVXStageController::SetStackDebugName(const std::string& AName) {
  FSceneStack->SetDebugName(AName);
}

// Searches from the bottom; true when any stacked scene has the name.
bool TKVXStageController::IsSceneExists(const std::string& ASceneName) {
  const int count = FSceneStack->Count();
  for (int i = 0; i < count; ++i) {
    TKVXPtr<IKVXSceneController> scene = FSceneStack->GetItem(i);
    if (scene && scene->GetSceneName() == ASceneName) return true;
  }
  return false;
}

}  // namespace kvx
