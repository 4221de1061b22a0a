/*
 * Checks how the client application context is filled. A recording subclass logs each registration
 * name, tagged when it goes in as a plain object, so one test can compare the exact order and then
 * where each name can be found. Further tests build the context from command-line parameters:
 * /NoVideo switches video and sharing off for the run, and /silent turns on gateway mode. The last
 * test checks that the TLS library loads and reports an OpenSSL 3 version.
 */
#include "client/KVXClientApplicationContext.h"

#include <gtest/gtest.h>

#include "KVXClientTestSupport.h"
#include "config/credentials/KVXConnectInfosImpl.h"
#include "config/legacy/KVXClientConfig.h"
#include "foundation/di/KVXApplicationContextImpl.h"
#include "meeting/inmeeting/KVXAudioVideoMeetingSettingsImpl.h"
#include "meeting/services/KVXUserFeaturesManagerImpl.h"

namespace kvx {
namespace {

// A context that records every registration, in order, with its kind.
class TRecordingContext : public TKVXApplicationContext {
 public:
  using TKVXApplicationContext::AddContextObject;
  // Plain objects are tagged " (object)" so the expected list shows which store each name went to.
  bool AddContextObject(const std::string& AName, TKVXObject* AObject) override {
    Names.push_back(AName + " (object)");
    return TKVXApplicationContext::AddContextObject(AName, AObject);
  }
  bool AddContextObject(const std::string& AName, const TKVXPtr<IKVXInterface>& AObject) override {
    Names.push_back(AName);
    return TKVXApplicationContext::AddContextObject(AName, AObject);
  }
  std::vector<std::string> Names;
};

class ClientApplicationContextTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ClientTestHome(); }
};

TEST_F(ClientApplicationContextTest, RegistersTheNamesThatExistInTheirOrder) {
  auto context = MakeKVX<TRecordingContext>();
  FillClientApplicationContext(TKVXPtr<IKVXApplicationContext>(context), std::nullopt);
  const std::vector<std::string> expected = {"LaunchParameters (object)",
                                             "OSTools",
                                             "OSUITools",
                                             "outputWriter",
                                             "proxySettingsCache",
                                             "IniConfig",
                                             "ProxySettingsRetrieverFactory",
                                             "connectInfos",
                                             "FeaturesManager",
                                             "helpService",
                                             "fullScreenManager",
                                             "InternalAppBus"};
  EXPECT_EQ(context->Names, expected);

  EXPECT_EQ(context->ProgramType(), TKVXProgramType::ptVarnel);
  EXPECT_EQ(context->Edition(), TKVXEdition::eNone);
  // "LaunchParameters" lives only among the objects, the rest only among the interfaces.
  EXPECT_NE(context->GetContextObjectAs<TKVXClientLaunchParameters>("launchparameters"), nullptr);
  EXPECT_EQ(context->GetContextObjectIntf("LaunchParameters"), nullptr);
  for (const char* name :
       {"OSTools", "OSUITools", "outputWriter", "proxySettingsCache", "IniConfig",
        "ProxySettingsRetrieverFactory", "connectInfos", "FeaturesManager", "helpService",
        "fullScreenManager", "InternalAppBus"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(context->GetContextObjectIntf(name), nullptr);
    EXPECT_EQ(context->GetContextObject(name), nullptr);
  }
  // The registered connectInfos is the process-wide singleton itself.
  EXPECT_EQ(context->GetContextObjectIntf("connectInfos").get(),
            TKVXPtr<IKVXInterface>(GetConnectInfosSingleton()).get());
  EXPECT_TRUE(GlobalClientConfig());
  // Releases the registrations made by this test.
  context->Clear();
}

TEST_F(ClientApplicationContextTest, NoVideoTurnsVideoAndSharingOffForTheRun) {
  struct TCase {
    std::optional<TKVXParameterList> Params;
    bool Off;
    bool Gateway;
  };
  // The switch matches "/NoVideo" with any case but not "/NoVideoServer". Gateway mode comes only
  // with "/silent".
  const TCase cases[] = {
      {TKVXParameterList{"/NoVideo"}, true, false},
      {TKVXParameterList{"/novideo", "/silent"}, true, true},
      {std::nullopt, false, false},
      {TKVXParameterList{"/NoVideoServer"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Params ? c.Params->front() : "none");
    auto context = CreateClientApplicationContext(c.Params);
    auto settings = GlobalAudioVideoMeetingSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->GetNoReceiveVideo(), c.Off);
    EXPECT_EQ(settings->GetNoSendVideo(), c.Off);
    EXPECT_EQ(settings->GetNoReceiveSharing(), c.Off);
    // The run's scope: a meeting's reset leaves it.
    settings->ResetScope(EKVXAudioVideoMeetingSettingsScope::Meeting);
    EXPECT_EQ(settings->GetNoSendVideo(), c.Off);
    const auto features =
        Supports<TKVXUserFeaturesManager>(context->GetContextObjectIntf("FeaturesManager"));
    ASSERT_TRUE(features);
    EXPECT_EQ(features->GatewayMode(), c.Gateway);
    dynamic_cast<TKVXApplicationContext&>(*context).Clear();
  }
}

TEST_F(ClientApplicationContextTest, TLSLibraryLoadsAndNamesItsVersion) {
  std::string folder, version;
  ASSERT_TRUE(LoadTLSLibrary(folder, version));
  EXPECT_FALSE(folder.empty());
  // The reported version must name OpenSSL 3, and the folder it was loaded from must not be empty.
  EXPECT_NE(version.find("OpenSSL 3"), std::string::npos);
}

}  // namespace
}  // namespace kvx
