#pragma once
// Modal stages: a scene shown over the main window on a stage of its own, in a bounded box on a
// dimmed panel, while the scene that opened it waits deactivated. Nothing blocks; the modal
// scene closes its stage by popping its last scene. Main thread only.

#include <string>

#include "foundation/object/KVXInterface.h"
#include "ui/KVXStage.h"

namespace kvx {

enum class TKVXModalStageAlignment { Client, Center, HorzCenter, VertCenter };

class IKVXModalStagePosition : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A41C0D2-6E3B-4F95-B7A8-1D2C3E4F5A01}");
  virtual TKVXModalStageAlignment GetAlign() = 0;
  virtual float GetMaxWidth() = 0;
  virtual float GetMaxHeight() = 0;
  virtual float GetMarginLeft() = 0;
  virtual float GetMarginRight() = 0;
  virtual float GetMarginTop() = 0;
  virtual float GetMarginBottom() = 0;
};

class IKVXModalStage : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A41C0D2-6E3B-4F95-B7A8-1D2C3E4F5A02}");
  // APosition nullptr: the default position.
  virtual TKVXPtr<IKVXStageController> CreateSubStage(
      const TKVXPtr<IKVXModalStagePosition>& APosition) = 0;
  virtual TKVXPtr<IKVXStageController> GetSubStageController() = 0;
  virtual TKVXPtr<IKVXStageView> GetSubStageViewer() = 0;
  virtual TKVXPtr<IKVXModalStagePosition> GetPosition() = 0;
  virtual void SetPosition(const TKVXPtr<IKVXModalStagePosition>& Value) = 0;
};

class IKVXModalStageFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A41C0D2-6E3B-4F95-B7A8-1D2C3E4F5A03}");
  virtual TKVXPtr<IKVXModalStage> CreateItem() = 0;
};

class IKVXModalStagePair : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A41C0D2-6E3B-4F95-B7A8-1D2C3E4F5A04}");
  virtual TKVXPtr<IKVXSceneController> GetCaller() = 0;
  virtual TKVXPtr<IKVXModalStage> GetModalStage() = 0;
};

class IKVXModalStageManager : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{8A41C0D2-6E3B-4F95-B7A8-1D2C3E4F5A05}");
  // The modal stage's controller; nullptr when no scene of that name could be made (the stage
  // is closed again and the caller reactivated).
  virtual TKVXPtr<IKVXStageController> ShowModalScene(
      const TKVXPtr<IKVXSceneController>& ACaller, const std::string& ASceneName,
      const TKVXPtr<IKVXInterface>& ASceneModel,
      const TKVXPtr<IKVXModalStagePosition>& APosition) = 0;
  virtual void CloseModal(const TKVXPtr<IKVXStageController>& Value) = 0;
  virtual bool IsModal(const TKVXPtr<IKVXStageController>& AStageController) = 0;
  virtual TKVXPtr<IKVXModalStagePosition> GetPosition(
      const TKVXPtr<IKVXStageController>& AStageController) = 0;
  virtual void SetPosition(const TKVXPtr<IKVXStageController>& AStageController,
                           const TKVXPtr<IKVXModalStagePosition>& Value) = 0;
  // Set by the UI start-up (nullptr is an assertion "if").
  virtual void SetItemFactory(const TKVXPtr<IKVXModalStageFactory>& AFactory) = 0;
};

// The process's manager, made on first use; ReleaseModalStageManager drops it at shutdown.
TKVXPtr<IKVXModalStageManager> GetModalStageManager();
void ReleaseModalStageManager();

TKVXPtr<IKVXModalStagePosition> NewModalStagePosition(TKVXModalStageAlignment AAlign,
                                                      float AMaxWidth, float AMaxHeight,
                                                      float AMarginLeft, float AMarginTop,
                                                      float AMarginRight, float AMarginBottom);
// Centre, at most 800 x 800, margins 8.
TKVXPtr<IKVXModalStagePosition> DefaultModalStagePosition();

}  // namespace kvx
