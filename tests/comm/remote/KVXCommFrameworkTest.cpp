/*
 * Checks the client comm framework against a server site on an in-process hub. Construction
 * publishes an endpoint factory in the application context. Setting a site ID creates the
 * authenticator proxy, and Connect calls the server's authenticator. A success is handled on the
 * main thread, which starts the comm and informs the connection callback, and Finalize withdraws
 * the published factory and tells the dependant the comm ended. A manual clock drives everything,
 * so timeouts such as network inactivity fire only when a test advances it.
 */
#include "comm/remote/KVXCommFrameworkImpl.h"

#include <gtest/gtest.h>

#include "CommTestObjects.h"
#include "CommTestSites.h"
#include "KVXThreadsTestUtils.h"
#include "foundation/di/KVXApplicationContext.h"

namespace kvx {
namespace {

using test::THub;
using test::TSite;

// The server's authenticator at 0.100: records the calls and answers as told.
class TTestAuthenticator : public TKVXRemotableObject, public virtual IKVXCommUserAuthenticator {
 public:
  enum class TAnswer { aSuccess, aFail, aSilence };
  TTestAuthenticator() { SetRemoteCallType(TKVXCommReceiverType::rtDirect); }
  TAnswer Answer = TAnswer::aSuccess;
  TKVXAuthErrCode FailCode = TKVXAuthErrCode::aecUnknownError;
  std::vector<std::string> Calls;

  void AuthenticateUser(const std::string& ALogin, const std::string& APassword,
                        const std::string& ANickname, bool AForceConnect,
                        const TKVXPtr<IKVXCommUserAuthenticatorCallback>& ACallback) override {
    // Only the password length is recorded, enough to show it was passed.
    Calls.push_back("AuthenticateUser(" + ALogin + "," + std::to_string(APassword.size()) + "," +
                    ANickname + "," + (AForceConnect ? "force" : "no") + ")");
    // On success it answers with session 42 and test rights; with aSilence no answer is sent at
    // all.
    if (Answer == TAnswer::aSuccess)
      ACallback->AuthenticateSuccess(42, MakeKVX<test::TTestRights>(0x13));
    if (Answer == TAnswer::aFail) ACallback->AuthenticationFail(FailCode);
  }
  void DisconnectUser(int32_t ASessionID) override {
    Calls.push_back("DisconnectUser(" + std::to_string(ASessionID) + ")");
  }
};

class TDependant : public TKVXInterfacedObject, public virtual IKVXCommFrameworkDependant {
 public:
  std::vector<std::string> Events;
  void CommStarted(const TKVXPtr<IKVXCommFramework>& AFramework, int32_t ASiteID) override {
    EXPECT_TRUE(IsMainThread());
    // The proxies are there before CommStarted.
    const bool ready = AFramework->GetCommUserManager() &&
                       AFramework->GetCommMulticastAddressManager() &&
                       AFramework->GetCommServiceRegistry();
    // Records the site and whether all three proxies were available at the call.
    Events.push_back("CommStarted(" + std::to_string(ASiteID) + (ready ? ",ready)" : ",missing)"));
  }
  void CommEnded() override { Events.push_back("CommEnded"); }
};

class TConnection : public TKVXInterfacedObject, public virtual IKVXCommConnectionCallBack {
 public:
  std::vector<std::string> Events;
  void AuthenticateSuccess() override { Events.push_back("AuthenticateSuccess"); }
  void AuthenticationFail(TKVXAuthErrCode A) override {
    Events.push_back("AuthenticationFail(" + std::to_string(int(A)) + ")");
  }
  void NetworkInactivityDetected() override { Events.push_back("NetworkInactivityDetected"); }
};

struct CommFrameworkTsan : ::testing::Test {
  CommFrameworkTsan() { test::RegisterTestRightsFactory(); }
  TKVXPtr<TKVXManualClock> Clock = MakeKVX<TKVXManualClock>();
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>(Clock);
  std::unique_ptr<THub> Hub = std::make_unique<THub>(Scheduler);
  // The server is site 0 on the hub; the client is attached as site 42 in SetUp.
  TSite& Server = Hub->AddSite(0);
  TKVXPtr<TTestAuthenticator> Authenticator = MakeKVX<TTestAuthenticator>();
  TKVXPtr<IKVXApplicationContext> Context = NewApplicationContext();
  TKVXPtr<TDependant> Dependant = MakeKVX<TDependant>();
  TKVXPtr<TConnection> Connection = MakeKVX<TConnection>();
  TKVXPtr<TKVXCommFrameworkClient> Client = MakeKVX<TKVXCommFrameworkClient>(
      Context, Dependant, MakeKVX<test::TSiteLink>(*Hub), Scheduler);

