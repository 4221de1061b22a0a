#pragma once
// Makes "connectionHostScene" from its model list. Main thread only.

#include "foundation/di/KVXApplicationContext.h"
#include "ui/KVXScene.h"

namespace kvx {

class TKVXConnectionHostFactory : public TKVXInterfacedObject, public virtual IKVXSceneFactory {
 public:
  // The context is required ("ac").
  explicit TKVXConnectionHostFactory(TKVXPtr<IKVXApplicationContext> AApplicationContext);
  // The stage is required ("sc"); the model must be a list holding "HostInfos" ("chs").
  TKVXPtr<IKVXSceneController> CreateScene(
      const TKVXPtr<IKVXInterface>& ASceneModel,
      const TKVXPtr<IKVXStageController>& AStageController) override;

 private:
  TKVXPtr<IKVXApplicationContext> FApplicationContext;
};

}  // namespace kvx
