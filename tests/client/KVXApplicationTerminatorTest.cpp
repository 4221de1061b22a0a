/*
 * Drives TKVXApplicationTerminator through a shutdown. Fakes append each action to one shared step
 * list, and the tests compare that list with the expected order. The fixture points the
 * thread-pool resolver at fake pools named by the terminator, and the exit callback records the
 * code instead of ending the process. TearDown restores the container resolver and restarts both
 * async call managers, which a termination leaves stopped. One test checks the full order and that
 * a second Terminate adds nothing. The other checks the skips when the stage is gone, the reader
 * and notification stage are null, or the startup entry is not refreshed.
 */
#include "client/KVXApplicationTerminatorImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/di/DIComponentManager.h"
#include "foundation/mainthread/KVXAsyncCallManager.h"
#include "foundation/mainthread/KVXHeadlessMainLoop.h"
#include "foundation/object/KVXWeakRefImpl.h"
#include "foundation/threads/KVXThreadPool.h"

namespace kvx {
namespace {

using TSteps = std::vector<std::string>;

// Only FlushAllScenes leaves a step; every other stage call is inert. After the test drops its
// only strong reference to this weak-interfaced object, no flush step appears, so the terminator
// no longer reaches it.
class TFakeStage : public TKVXWeakInterfacedObject, public virtual IKVXStageController {
 public:
  explicit TFakeStage(TSteps& ASteps, std::string AName)
      : FSteps(ASteps), FName(std::move(AName)) {}
  void FlushAllScenes() override { FSteps.push_back("flush " + FName); }

  TKVXPtr<IKVXSceneController> PushScene(const std::string&, const TKVXPtr<IKVXInterface>&,
                                         bool) override {
    return nullptr;
  }
  TKVXPtr<IKVXSceneController> PopScene() override { return nullptr; }
  TKVXPtr<IKVXSceneController> PopAllAndPush(const std::string&, const TKVXPtr<IKVXInterface>&,
                                             bool) override {
    return nullptr;
  }
  TKVXPtr<IKVXSceneController> PopToFirstAndPush(const std::string&, const TKVXPtr<IKVXInterface>&,
                                                 bool) override {
    return nullptr;
  }
  TKVXPtr<IKVXSceneController> PopUntil(const std::string&, bool) override { return nullptr; }
  TKVXPtr<IKVXSceneController> PopUntilAndPush(const std::string&, const TKVXPtr<IKVXInterface>&,
                                               const std::string&, bool) override {
    return nullptr;
  }
  TKVXPtr<IKVXSceneController> PopToFirst() override { return nullptr; }
  TKVXPtr<IKVXSceneController> GetLastScene() override { return nullptr; }
  std::string GetLastSceneName() override { return {}; }
  std::string GetBehindSceneName() override { return {}; }
  TKVXPtr<IKVXStageView> GetStageView() override { return nullptr; }
  void Showing() override {}
  void Hidden() override {}
  void SetObserver(const TKVXPtr<IKVXObserver>&) override {}
  void SendNotification(const TKVXPtr<IKVXInterface>&) override {}
  TKVXPtr<IKVXPageSet> GetPageset() override { return nullptr; }
  void SetPageset(const TKVXPtr<IKVXPageSet>&) override {}
  void AskToLeaveTheStage() override {}
  int GetStackCount() override { return 0; }
  void SetStackDebugName(const std::string&) override {}
  bool IsSceneExists(const std::string&) override { return false; }

 private:
  TSteps& FSteps;
  std::string FName;
};

class TFakeReader : public TKVXInterfacedObject, public virtual IKVXInputReader {
 public:
  explicit TFakeReader(TSteps& ASteps) : FSteps(ASteps) {}
  void Start() override {}
  void Stop() override { FSteps.push_back("stop reader"); }

 private:
  TSteps& FSteps;
};

// IsRegistered is fixed at construction. A refresh shows up as the RegisterCurrentProgram step.
class TFakeRegistrar : public TKVXInterfacedObject, public virtual IKVXRunAtStartupRegistrar {
 public:
  TFakeRegistrar(TSteps& ASteps, bool ARegistered) : FSteps(ASteps), FRegistered(ARegistered) {}
  void RegisterCurrentProgram() override { FSteps.push_back("refresh run at startup"); }
  void UnregisterCurrentProgram() override {}
  bool IsRegistered() override { return FRegistered; }