  void SetUp() override {
    // The authenticator is published at 0.100, the address the client's proxy sends to.
    Server.Publish(Authenticator, IKVXCommUserAuthenticator::IID, MakeCommAddress(0, 100));
    Hub->Attach(42, MakeKVX<TKVXCommMsgReceiver>(Client->GetGateway()));
  }
  // The client is finalized unless a test did it, and the hub is destroyed before the scheduler
  // shuts down; draining runs any main-thread posts left over.
  void TearDown() override {
    if (Client && !Client->IsFinalized()) Client->Finalize();
    Client = nullptr;
    Hub.reset();
    Scheduler->Shutdown();
    testing::DrainMainLoop();
  }
  // Counts deliveries to ATarget over all hub messages, one per matching target.
  size_t SentTo(const TKVXCommAddress& ATarget) {
    size_t n = 0;
    for (const auto& m : Hub->Sent())
      for (const auto& t : m.Targets) n += t == ATarget;
    return n;
  }
};

TEST_F(CommFrameworkTsan, ConstructionPublishesTheEndPointFactoryAndAsksForTheMainThread) {
  EXPECT_EQ(Context->GetContextObjectIntf("CommEndPointFactory"), Client->GetCommEndPointFactory());
  EXPECT_EQ(Client->RemoteCallType(), TKVXCommReceiverType::rtInMainThread);
  EXPECT_TRUE(Client->GetGateway() && Client->GetReceiverList() && Client->GetProxyServerList() &&
              Client->GetProxyServerFactory() && Client->GetProxyClientFactory());
  EXPECT_FALSE(Client->GetCommUserManager());  // before the authentication
  Client->Finalize();
  Client = nullptr;
  // Finalize withdraws the published factory and sends CommEnded, even though the comm never
  // started.
  EXPECT_FALSE(Context->GetContextObjectIntf("CommEndPointFactory"));
  EXPECT_EQ(Dependant->Events, std::vector<std::string>{"CommEnded"});
}

TEST_F(CommFrameworkTsan, AFrameworkLeavesAnotherOnesEndPointFactoryInPlace) {
  // Lifetimes overlap from one connection to the next; the first registration under a name wins.
  auto newFramework = [&] {
    return MakeKVX<TKVXCommFrameworkClient>(Context, MakeKVX<TDependant>(),
                                            MakeKVX<test::TSiteLink>(*Hub), Scheduler);
  };
  auto second = newFramework();  // finds the first one's entry
  Client->Finalize();
  Client = nullptr;
  // Finalizing the first client removes the entry although the second is still alive, which is
  // left without one.
  EXPECT_FALSE(Context->GetContextObjectIntf("CommEndPointFactory"));
  auto third = newFramework();
  const auto thirdFactory = third->GetCommEndPointFactory();
  // The third client registers because the name was free again, and the second one's Finalize
  // leaves it in place.
  ASSERT_EQ(Context->GetContextObjectIntf("CommEndPointFactory"), thirdFactory);
  second->Finalize();
  second = nullptr;
  EXPECT_EQ(Context->GetContextObjectIntf("CommEndPointFactory"), thirdFactory);
  third->Finalize();
  third = nullptr;
  EXPECT_FALSE(Context->GetContextObjectIntf("CommEndPointFactory"));
}

TEST_F(CommFrameworkTsan, ConnectAuthenticatesThenStartsTheComm) {
  Client->SetSiteID(42);
  // Setting the site ID creates the authenticator proxy for 0.100.
  EXPECT_TRUE(Client->GetProxyClientList()->GetByProxiedInterface(
      nullptr, IKVXCommUserAuthenticator::IID, MakeCommAddress(0, 100)));
  Authenticator->Answer = TTestAuthenticator::TAnswer::aSilence;
  // With aSilence nothing comes back: one message reaches 0.100, and the password is recorded by
  // its length, 6.
  Client->Connect("bob", "s3cret", Connection, true, "Bob");
  EXPECT_EQ(SentTo(MakeCommAddress(0, 100)), 1u);  // one call
  EXPECT_EQ(Authenticator->Calls, std::vector<std::string>{"AuthenticateUser(bob,6,Bob,force)"});

  Authenticator->Answer = TTestAuthenticator::TAnswer::aSuccess;
  // The second Connect succeeds, but both events arrive only once the main loop is pumped.
  Client->Connect("bob", "s3cret", Connection, false, "Bob");
  EXPECT_TRUE(Connection->Events.empty());  // the answer waits for the main thread
  ASSERT_TRUE(testing::PumpUntil([&] { return !Connection->Events.empty(); }));
  EXPECT_EQ(Dependant->Events, std::vector<std::string>{"CommStarted(42,ready)"});
  EXPECT_EQ(Connection->Events, std::vector<std::string>{"AuthenticateSuccess"});
  // The user manager and service registry proxies point at the server objects 0.121 and 0.118.
  EXPECT_EQ(
      Supports<IKVXInterfaceProxyCommClient>(Client->GetCommUserManager())->GetProxyServerAddress(),
      MakeCommAddress(0, 121));
  EXPECT_EQ(Supports<IKVXInterfaceProxyCommClient>(Client->GetCommServiceRegistry())
                ->GetProxyServerAddress(),
            MakeCommAddress(0, 118));
  // The multicast address manager reached the client factory.
  EXPECT_TRUE(Client->GetProxyClientFactory()->CreateMultiCastProxyClient(
      IKVXCommUserAuthenticator::IID, TKVXMsgPriority::mpNormal));

  // Disconnect forwards the session ID to the server's authenticator.
  Client->Disconnect(42);
  EXPECT_EQ(Authenticator->Calls.back(), "DisconnectUser(42)");
  Client->Finalize();
  EXPECT_EQ(Dependant->Events.back(), "CommEnded");
  EXPECT_FALSE(Client->GetCommUserManager());
}

TEST_F(CommFrameworkTsan, AFailureCodeIsPassedOn) {
  Client->SetSiteID(42);
  Authenticator->Answer = TTestAuthenticator::TAnswer::aFail;
  Authenticator->FailCode = TKVXAuthErrCode::aecServerUnreachable;
  Client->Connect("bob", "pw", Connection, false, "Bob");
  ASSERT_TRUE(testing::PumpUntil([&] { return !Connection->Events.empty(); }));
  // The code arrives as its integer value, 3 for aecServerUnreachable, and the comm does not
  // start.
  EXPECT_EQ(Connection->Events, std::vector<std::string>{"AuthenticationFail(3)"});
  EXPECT_TRUE(Dependant->Events.empty());
}

TEST_F(CommFrameworkTsan, WithoutASiteIdConnectOnlyLogs) {
  testing::TLogCapture log;
  // Before any site ID there is no authenticator proxy, so Connect only logs an error and sends
  // nothing.
  Client->Connect("bob", "pw", Connection, false, "Bob");
  Client->SetSiteID(0);  // sets gateway and generator, no authenticator
  // Site 0 creates no authenticator either, so this Connect also only logs.
  Client->Connect("bob", "pw", Connection, false, "Bob");
  EXPECT_EQ(SentTo(MakeCommAddress(0, 100)), 0u);
  EXPECT_TRUE(log.Log->Contains(
      "E attempt to connect commFrameWork client without userauthenticator created"));
  // Draining the main loop shows that no answer was queued for the connection.
  testing::DrainMainLoop();
  EXPECT_TRUE(Connection->Events.empty());
  // The address generator uses the site ID given, 0.
  EXPECT_EQ(Client->GetCommAddressGenerator()->GetUniqueAddress().SiteId, 0);
}

TEST_F(CommFrameworkTsan, InactivityReachesTheConnectionCallback) {
  Client->SetSiteID(42);
  Authenticator->Answer = TTestAuthenticator::TAnswer::aSilence;
  Client->Connect("bob", "pw", Connection, false, "Bob");  // keeps the callback
  // Eight one-second steps without a server answer produce a single inactivity notice on the kept
  // callback.
  for (int i = 0; i < 8; ++i) {
    Clock->Advance(1000);
    ASSERT_TRUE(Scheduler->WaitSettled(std::chrono::milliseconds(5000)));
  }
  EXPECT_EQ(Connection->Events, std::vector<std::string>{"NetworkInactivityDetected"});
}

}  // namespace
}  // namespace kvx
