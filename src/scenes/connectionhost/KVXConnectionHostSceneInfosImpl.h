/*
 * Holds the settings a connection host is built with, plus the controller of the host's sub-stage.
 * That controller stays null until SetStageController is called. The routing holds these infos
 * strongly only while it builds a host and weakly in its callbacks, so a callback reaches the
 * sub-stage only while someone else still keeps the infos alive.
 */
#pragma once
// What a connection host shows (threads: KVXConnectionHostScene.h).

#include "foundation/object/KVXWeakRefImpl.h"
#include "scenes/connectionhost/KVXConnectionHostScene.h"

namespace kvx {

// Weakly referencable: the routing's procedures reach a host's sub-stage through it without
// keeping the host alive.
class TKVXConnectionHostSceneInfos : public TKVXWeakInterfacedObject,
                                     public virtual IKVXConnectionHostSceneInfos {
 public:
  TKVXConnectionHostSceneInfos(const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible,
                               bool ASettingsVisible, TKVXBackButtonSettings ABackSettings);

  TKVXPtr<IKVXConnectInfos> GetConnectInfos() override { return FConnectInfos; }
  bool GetLogoVisible() override { return FLogoVisible; }
  bool GetSettingsVisible() override { return FSettingsVisible; }
  TKVXBackButtonSettings GetBackSettings() override { return FBackSettings; }
  void Setup(const TKVXPtr<IKVXConnectInfos>& AConnectInfos, bool ALogoVisible,
             bool ASettingsVisible, TKVXBackButtonSettings ABackSettings) override;
  TKVXPtr<IKVXStageController> GetStageController() override { return FStageController; }
  void SetStageController(const TKVXPtr<IKVXStageController>& AStageController) override {
    // Replaces any earlier controller. Setup never touches it, so re-running Setup keeps the
    // sub-stage.
    FStageController = AStageController;
  }

 private:
  TKVXPtr<IKVXConnectInfos> FConnectInfos;
  // These defaults are overwritten at once by the constructor's Setup call.
  bool FLogoVisible = false;
  bool FSettingsVisible = false;
  TKVXBackButtonSettings FBackSettings = TKVXBackButtonSettings::none;
  // Null until SetStageController is called; readers such as the routing's PushEmptyHost must
  // expect null.
  TKVXPtr<IKVXStageController> FStageController;
};

}  // namespace kvx
