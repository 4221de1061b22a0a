#pragma once
// The one registry of scene factories of the process, by exact scene name. Main thread.

#include <string>

#include "foundation/containers/KVXGenericCollectionsIntf.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "ui/KVXScene.h"

namespace kvx {

class TKVXGenericSceneFactory : public TKVXWeakInterfacedObject,
                                public virtual IKVXPluggableGenericSceneFactory,
                                public virtual IKVXGenericSceneFactory {
 public:
  TKVXGenericSceneFactory();

  // An empty name is an assertion ("sn2"); a name already registered keeps its first factory.
  void RegisterFactory(const std::string& ASceneName,
                       const TKVXPtr<IKVXSceneFactory>& AFactory) override;
  // An empty name is an assertion ("sn1"); an unknown name gives nullptr.
  TKVXPtr<IKVXSceneController> CreateScene(
      const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
      const TKVXPtr<IKVXStageController>& AStageController) override;

 private:
  TKVXPtr<IKVXDictionary<std::string, TKVXPtr<IKVXInterface>>> FFactoryList;
};

}  // namespace kvx
