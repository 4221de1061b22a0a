#pragma once
// The connection host: the branded frame around its own sub-stage, on which the sign-in,
// pre-join and guest scenes are shown. Main thread only.

#include <cstdint>
#include <string>

#include "config/credentials/KVXConnectInfos.h"
#include "foundation/object/KVXEnumFlags.h"
#include "ui/KVXScene.h"
#include "ui/KVXSceneModel.h"
#include "ui/KVXStage.h"

namespace kvx {

inline constexpr const char* KConnectionHostSceneName = "connectionHostScene";
// The context object under which the shown host publishes its sub-stage.
inline constexpr const char* KServerSelectionStageControllerName = "ServerSelectionStageController";

// visible: the back button may be shown; alwaysAccessible: back on the sub-stage's bottom scene
// leaves the host.
enum class EKVXBackButtonSetting : uint8_t { none = 0, visible = 1, alwaysAccessible = 2 };
KVX_ENUM_FLAGS(EKVXBackButtonSetting);
using TKVXBackButtonSettings = EKVXBackButtonSetting;

class IKVXConnectionHostSceneInfos : public virtual IKVXInterface {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5A0F2C61-8E37-4B19-A6D2-3C9E7F014B81}");
  virtual TKVXPtr<IKVXConnectInfos> GetConnectInfos() = 0;
  virtual bool GetLogoVisible() = 0;
  virtual bool GetSettingsVisible() = 0;
  virtual TKVXBackButtonSettings GetBackSettings() = 0;
  virtual void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible,
                     bool ASettingsVisible, TKVXBackButtonSettings ABackSettings) = 0;
  // The host's sub-stage, once the host is built.
  virtual TKVXPtr<IKVXStageController> GetStageController() = 0;
  virtual void SetStageController(const TKVXPtr<IKVXStageController>& AStageController) = 0;
};

class IKVXConnectionHostController : public virtual IKVXSceneController {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5A0F2C61-8E37-4B19-A6D2-3C9E7F014B82}");
  virtual void OpenSettings() = 0;
  virtual void Back() = 0;
  // Leaves the host's stage after the current event.
  virtual void Logout() = 0;
  virtual bool shouldLogoBeVisible() = 0;
  virtual bool shouldSettingsBeVisible() = 0;
  virtual bool shouldBackBeVisible() = 0;
  virtual bool shouldBackBeAlwaysAccessible() = 0;
};

class IKVXConnectionHostView : public virtual IKVXSceneView {
 public:
  static constexpr TKVXGuid IID = KVX_GUID("{5A0F2C61-8E37-4B19-A6D2-3C9E7F014B83}");
  virtual TKVXPtr<IKVXFmxStageView> GetFMXSubStageView() = 0;
  // After every change of the sub-stage's top scene.
  virtual void StageSceneChanged(bool IsBackEnabled) = 0;
  // The scene back leads to, for the back button's hint.
  virtual void SetBackSceneName(const std::string& AName, bool ADisplayBackButton) = 0;
  // Held weakly; required ("mc").
  virtual void SetController(const TKVXPtr<IKVXConnectionHostController>& AController) = 0;
};

// The host's model: "HostInfos" (new host infos of the first four arguments), "SceneName" (the
// first scene of the sub-stage, "" for none) and "SceneModel" (its model).
TKVXPtr<IKVXSceneModelList> NewConnectionHostSceneModel(
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible, bool ASettingsVisible,
    TKVXBackButtonSettings ABackSettings, const std::string& ASceneName,
    const TKVXPtr<IKVXInterface>& ASceneModel);
// A model without a first scene; AHostInfos receives the host infos, through which the caller
// reaches the sub-stage once the host is pushed.
TKVXPtr<IKVXSceneModelList> NewEmptyConnectionHostSceneModel(
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible, bool ASettingsVisible,
    TKVXBackButtonSettings ABackSettings, TKVXPtr<IKVXConnectionHostSceneInfos>& AHostInfos);

}  // namespace kvx
