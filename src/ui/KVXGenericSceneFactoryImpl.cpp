/*
 * Keeps scene factories in a thread-safe map keyed by scene name. Creating a scene looks up the
 * factory and passes it the model and the stage controller. The two variant helpers take an
 * interface out of a variant and query it for a scene or stage controller. They give null when the
 * variant holds another type or the query fails.
 */
#include "ui/KVXGenericSceneFactoryImpl.h"

#include "foundation/containers/KVXThreadSafeCollectionsImpl.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "ui/KVXStage.h"

namespace kvx {

TKVXGenericSceneFactory::TKVXGenericSceneFactory()
    : FFactoryList(NewThreadSafeStringInterfaceMap()) {}

void TKVXGenericSceneFactory::RegisterFactory(const std::string& ASceneName,
                                              const TKVXPtr<IKVXSceneFactory>& AFactory) {
  KVX_ASSERT(!ASceneName.empty(), "sn2");
  // Test and store are two locked steps; registration runs on the main thread only.
  if (!FFactoryList->ContainsKey(ASceneName))
    FFactoryList->PutValue(ASceneName, TKVXPtr<IKVXInterface>(AFactory));
}

TKVXPtr<IKVXSceneController> TKVXGenericSceneFactory::CreateScene(
    const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
    const TKVXPtr<IKVXStageController>& AStageController) {
  KVX_ASSERT(!ASceneName.empty(), "sn1");
  // An unregistered name and a stored value that is no IKVXSceneFactory both end as nullptr.
  auto factory = Supports<IKVXSceneFactory>(FFactoryList->GetValue(ASceneName));
  if (!factory) return {};
  return factory->CreateScene(ASceneModel, AStageController);
}

TKVXPtr<IKVXSceneController> VariantToSceneController(const TKVXVariant& AValue) {
  if (auto p = std::get_if<TKVXPtr<IKVXInterface>>(&AValue))
    return Supports<IKVXSceneController>(*p);
  return {};
}

TKVXPtr<IKVXStageController> VariantToStageController(const TKVXVariant& AValue) {
  if (auto p = std::get_if<TKVXPtr<IKVXInterface>>(&AValue))
    return Supports<IKVXStageController>(*p);
  return {};
}

}  // namespace kvx
