/*
 * Builds the connection host's scene model lists. Each list holds three entries: the host infos,
 * the sub-stage's first scene name boxed as a string, and that scene's model. The full builder
 * makes fresh host infos from its arguments. The empty builder names no scene, passes a null model
 * and hands its infos back through the out parameter, so the caller can later read the sub-stage
 * controller stored on them.
 */
#include "scenes/connectionhost/KVXConnectionHostSceneInfosImpl.h"

#include "foundation/object/KVXBoxedValues.h"

namespace kvx {

TKVXConnectionHostSceneInfos::TKVXConnectionHostSceneInfos(
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible, bool ASettingsVisible,
    TKVXBackButtonSettings ABackSettings) {
  // Setup is the only place the four fields are assigned, so construction and any later Setup call
  // set them the same way.
  Setup(AConnectInfos, ALogoVisible, ASettingsVisible, ABackSettings);
}

void TKVXConnectionHostSceneInfos::Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos,
                                         bool ALogoVisible, bool ASettingsVisible,
                                         TKVXBackButtonSettings ABackSettings) {
  FConnectInfos = AConnectInfos;
  FLogoVisible = ALogoVisible;
  FSettingsVisible = ASettingsVisible;
  FBackSettings = ABackSettings;
}

namespace {

// Shared by both builders so the keys "HostInfos", "SceneName" and "SceneModel" are spelled
// identically in each list.
TKVXPtr<IKVXSceneModelList> HostSceneModelOf(const TKVXPtr<IKVXConnectionHostSceneInfos>& AInfos,
                                             const std::string& ASceneName,
                                             const TKVXPtr<IKVXInterface>& ASceneModel) {
  TKVXPtr<IKVXSceneModelList> list = NewSceneModelList();
  list->AddSceneModel("HostInfos", AInfos);
  list->AddSceneModel("SceneName", MakeKVX<TKVXString>(ASceneName));
  list->AddSceneModel("SceneModel", ASceneModel);
  return list;
}

}  // namespace

TKVXPtr<IKVXSceneModelList> NewConnectionHostSceneModel(
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible, bool ASettingsVisible,
    TKVXBackButtonSettings ABackSettings, const std::string& ASceneName,
    const TKVXPtr<IKVXInterface>& ASceneModel) {
  return HostSceneModelOf(MakeKVX<TKVXConnectionHostSceneInfos>(AConnectInfos, ALogoVisible,
                                                                ASettingsVisible, ABackSettings),
                          ASceneName, ASceneModel);
}

TKVXPtr<IKVXSceneModelList> NewEmptyConnectionHostSceneModel(
    const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible, bool ASettingsVisible,
    TKVXBackButtonSettings ABackSettings, TKVXPtr<IKVXConnectionHostSceneInfos>& AHostInfos) {
  // Assigned before the list is built, so the same infos object ends up both in the out parameter
  // and under "HostInfos".
  AHostInfos = MakeKVX<TKVXConnectionHostSceneInfos>(AConnectInfos, ALogoVisible, ASettingsVisible,
                                                     ABackSettings);
  // The empty string stands for no first scene, and the null model goes with it.
  return HostSceneModelOf(AHostInfos, "", nullptr);
}

}  // namespace kvx
