// The comm framework client against the fake meeting server on 127.0.0.1: a small network client
// frames each packet with its 4-byte length (the peer's loopback adapter), the first packet gives
// the site id, the authentication goes out obfuscated and its answer comes back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CommTestObjects.h"
#include "KVXFakeMeetingAccount.h"
#include "KVXLoopbackMeetingStack.h"
#include "KVXTestChild.h"
#include "KVXThreadsTestUtils.h"
#include "comm/network/KVXAsyncNetworkClientImpl.h"
#include "foundation/containers/KVXPropertiesImpl.h"
#include "foundation/logging/KVXLogDispatcherImpl.h"
#include "foundation/logging/KVXMemLog.h"
#include "foundation/reports/KVXUtilsHooks.h"
#include "foundation/timers/KVXChronoTrigger.h"

namespace kvx {
namespace {

using test::CMeetingID;
using test::CPassword;
using test::Sha256Hex;

// Records each authentication callback as a line of text, so tests can compare the exact sequence;
// AuthenticationFail writes the code's integer value, so code 3 becomes "AuthenticationFail(3)".
class TFakeServerConnection : public TKVXInterfacedObject,
                              public virtual IKVXCommConnectionCallBack {
 public:
  std::vector<std::string> Events;  // main thread
  void AuthenticateSuccess() override { Add("AuthenticateSuccess"); }
  void AuthenticationFail(TKVXAuthErrCode A) override {
    Add("AuthenticationFail(" + std::to_string(int(A)) + ")");
  }
  // Inactivity reports are ignored, and no test here waits for one.
  void NetworkInactivityDetected() override {}

 private:
  void Add(std::string AEvent) {
    // Each callback must arrive on the main thread, so tests pump the main loop with PumpUntil
    // before they read Events.
    EXPECT_TRUE(IsMainThread());
    Events.push_back(std::move(AEvent));
  }
};

struct FakeMeetingServerPeerTest : ::testing::Test {
  // Sends the global utils log into the in-memory ring, so TearDown can search all that was logged
  // during the test; the destructor unhooks it again.
  FakeMeetingServerPeerTest() {
    test::RegisterTestRightsFactory();
    Log->AddLogger(TKVXPtr<IKVXSpecificLogger>(Ring));
    Log->SetLogLevelToAllSpecificLogger(lvDebug);
    SetGlobalUtilsLog(Log);
  }
  ~FakeMeetingServerPeerTest() override { SetGlobalUtilsLog(nullptr); }

  // Starts the peer with the given answers, one per authentication.
  void StartPeer(const std::vector<std::string>& AAnswers) {
    // The peer starts with session id 42, which Open then waits to see as the stack's site id.
    // Each entry of AAnswers becomes one "--answer" pair, and the peer uses one per
    // authentication, in order.
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(KVX_TEST_SOURCE_DIR) + "/peers/fake_meeting_server.py",
        "--meeting-id",     CMeetingID,
        "--session-id",     "42"};
    for (const auto& a : AAnswers) {
      args.push_back("--answer");
      args.push_back(a);
    }
    ASSERT_GT(Peer.StartPeer(args), 0);
  }
  // A connected stack whose site id came from the first packet.
  TKVXPtr<test::TLoopbackMeetingStack> Open() {
    auto c = MakeKVX<test::TLoopbackMeetingStack>(Scheduler, CMeetingID);
    // The network callback is kept in Callbacks, so it stays referenced until TearDown clears it.
    Callbacks.push_back(MakeKVX<TKVXAsyncNetworkClientCallBack>(c));
    c->Network->Connect("127.0.0.1", NewProperties().Put("port", Peer.Port()).Properties(),
                        Callbacks.back());
    // The peer's first packet carries the session id given in StartPeer, so SiteID reaching 42
    // shows that the length framing and the first-packet handling both worked.
    EXPECT_TRUE(testing::WaitFor([&] { return c->SiteID == 42; }));
    Opened.push_back(c);
    return c;
  }
  // The next event line of the peer, decoding errors of its own failing the test.
  nlohmann::json NextEvent(const std::string& AName) {
    // Reads peer lines until one names AName. Lines for other events are skipped, and an "error"
    // event fails the test while reading goes on.
    for (;;) {
      const auto line = Peer.ReadLine(std::chrono::seconds(10));
      // On a 10-second timeout the result is a null JSON value, so the caller's comparisons fail
      // instead of waiting forever.
      if (!line) return {};
      const auto event = nlohmann::json::parse(*line);
      EXPECT_NE(event["event"], "error") << *line;
      if (event["event"] == AName) return event;
    }
  }
  void TearDown() override {
    // The order for each stack is disconnect, then finalize the framework, then the network layer
    // it sends through.
    for (auto& c : Opened) {
      c->Network->Disconnect();
      c->Framework->Finalize();
      c->Network->Finalize();
    }
    // Callbacks and stacks are released before the main loop is drained, so work they left queued
    // can run there.
    Callbacks.clear();
    Opened.clear();
    testing::DrainMainLoop();
    // Ended here, on the main thread, with no job of the tests left on its workers.
    Scheduler->Shutdown();
    // Nothing the client logged holds the password (the ring did take the client's lines).
    UtilsLogInfo(nullptr, "end of the peer test");
    // The marker line proves the ring was still taking lines, which gives the absence check below
    // its meaning.
    EXPECT_NE(Ring->Text().find("end of the peer test"), std::string::npos);
    EXPECT_EQ(Ring->Text().find("ssw0rd"), std::string::npos);
  }

