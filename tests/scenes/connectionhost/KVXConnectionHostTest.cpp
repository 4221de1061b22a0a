// The connection host: its sub-stage, the back and settings buttons, leaving its stage after
// the current event, stacked hosts and the layout of its two sides.
#include <gtest/gtest.h>

#include "KVXScenesTestSupport.h"
#include "config/credentials/KVXConnectInfos.h"
#include "foundation/object/KVXBoxedValues.h"
#include "scenes/connectionhost/KVXConnectionHostControllerImpl.h"
#include "scenes/connectionhost/KVXConnectionHostFactoryImpl.h"
#include "scenes/connectionhost/KVXConnectionHostFmxSceneViewImpl.h"
#include "scenes/connectionhost/KVXConnectionHostSceneInfosImpl.h"
#include "ui/style/KVXStyledControl.h"

namespace kvx::test {
namespace {

class ConnectionHostTest : public SceneStageFixture {
 protected:
  // The start host: logo and settings, back visible only, server selection first.
  TKVXPtr<IKVXSceneController> PushStartHost() {
    return Main->PushScene(
        "connectionHostScene",
        NewConnectionHostSceneModel(ConnectInfos, true, true, EKVXBackButtonSetting::visible,
                                    "serverSelectionScene", ConnectInfos),
        false);
  }
  // A host as the routing builds it, without a first scene.
  TKVXPtr<IKVXSceneController> PushRoutingHost(TKVXPtr<IKVXConnectionHostSceneInfos>& AInfos) {
    return Main->PushScene(
        "connectionHostScene",
        NewEmptyConnectionHostSceneModel(
            ConnectInfos, false, false,
            EKVXBackButtonSetting::visible | EKVXBackButtonSetting::alwaysAccessible, AInfos),
        false);
  }
  static TKVXConnectionHostFmxSceneView& ViewOf(const TKVXPtr<IKVXSceneController>& AHost) {
    return *dynamic_cast<TKVXConnectionHostFmxSceneView*>(AHost->GetSceneView().get());
  }
  static IKVXConnectionHostController& HostOf(const TKVXPtr<IKVXSceneController>& AHost) {
    return *dynamic_cast<IKVXConnectionHostController*>(AHost.get());
  }
  TKVXPtr<IKVXStageController> Published() {
    return Supports<IKVXStageController>(
        Context->GetContextObjectIntf(KServerSelectionStageControllerName));
  }