 private:
  TSteps& FSteps;
  bool FRegistered;
};

// Records Terminate under the name the resolver asked for, so the step list shows which pools were
// stopped, and in what order.
class TFakePool : public TKVXInterfacedObject,
                  public virtual IKVXThreadPool,
                  public virtual IKVXThreadPoolTerminator {
 public:
  TFakePool(TSteps& ASteps, std::string AName) : FSteps(ASteps), FName(std::move(AName)) {}
  void QueueTask(const TKVXPtr<IKVXThreadPoolTask>&) override {}
  void Terminate() override { FSteps.push_back("stop pool " + FName); }

 private:
  TSteps& FSteps;
  std::string FName;
};

class TRecordingReceiver : public TKVXInterfacedObject, public virtual IKVXAsyncCallReceiver {
 public:
  void ReceiveAsyncCall(const TVariantArray&) override { ++Calls; }
  int Calls = 0;
};

class ApplicationTerminatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The managers are set up once per process. Each test then routes every pool name to a new
    // fake that writes into FSteps.
    if (!GetMainAsyncCallSender()) InitializeAsyncCallManagers();
    SetThreadPoolResolver([this](const std::string& AName) {
      return TKVXPtr<IKVXThreadPool>(MakeKVX<TFakePool>(FSteps, AName));
    });
  }
  void TearDown() override {
    // The container's pools again, as the client binds them.
    SetThreadPoolResolver([](const std::string& AName) {
      return TGDIComponentManager::Resolve<IKVXThreadPool>(AName);
    });
    // Terminate stops both call managers, so they are started again for whatever runs next.
    RestartCallManagers();
  }
  static void RestartCallManagers() {
    for (auto sender : {GetAsyncCallSender(), GetMainAsyncCallSender()})
      Supports<IKVXAsyncCallManager>(sender)->Start();
  }
  // Whether a call handed to AManager still runs on the main loop.
  static bool CallsRun(const TKVXPtr<IKVXAsyncCallSender>& AManager) {
    auto receiver = MakeKVX<TRecordingReceiver>();
    AManager->SendAsyncCall(TKVXPtr<IKVXAsyncCallReceiver>(receiver), TVariantArray{});
    // Runs queued main-loop work until a pass processes nothing. Without a headless loop, only the
    // count at that moment is read.
    while (GlobalHeadlessMainLoop() && GlobalHeadlessMainLoop()->ProcessQueued() > 0) {
    }
    return receiver->Calls > 0;
  }

  TKVXApplicationTerminatorOptions Options(std::optional<TKVXParameterList> AParams,
                                           bool ARegistered) {
    TKVXApplicationTerminatorOptions options;
    options.Parameters = std::move(AParams);
    options.RunAtStartup = MakeKVX<TFakeRegistrar>(FSteps, ARegistered);
    // Replaces the real process exit, so Terminate returns and the recorded steps can be checked.
    options.ExitProcess = [this](int ACode) {
      // The main-thread calls are stopped by the time the process ends.
      FSteps.push_back("exit " + std::to_string(ACode));
    };
    return options;
  }

  TSteps FSteps;
};

TEST_F(ApplicationTerminatorTest, EndsInOrderOnce) {
  auto main = MakeKVX<TFakeStage>(FSteps, "main");
  auto notification = MakeKVX<TFakeStage>(FSteps, "notification");
  auto terminator = MakeKVX<TKVXApplicationTerminator>(
      TKVXPtr<IKVXStageController>(main), MakeKVX<TFakeReader>(FSteps),
      TKVXPtr<IKVXStageController>(notification), Options(TKVXParameterList{"/debug"}, true));
  terminator->Terminate();
  const TSteps expected = {"flush main",
                           "flush notification",
                           "stop reader",
                           "refresh run at startup",
                           "stop pool Default",
                           "stop pool Webservice",
                           "stop pool AsyncFilter",
                           "exit 0"};
  EXPECT_EQ(FSteps, expected);
  // Once terminated, both managers drop new calls until they are restarted.
  EXPECT_FALSE(CallsRun(GetAsyncCallSender()));
  EXPECT_FALSE(CallsRun(GetMainAsyncCallSender()));
  RestartCallManagers();
  EXPECT_TRUE(CallsRun(GetMainAsyncCallSender()));
  terminator->Terminate();
  // A second Terminate adds no step.
  EXPECT_EQ(FSteps.size(), expected.size());
}

TEST_F(ApplicationTerminatorTest, SkipsWhatIsGoneAndSubProcessKeepsItsStartupEntry) {
  struct TCase {
    std::optional<TKVXParameterList> Params;
    bool Registered;
    bool Refresh;
  };
  // Only an exact "/SUBPROCESS", with any case, keeps the entry unrefreshed; "/SubProcessX" does
  // not count. An unregistered program is never refreshed. With the stage gone and no reader or
  // notification stage, the first step is the refresh or, failing that, the Default pool.
  const TCase cases[] = {
      {std::nullopt, true, true},
      {TKVXParameterList{"/SUBPROCESS"}, true, false},
      {TKVXParameterList{"/SubProcessX"}, true, true},
      {std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Params ? c.Params->front() : "none");
    FSteps.clear();
    TKVXPtr<IKVXStageController> stage(MakeKVX<TFakeStage>(FSteps, "main"));
    auto terminator = MakeKVX<TKVXApplicationTerminator>(stage, nullptr, nullptr,
                                                         Options(c.Params, c.Registered));
    stage = nullptr;  // the stage went away before the exit
    terminator->Terminate();
    ASSERT_FALSE(FSteps.empty());
    EXPECT_EQ(FSteps.front(), c.Refresh ? "refresh run at startup" : "stop pool Default");
    EXPECT_EQ(FSteps.back(), "exit 0");
    // Each case's Terminate stops the managers, so they are restarted before the next case.
    RestartCallManagers();
  }
}

}  // namespace
}  // namespace kvx