  test::TTestPeer Peer;
  TKVXPtr<TSchedulerThread> Scheduler = MakeKVX<TSchedulerThread>();
  TKVXPtr<TKVXLogDispatcher> Log = MakeKVX<TKVXLogDispatcher>();
  TKVXPtr<TKVXMemLog> Ring = MakeKVX<TKVXMemLog>();
  std::vector<TKVXPtr<test::TLoopbackMeetingStack>> Opened;
  std::vector<TKVXPtr<TKVXAsyncNetworkClientCallBack>> Callbacks;
};

TEST_F(FakeMeetingServerPeerTest, AuthenticatesThroughTheWire) {
  // A single answer, because this test authenticates only once.
  StartPeer({"success:0x13"});
  const auto stack = Open();
  EXPECT_EQ(NextEvent("session")["session"], 42);
  const auto connection = MakeKVX<TFakeServerConnection>();
  stack->Framework->Connect("bob@example.com", CPassword, connection, true, "Zo\xC3\xAB Smith");

  const auto call = NextEvent("call");
  EXPECT_EQ(call["op"], "AuthenticateUser");
  EXPECT_EQ(call["login"], "bob@example.com");
  EXPECT_EQ(call["nickname"], "Zo\xC3\xAB Smith");
  EXPECT_EQ(call["force"], true);
  // The password is compared through the SHA-256 hex digest that the peer reports.
  EXPECT_EQ(call["password_sha256"].get<std::string>(), Sha256Hex(CPassword));
  EXPECT_EQ(call["callback_iid"], IKVXCommUserAuthenticatorCallback::IID.ToString());
  // The callback and source addresses both start with "42.", the site id taken from the first
  // packet.
  EXPECT_EQ(call["callback"].get<std::string>().rfind("42.", 0), 0u);
  EXPECT_EQ(call["source"].get<std::string>().rfind("42.", 0), 0u);

  // The peer's answer is delivered through the main loop, which is pumped until the connection
  // records something.
  ASSERT_TRUE(testing::PumpUntil([&] { return !connection->Events.empty(); }));
  EXPECT_EQ(connection->Events, std::vector<std::string>{"AuthenticateSuccess"});
  EXPECT_TRUE(stack->Framework->GetCommUserManager());
  EXPECT_EQ(stack->NotComm, 0);

  // Disconnecting session 42 is expected to reach the peer as a DisconnectUser call.
  stack->Framework->Disconnect(42);
  EXPECT_EQ(NextEvent("call")["op"], "DisconnectUser");
}

TEST_F(FakeMeetingServerPeerTest, EveryRefusalCodeArrives) {
  std::vector<std::string> answers;
  // Six answers with codes 0 to 5 are queued in order. Each pass of the loop opens a fresh stack
  // and authenticates once, so pass N uses the answer with code N.
  for (int code = 0; code <= 5; ++code) answers.push_back("fail:" + std::to_string(code));
  StartPeer(answers);
  for (int code = 0; code <= 5; ++code) {
    const auto stack = Open();
    const auto connection = MakeKVX<TFakeServerConnection>();
    stack->Framework->Connect("bob", CPassword, connection, false, "Bob");
    ASSERT_TRUE(testing::PumpUntil([&] { return !connection->Events.empty(); })) << code;
    EXPECT_EQ(connection->Events,
              std::vector<std::string>{"AuthenticationFail(" + std::to_string(code) + ")"});
  }
}

TEST_F(FakeMeetingServerPeerTest, AForgedSourceSiteIsRefused) {
  // The peer answers nothing, and only its refusal report is awaited.
  StartPeer({"silence"});
  const auto stack = Open();
  TKVXCommMsg forged;
  // Builds a message from source 7.1 to 0.100, although the stack's site is 42, and sends its raw
  // bytes straight through the network layer.
  stack->Builder->BuildMsg(
      MakeKVX<TKVXCommReceivedMsg>(MakeCommAddress(7, 1), TKVXCommMsg(std::string_view("x"))),
      {MakeCommAddress(0, 100)}, forged, true, TKVXMsgPriority::mpHigh);
  stack->Network->Send(std::move(forged).ExtractBytes());
  const auto refused = NextEvent("refused");
  EXPECT_EQ(refused["source"], "7.1");
}

TEST(FakeMeetingServerProcessTest, WorkedExamplesHold) {
  test::TTestChild peer;
  // Runs the peer script on its own in self-check mode, with no connection made.
  ASSERT_TRUE(peer.Start({"/usr/bin/python3",
                          std::string(KVX_TEST_SOURCE_DIR) + "/peers/fake_meeting_server.py",
                          "--self-check"}));
  EXPECT_TRUE(peer.WaitFor("SELF-CHECK OK"));
}

}  // namespace
}  // namespace kvx
