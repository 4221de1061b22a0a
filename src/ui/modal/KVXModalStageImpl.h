/*
 * Declares the concrete modal-stage types behind the manager interface. The manager asks its
 * factory for a modal stage, has it build a sub-stage over the main window's root, and records the
 * caller together with that stage in a pair. Pairs are looked up by sub-stage controller and
 * dropped on close. The factory reaches the main stage controller only through a weak reference.
 * The manager is weakly referenceable, so a deferred close skips it once it is gone.
 */
#pragma once
// The modal stage on the main window, its factory, the caller pairs and the manager. Main thread
// only.

#include <QPointer>

#include "foundation/object/KVXObserverIntf.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "ui/modal/KVXModalStage.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx {

class IKVXWindowedFmxStageView;

// Fixed once constructed: it has getters only, so one position object can be shared between
// stages.
class TKVXModalStagePosition : public TKVXInterfacedObject, public virtual IKVXModalStagePosition {
 public:
  TKVXModalStagePosition(TKVXModalStageAlignment AAlign, float AMaxWidth, float AMaxHeight,
                         float AMarginLeft, float AMarginTop, float AMarginRight,
                         float AMarginBottom)
      : FAlign(AAlign),
        FMaxWidth(AMaxWidth),
        FMaxHeight(AMaxHeight),
        FMarginLeft(AMarginLeft),
        FMarginTop(AMarginTop),
        FMarginRight(AMarginRight),
        FMarginBottom(AMarginBottom) {}
  TKVXModalStageAlignment GetAlign() override { return FAlign; }
  float GetMaxWidth() override { return FMaxWidth; }
  float GetMaxHeight() override { return FMaxHeight; }
  float GetMarginLeft() override { return FMarginLeft; }
  float GetMarginRight() override { return FMarginRight; }
  float GetMarginTop() override { return FMarginTop; }
  float GetMarginBottom() override { return FMarginBottom; }

 private:
  TKVXModalStageAlignment FAlign;
  float FMaxWidth, FMaxHeight, FMarginLeft, FMarginTop, FMarginRight, FMarginBottom;
};

// Owns the panel, the box and the resize watch over the main window root, and the sub-stage
// controller that runs inside the box.
class TKVXFMXModalStage : public TKVXInterfacedObject, public virtual IKVXModalStage {
 public:
  // The viewer must be a windowed stage view ("wfsv"), the controller give its scene factory
  // ("gsfa").
  TKVXFMXModalStage(const TKVXPtr<IKVXStageView>& AMainStageViewer,
                    const TKVXPtr<IKVXStageController>& AMainStageController);
  ~TKVXFMXModalStage() override;
  TKVXPtr<IKVXStageController> CreateSubStage(
      const TKVXPtr<IKVXModalStagePosition>& APosition) override;
  TKVXPtr<IKVXStageController> GetSubStageController() override { return FSubStageController; }
  TKVXPtr<IKVXStageView> GetSubStageViewer() override { return FSubStageViewer; }
  TKVXPtr<IKVXModalStagePosition> GetPosition() override { return FPosition; }
  void SetPosition(const TKVXPtr<IKVXModalStagePosition>& Value) override;
  // The box that hosts the stage (tests look at its size).
  TKVXLayout* SceneLayout() const { return FSceneLayout; }

 private:
  void ApplyPosition();
  void ApplySize();

  // Supplies the root widget the panel covers; asserted non-null in the constructor.
  TKVXPtr<IKVXWindowedFmxStageView> FWindowedFMXStageView;
  // Supplies the scene factory that the sub-stage controller builds its scenes with.
  TKVXPtr<IKVXGenericSceneFactoryAware> FGenericSceneFactoryAware;
  // Null until CreateSubStage runs, like the sub-stage controller below.
  TKVXPtr<IKVXStageView> FSubStageViewer;
  TKVXPtr<IKVXStageController> FSubStageController;
  // QPointer, so it reads null once Qt has deleted the panel along with the root.
  QPointer<TKVXStyledControl> FBackground;
  // Child of the panel; ApplyPosition and ApplySize do nothing while it is null.
  QPointer<TKVXLayout> FSceneLayout;
  // The TFillParent that keeps the panel the size of the root and calls ApplySize on each resize.
  QPointer<QObject> FResizeWatch;
  // Never null after construction, because the constructor, CreateSubStage and SetPosition all
  // fall back to the default position.
  TKVXPtr<IKVXModalStagePosition> FPosition;
};

// Holds the main stage weakly: the process-wide manager must not keep the main window alive
// after its stage has gone.
class TKVXFMXModalStageFactory : public TKVXInterfacedObject, public virtual IKVXModalStageFactory {
 public:
  // Both are required ("msv", "msc"); the viewer is the controller's stage view.
  TKVXFMXModalStageFactory(const TKVXPtr<IKVXStageView>& AMainStageViewer,
                           const TKVXPtr<IKVXStageController>& AMainStageController);
  // nullptr once the main stage is gone.
  TKVXPtr<IKVXModalStage> CreateItem() override;

 private:
  // Weak reference to the main stage controller; CreateItem resolves it on every call.
  TKVXPtr<IKVXWeakRef> FMainStageController;
};

// Links a modal stage to the scene controller that opened it, so closing can reactivate that
// caller. The caller may be null.
class TKVXModalStagePair : public TKVXInterfacedObject, public virtual IKVXModalStagePair {
 public:
  TKVXModalStagePair(TKVXPtr<IKVXSceneController> ACaller, TKVXPtr<IKVXModalStage> AModalStage)
      : FCaller(std::move(ACaller)), FModalStage(std::move(AModalStage)) {}
  TKVXPtr<IKVXSceneController> GetCaller() override { return FCaller; }
  TKVXPtr<IKVXModalStage> GetModalStage() override { return FModalStage; }

 private:
  TKVXPtr<IKVXSceneController> FCaller;
  TKVXPtr<IKVXModalStage> FModalStage;
};

// Observes each sub-stage it opens, so a scene's request to leave comes in through Update.
class TKVXModalStageManager : public TKVXWeakInterfacedObject,
                              public virtual IKVXModalStageManager,
                              public virtual IKVXObserver {
 public:
  TKVXPtr<IKVXStageController> ShowModalScene(
      const TKVXPtr<IKVXSceneController>& ACaller, const std::string& ASceneName,
      const TKVXPtr<IKVXInterface>& ASceneModel,
      const TKVXPtr<IKVXModalStagePosition>& APosition) override;
  void CloseModal(const TKVXPtr<IKVXStageController>& Value) override;
  bool IsModal(const TKVXPtr<IKVXStageController>& AStageController) override;
  TKVXPtr<IKVXModalStagePosition> GetPosition(
      const TKVXPtr<IKVXStageController>& AStageController) override;
  void SetPosition(const TKVXPtr<IKVXStageController>& AStageController,
                   const TKVXPtr<IKVXModalStagePosition>& Value) override;
  void SetItemFactory(const TKVXPtr<IKVXModalStageFactory>& AFactory) override;
  void Update(const TKVXPtr<IKVXInterface>& AObservable) override;

 private:
  TKVXPtr<IKVXModalStagePair> Find(const TKVXPtr<IKVXStageController>& AStageController);
  std::vector<TKVXPtr<IKVXModalStagePair>> FList;  // in opening order
  // Must be set before ShowModalScene, which asserts it.
  TKVXPtr<IKVXModalStageFactory> FItemFactory;
};

}  // namespace kvx
