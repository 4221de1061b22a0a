/*
 * Builds a sub-stage from parts. The view wraps a widget region inside another scene's view. The
 * controller gets a fresh scene stack and a show queue feeding a simple transitioner, whose
 * animator draws on the same view.
 */
#include "ui/KVXSubStage.h"

#include "ui/KVXFMXSubStageViewImpl.h"
#include "ui/KVXFmxSceneTransitionAnimatorImpl.h"
#include "ui/KVXSceneStackImpl.h"
#include "ui/KVXSceneTransitionImpl.h"
#include "ui/KVXStageControllerImpl.h"

namespace kvx {

TKVXPtr<IKVXFmxStageView> NewFMXSubStageView(QWidget* AFmxRoot) {
  return MakeKVX<TKVXFMXSubStageView>(AFmxRoot);
}

TKVXPtr<IKVXStageController> NewSubStageController(
    const TKVXPtr<IKVXFmxStageView>& AStageView,
    const TKVXPtr<IKVXGenericSceneFactory>& AGenericSceneFactory) {
  auto queue = MakeKVX<TKVXSceneToShowQueue>(MakeKVX<TKVXSceneToShowFactory>());
  // The animator and the controller share AStageView, so transitions play in the same region where
  // the controller shows its scenes.
  auto transitioner = MakeKVX<TKVXSimpleSceneTransitioner>(
      MakeKVX<TKVXFmxSceneTransitionAnimator>(AStageView), queue);
  return MakeKVX<TKVXStageController>(TKVXPtr<IKVXStageView>(AStageView), MakeKVX<TKVXSceneStack>(),
                                      AGenericSceneFactory, transitioner, true);
}

}  // namespace kvx