  TKVXPtr<IKVXConnectInfos> ConnectInfos = NewConnectInfos();
};

TEST_F(ConnectionHostTest, StartHostShowsServerSelectionWithoutBackAndPublishesItsSubStage) {
  auto host = PushStartHost();
  ASSERT_TRUE(host);
  auto sub = TopSubStage();
  EXPECT_EQ(Names(sub), (std::vector<std::string>{"serverSelectionScene"}));
  EXPECT_EQ(Published().get(), sub.get());
  EXPECT_EQ(ModelOf<IKVXConnectInfos>("serverSelectionScene").get(), ConnectInfos.get());
  auto& view = ViewOf(host);
  EXPECT_TRUE(view.BackButton->isHidden());
  EXPECT_FALSE(view.settingsButton->isHidden());
  EXPECT_FALSE(view.LogoLayout->isHidden());
  EXPECT_EQ(view.settingsButton->toolTip().toStdString(), "Settings");
  EXPECT_TRUE(SaveScenePicture(view.GetFmxScene(), "connectionHostScene", "serverSelection"));

  // Every other top scene shows back, with the scene it leads to as its hint.
  sub->PushScene("connectSwitchScene", nullptr, false);
  EXPECT_FALSE(view.BackButton->isHidden());
  EXPECT_TRUE(view.BackButton->isEnabled());
  EXPECT_EQ(view.BackButton->toolTip().toStdString(), "Select a server");
  sub->PushScene("authSelectionScene", nullptr, false);
  EXPECT_EQ(view.BackButton->toolTip().toStdString(), "Welcome to Varnel");
  sub->PushScene("signupScene", nullptr, false);
  EXPECT_EQ(view.BackButton->toolTip().toStdString(), "Connect to Varnel");

  HostOf(host).Back();
  HostOf(host).Back();
  HostOf(host).Back();
  EXPECT_EQ(Names(sub), (std::vector<std::string>{"serverSelectionScene"}));
  EXPECT_TRUE(view.BackButton->isHidden());

  // Back on the only scene with "visible" alone does nothing.
  HostOf(host).Back();
  RunQueued();
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectionHostScene"}));
  EXPECT_EQ(Names(sub), (std::vector<std::string>{"serverSelectionScene"}));
}

TEST_F(ConnectionHostTest, BackThatIsAlwaysAccessibleLeavesTheStageAfterTheCurrentEvent) {
  TKVXPtr<IKVXConnectionHostSceneInfos> infos;
  auto host = PushRoutingHost(infos);
  ASSERT_TRUE(infos->GetStageController());
  // An empty "SceneName": the sub-stage exists and holds nothing.
  EXPECT_EQ(infos->GetStageController()->GetStackCount(), 0);
  auto& view = ViewOf(host);
  EXPECT_TRUE(view.LogoLayout->isHidden());
  EXPECT_TRUE(view.settingsButton->isHidden());
  EXPECT_TRUE(view.BackButton->isEnabled());  // leaving is always possible

  infos->GetStageController()->PushScene("meetingSetupScene", nullptr, false);
  HostOf(host).Back();
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectionHostScene"}));
  RunQueued();
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home"}));
  EXPECT_TRUE(IsIntfFinalized(host));
  EXPECT_FALSE(Published());
}

TEST_F(ConnectionHostTest, PoppingTheLastHostedSceneRemovesTheHostOnce) {
  TKVXPtr<IKVXConnectionHostSceneInfos> infos;
  PushRoutingHost(infos);
  auto sub = infos->GetStageController();
  sub->PushScene("askForMeetingParticipationScene", nullptr, false);
  // The hosted scene pops itself twice before the main loop turns: the host goes, and only it.
  sub->PopScene();
  sub->PopScene();
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home", "connectionHostScene"}));
  RunQueued();
  EXPECT_EQ(Names(Main), (std::vector<std::string>{"home"}));
}

TEST_F(ConnectionHostTest, StackedHostsHandTheSubStageEntryBack) {
  PushStartHost();
  auto startSub = TopSubStage();
  TKVXPtr<IKVXConnectionHostSceneInfos> infos;
  PushRoutingHost(infos);
  EXPECT_EQ(Published().get(), infos->GetStageController().get());
  Main->PopScene();
  EXPECT_EQ(Published().get(), startSub.get());
  Main->PopScene();
  EXPECT_FALSE(Published());
  EXPECT_EQ(startSub->GetStackCount(), 0);  // flushed with its host
}

TEST_F(ConnectionHostTest, SettingsCoverAPageAndActivationShowsItAgain) {
  auto host = PushStartHost();
  TModelScene* selection = Last("serverSelectionScene");
  // The main stage activated the host, which activated its top scene and showed its page.
  EXPECT_EQ(selection->WebViewShown, std::vector<bool>{true});
  HostOf(host).OpenSettings();
  EXPECT_EQ(selection->WebViewShown, (std::vector<bool>{true, false}));
  EXPECT_EQ(Names(Main),
            (std::vector<std::string>{"home", "connectionHostScene", "settingsScene"}));
  auto flag = ModelOf<IKVXBoolean>("settingsScene");
  ASSERT_TRUE(flag);
  EXPECT_FALSE(flag->GetValue());
}

TEST_F(ConnectionHostTest, TheFactoryTakesOnlyAHostModelList) {
  TKVXConnectionHostFactory factory(Context);
  auto bare = MakeKVX<TKVXConnectionHostSceneInfos>(ConnectInfos, true, true,
                                                    EKVXBackButtonSetting::visible);
  EXPECT_ANY_THROW(factory.CreateScene(bare, Main));
  EXPECT_ANY_THROW(
      factory.CreateScene(NewConnectionHostSceneModel(ConnectInfos, true, true,
                                                      EKVXBackButtonSetting::none, "", nullptr),
                          nullptr));
}

struct TWidthCase {
  double Width;
  QRect Content;  // ContentLayout
  int LogoSide;   // BackgroundLayout's width
};

TEST_F(ConnectionHostTest, BackgroundSplitsBetweenLogoAndContent) {
  auto host = PushStartHost();
  auto& view = ViewOf(host);
  const TWidthCase cases[] = {
      {1516, QRect(778, 20, 718, 755), 758},  // half and half
      {1000, QRect(262, 20, 718, 755), 242},  // the content keeps 758
      {900, QRect(20, 20, 860, 755), 0},      // 142 is too narrow for the logo
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    view.BackgroundResize(c.Width, 795);
    EXPECT_EQ(view.ContentLayout->geometry(), c.Content);
    EXPECT_EQ(view.BackgroundLayout->width(), c.LogoSide);
    EXPECT_EQ(view.LogoImg1->width(), c.LogoSide);
    EXPECT_EQ(view.BackButton->pos(), QPoint(16, 16));
    EXPECT_EQ(view.settingsButton->x(), c.Content.width() - 16 - view.settingsButton->width());
    EXPECT_EQ(view.LogoLayout->height(), 76);
  }
}

}  // namespace
}  // namespace kvx::test
