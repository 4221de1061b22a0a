#pragma once
// Shared pieces of the scene tests: a main stage over an offscreen region, the generic scene
// factory with the real connection host and recording stand-ins for the other scenes, and the
// pictures of scenes.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KVXUITestSupport.h"
#include "foundation/di/KVXApplicationContext.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "ui/KVXGenericSceneFactoryImpl.h"
#include "ui/KVXWebController.h"

namespace kvx::test {

// A scene that keeps the model it was made with; with AWeb it also has an embedded page.
class TModelScene : public TFakeScene, public virtual IKVXWebController {
 public:
  TModelScene(std::string AName, TEventLog& ALog, TKVXPtr<IKVXStageController> AStage,
              TKVXPtr<IKVXInterface> AModel)
      : TFakeScene(std::move(AName), ALog, std::move(AStage)), Model(std::move(AModel)) {}
  void Navigate(const TKVXPtr<IKVXString>&) override {}
  void SetMargin(float) override {}
  void ShowWebView(bool AShow) override { WebViewShown.push_back(AShow); }
  TKVXPtr<IKVXInterface> Model;
  std::vector<bool> WebViewShown;
};

// Makes TModelScene under any name it is registered for and remembers the last of each name.
class TModelSceneFactory : public TKVXInterfacedObject, public virtual IKVXSceneFactory {
 public:
  TModelSceneFactory(std::string AName, TEventLog& ALog) : FName(std::move(AName)), FLog(ALog) {}
  TKVXPtr<IKVXSceneController> CreateScene(const TKVXPtr<IKVXInterface>& AModel,
                                           const TKVXPtr<IKVXStageController>& AStage) override {
    auto scene = MakeKVX<TModelScene>(FName, FLog, AStage, AModel);
    scene->Initialize();
    Last = scene;
    return TKVXPtr<IKVXSceneController>(scene);
  }
  TKVXPtr<TModelScene> Last;

 private:
  std::string FName;
  TEventLog& FLog;
};

// The scene names the host and the routing push, each a TModelScene.
inline const std::vector<std::string> KStandInSceneNames = {"home",
                                                            "serverSelectionScene",
                                                            "connectSwitchScene",
                                                            "authSelectionScene",
                                                            "authenticateScene",
                                                            "signupScene",
                                                            "settingsScene",
                                                            "meetingSetupScene",
                                                            "waitingForUserActivationScene",
                                                            "waitingForUserActivationRetroScene",
                                                            "askForMeetingParticipationScene",
                                                            "waitingForMeetingParticipationScene",
                                                            "connectByPinScene"};

class SceneStageFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The scene names from the bottom of the stage to its top.
  static std::vector<std::string> Names(const TKVXPtr<IKVXStageController>& AStage);
  // The model the last scene of that name was made with.
  template <class T>
  TKVXPtr<T> ModelOf(const std::string& AName) {
    auto scene = Factories.at(AName)->Last;
    return scene ? Supports<T>(scene->Model) : TKVXPtr<T>();
  }
  TModelScene* Last(const std::string& AName) { return Factories.at(AName)->Last.get(); }
  // The sub-stage of the host on top of the main stage.
  TKVXPtr<IKVXStageController> TopSubStage();
  // Runs what was queued to the main loop, and what that queued, until nothing is left.
  void RunQueued();

  TEventLog Log;
  TKVXPtr<TKVXHeadlessMainLoop> Loop;
  TKVXPtr<IKVXApplicationContext> Context;
  TKVXPtr<TKVXGenericSceneFactory> Factory;
  std::map<std::string, TKVXPtr<TModelSceneFactory>> Factories;
  QWidget* Root = nullptr;
  TKVXPtr<IKVXStageController> Main;
};

// Grabs the widget at 1500 x 795 into Testing/Temporary/scenes/<scene>-<state>.png of the build
// folder; false when it could not be written.
bool SaveScenePicture(QWidget* AWidget, const std::string& ASceneName, const std::string& AState);

}  // namespace kvx::test
