/*
 * Builds the connection host scene from a model list. The "HostInfos" entry is required, while
 * "SceneName" and "SceneModel" give the first scene to push. The view and controller are made
 * together, linked and initialized before the controller is returned.
 */
#include "scenes/connectionhost/KVXConnectionHostFactoryImpl.h"

#include "foundation/object/KVXBoxedValues.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "scenes/connectionhost/KVXConnectionHostControllerImpl.h"
#include "scenes/connectionhost/KVXConnectionHostFmxSceneViewImpl.h"

namespace kvx {

TKVXConnectionHostFactory::TKVXConnectionHostFactory(
    TKVXPtr<IKVXApplicationContext> AApplicationContext)
    : FApplicationContext(std::move(AApplicationContext)) {
  KVX_ASSERT(FApplicationContext, "ac");
}

TKVXPtr<IKVXSceneController> TKVXConnectionHostFactory::CreateScene(
    const TKVXPtr<IKVXInterface>& ASceneModel,
    const TKVXPtr<IKVXStageController>& AStageController) {
  KVX_ASSERT(AStageController, "sc");
  // Bare host infos would leave the first scene unknown: only the list is a host model.
  auto list = Supports<IKVXSceneModelList>(ASceneModel);
  auto infos = list ? Supports<IKVXConnectionHostSceneInfos>(list->GetSceneModel("HostInfos"))
                    : TKVXPtr<IKVXConnectionHostSceneInfos>();
  KVX_ASSERT(infos, "chs");

  auto view = MakeKVX<TKVXConnectionHostFmxSceneView>();
  // A missing or non-text "SceneName" gives an empty name, and then no first scene is pushed.
  auto sceneName = Supports<IKVXString>(list->GetSceneModel("SceneName"));
  TKVXPtr<IKVXConnectionHostController> controller = MakeKVX<TKVXConnectionHostController>(
      AStageController, FApplicationContext, list->GetSceneModel("SceneModel"),
      sceneName ? sceneName->GetValue() : std::string(), infos,
      TKVXPtr<IKVXConnectionHostView>(view));
  // The view gets the controller before Initialize, so the view can already reach it when the
  // first push's notification arrives.
  view->SetController(controller);
  controller->Initialize();
  return controller;
}

}  // namespace kvx
