#pragma once
// The contracts every scene implements: controller, view and factory, and the registry that
// creates scenes by name. Main thread only.

#include <string>

#include "foundation/containers/KVXProperties.h"
#include "foundation/object/KVXInterface.h"

class QWidget;

namespace kvx {

class IKVXStageController;

// Base of every scene view interface.
class IKVXSceneView : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F01}");
};

class IKVXSceneController : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F02}");
  // Once, by the scene's own factory, before the scene is stacked.
  virtual void Initialize() = 0;
  // The scene became the shown scene (its slide-in ended).
  virtual void Activate() = 0;
  // The scene starts leaving the stage (covered, popped or flushed).
  virtual void Deactivate() = 0;
  virtual void StageShow() = 0;
  virtual void StageHide() = 0;
  // Reachable until the controller is destroyed, also after Finalize.
  virtual TKVXPtr<IKVXSceneView> GetSceneView() = 0;
  // A constant of the controller's class.
  virtual std::string GetSceneName() = 0;
};

// Marker: showing this scene must not bring the main window to the front.
class IKVXSceneControllerCanPushToBackground : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F03}");
};

// A view whose content lies in one widget; that widget's first child widget is the root the
// stage borrows while the scene is on it.
class IKVXFmxSceneView : public virtual IKVXSceneView {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F04}");
  virtual QWidget* GetFmxScene() = 0;
};

class IKVXScenePageView : public virtual IKVXSceneView {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F05}");
  virtual void LayoutAsPage() = 0;
};

class IKVXSceneFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F06}");
  // Returns a controller whose Initialize has already run.
  virtual TKVXPtr<IKVXSceneController> CreateScene(
      const TKVXPtr<IKVXInterface>& ASceneModel,
      const TKVXPtr<IKVXStageController>& AStageController) = 0;
};

class IKVXGenericSceneFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F07}");
  // nullptr for a name without a factory.
  virtual TKVXPtr<IKVXSceneController> CreateScene(
      const std::string& ASceneName, const TKVXPtr<IKVXInterface>& ASceneModel,
      const TKVXPtr<IKVXStageController>& AStageController) = 0;
};

class IKVXPluggableGenericSceneFactory : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F08}");
  // The first factory registered under a name stays; names are exact (case counts).
  virtual void RegisterFactory(const std::string& ASceneName,
                               const TKVXPtr<IKVXSceneFactory>& AFactory) = 0;
};

class IKVXGenericSceneFactoryAware : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{6E0B7C41-2F5A-4D8E-9B13-7A4C2D9E1F09}");
  virtual TKVXPtr<IKVXGenericSceneFactory> GetGenericSceneFactory() = 0;
};

// The interface held in AValue as that interface; nullptr for any other value.
TKVXPtr<IKVXSceneController> VariantToSceneController(const TKVXVariant& AValue);
TKVXPtr<IKVXStageController> VariantToStageController(const TKVXVariant& AValue);

}  // namespace kvx
