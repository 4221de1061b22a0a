#pragma once
// Stages inside a scene's view, built the way every stage is built. Main thread only.

#include "ui/KVXStage.h"

class QWidget;

namespace kvx {

// The stage view of a region (not owned, required) inside another scene's view.
TKVXPtr<IKVXFmxStageView> NewFMXSubStageView(QWidget* AFmxRoot);
// A stage over AStageView: its own stack, the queue of scenes to show, the slide animator, the
// simple transitioner, scenes made by AGenericSceneFactory; the same scene may be pushed twice.
TKVXPtr<IKVXStageController> NewSubStageController(
    const TKVXPtr<IKVXFmxStageView>& AStageView,
    const TKVXPtr<IKVXGenericSceneFactory>& AGenericSceneFactory);

}  // namespace kvx
