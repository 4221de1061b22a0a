// The client communicator over a network client the test drives: the stack it builds and
// publishes, the session-id packet, the owner's events and the release step.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "KVXCommunicatorTestSupport.h"
#include "KVXTestLogCapture.h"
#include "KVXTestTempDir.h"
#include "comm/message/KVXCommMsgFormatImpl.h"
#include "comm/network/KVXNetworkClientFactoryImpl.h"
#include "foundation/containers/KVXProperties.h"
#include "foundation/mainthread/KVXBus.h"
#include "foundation/object/KVXFinalizable.h"
#include "foundation/os/KVXOSTools.h"
#include "foundation/text/KVXLang.h"
#include "foundation/text/KVXResourceStrings.h"

namespace kvx {
namespace {

// The layer value the fixture registers CreateScripted for, so NewCommunicator with it builds a
// TScriptedClient.
constexpr auto KScriptedLayer = TKVXNetworkLayer(100);

// The network client handed out by the scripted layer: it records what it is asked, from any
// thread, and keeps the callback for the test.
class TScriptedClient : public TKVXInterfacedObject,
                        public virtual IKVXNetworkClient,
                        public virtual IKVXFinalizable {
 public:
  // Stores the cache under the interface's own method name, so the test can check that it is the
  // fixture's cache.
  void SetProxytSettings(const TKVXPtr<IKVXProxySettingsCache>& ACache) override {
    std::lock_guard lock(FLock);
    Cache = ACache;
  }
  void SetNetworkMonitor(const TKVXPtr<IKVXNetworkMonitor>& AMonitor) override {
    std::lock_guard lock(FLock);
    Monitor = AMonitor;
  }
  // Only records the call; the test plays the network's side through Callback().
  void Connect(const std::string& AAddress, const TKVXPtr<IKVXProperties>& AParams,
               const TKVXPtr<IKVXNetworkClientCallback>& ACallback) override {
    std::lock_guard lock(FLock);
    Address = AAddress;
    Params = AParams;
    FCallback = ACallback;
  }
  void Disconnect() override {}
  void Send(TKVXBytes AData) override { Send(std::move(AData), true, TKVXMsgPriority::mpHigh); }
  // Every Send overload ends here and keeps only the bytes. Reliability and priority are dropped,
  // so tests tell messages apart by their content.
  void Send(TKVXBytes AData, bool, TKVXMsgPriority) override {
    std::lock_guard lock(FLock);
    Sent.push_back(std::move(AData));
  }
  void Send(TKVXBytes AData, int64_t, bool AReliable, TKVXMsgPriority APriority) override {
    Send(std::move(AData), AReliable, APriority);
  }
  std::string GetNetworkLayerName() override { return "Scripted"; }
  // Drops the callback, so Callback() returns null afterwards. A test that still needs it must
  // take a copy first.
  void Finalize() override {
    std::lock_guard lock(FLock);
    Finalized = true;
    FCallback = nullptr;
  }

  TKVXPtr<IKVXNetworkClientCallback> Callback() {
    std::lock_guard lock(FLock);
    return FCallback;
  }
  size_t SentCount() {
    std::lock_guard lock(FLock);
    return Sent.size();
  }
  // The first high-priority message: the QoS manager's reports, which may go first, are normal.
  TKVXBytes FirstHighSent() {
    std::lock_guard lock(FLock);
    // The message is chosen by its first byte 'T', because Send keeps no priority. The result is
    // empty until such a message exists, which the WaitFor loops poll on.
    for (const auto& m : Sent)
      if (!m.empty() && m[0] == 'T') return m;
    return {};
  }

  // Public so the checks can read the fields directly; Sent is also read through the locked
  // helpers while sends still arrive.
  std::mutex FLock;
  std::string Address;
  TKVXPtr<IKVXProperties> Params;
  TKVXPtr<IKVXProxySettingsCache> Cache;
  TKVXPtr<IKVXNetworkMonitor> Monitor;
  std::vector<TKVXBytes> Sent;
  bool Finalized = false;

 private:
  TKVXPtr<IKVXNetworkClientCallback> FCallback;
};

// A function-local static list, because the creator is a plain function pointer that carries no
// state. The fixture clears it, so size() and back() refer to the current test's clients.
std::vector<TKVXPtr<TScriptedClient>>& Created() {
  static std::vector<TKVXPtr<TScriptedClient>> created;
  return created;
}

// Each call makes and keeps a new client, so a Connect that builds a second stack shows up as a
// second entry.
void CreateScripted(TKVXPtr<IKVXNetworkClient>& AClient) {
  Created().push_back(MakeKVX<TScriptedClient>());
  AClient = Created().back();
}

// Each char becomes its byte followed by a zero, which is UTF-16LE for the ASCII text every caller
// passes. For example, "42" gives '4', 0, '2', 0.
TKVXBytes Utf16(const std::string& AText) {
  TKVXBytes bytes;
  for (char c : AText) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(0);
  }
  return bytes;
}

std::string Text(const TKVXPtr<IKVXProperties>& AParams, const char* AName) {
  return AParams->ContainsParam(AName) ? VariantToText(AParams->GetParam(AName)) : "<none>";
}

class ClientCommunicatorTest : public ::testing::Test, public test::TCommunicatorFixture {
 protected:
  ClientCommunicatorTest() {
    Created().clear();
    // Registered in the constructor and removed in the destructor, so the scripted layer exists
    // only while a ClientCommunicatorTest runs.
    SetNetworkClientCreator(KScriptedLayer, &CreateScripted);
    Server.SetAddress("relay.example");
    Server.SetTCPPort(8443);
    Server.SetLogin("bob@example.com");
    Server.SetPassword("pw-never-logged");
  }
  ~ClientCommunicatorTest() override { SetNetworkClientCreator(KScriptedLayer, nullptr); }
  void TearDown() override {
    for (auto& c : Communicators) c->Finalize();
    Created().clear();
    // Checked after every test: no code path may put the password into the log.
    EXPECT_FALSE(Log.Log->Contains("pw-never-logged"));
  }

  // A communicator whose network client has connected.
  TKVXPtr<TKVXClientCommunicator> Open(const std::string& AMeetingID = "uid-1@meet.example") {
    auto c = NewCommunicator(KScriptedLayer);
    c->Connect("Zoe", Server, true, AMeetingID);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. A miscount
    // fails the test, but the steps below still run.
    EXPECT_EQ(Created().size(), 1u);
    Network = Created().back();
    EXPECT_FALSE(Context->GetContextObjectIntf("NetworkLayer"));  // not before the network is up
    // Connected on the network only starts the join. Draining the main loop lets the communicator
    // publish NetworkLayer before the test checks it.
    Network->Callback()->Connected();
    testing::DrainMainLoop();
    return c;
  }
  // A packet as the layer hands it over (to the "Async callback" thread).
  void Deliver(const TKVXBytes& APacket) { Network->Callback()->Receive(APacket); }

  test::TLogCapture Log;
  TKVXServer Server;
  TKVXPtr<TScriptedClient> Network;
};

TEST_F(ClientCommunicatorTest, ConnectBuildsAndPublishesTheStack) {
  auto c = Open();
  EXPECT_EQ(Network->Address, "relay.example");
  EXPECT_EQ(Text(Network->Params, "meetingid"), "uid-1@meet.example");
  EXPECT_EQ(Text(Network->Params, "nickname"), "Zoe");
  EXPECT_EQ(Text(Network->Params, "login"), "bob@example.com");
  EXPECT_EQ(Text(Network->Params, "osversion"), OSVersionText());
  EXPECT_EQ(Text(Network->Params, "port"), "8443");
  // The password is never handed to the network client among its parameters.
  EXPECT_EQ(Text(Network->Params, "password"), "<none>");
  EXPECT_EQ(Network->Cache, TKVXPtr<IKVXProxySettingsCache>(Cache));
  EXPECT_TRUE(Network->Monitor);
  // Connect clears the proxy settings cache once per attempt. The failed attempt later in this
  // file shows zero clears.
  EXPECT_EQ(Cache->Clears, 1);
  EXPECT_EQ(c->GetMyNickname(), "Zoe");

  EXPECT_TRUE(Context->GetContextObjectIntf("CPUManager"));
  EXPECT_TRUE(Context->GetContextObjectIntf("CPUUsageManager"));
  EXPECT_EQ(Context->GetContextObjectIntf("QoSManager"), TKVXPtr<IKVXInterface>(Network->Monitor));
  EXPECT_TRUE(Supports<IKVXCommFramework>(Context->GetContextObjectIntf("CommFrameWork")));
  EXPECT_EQ(ContextText("NetworkLayer"), "Scripted");
  // The meeting id is split at '@': the part before it is the UID and the part after it is the
  // server. The Relay line appears because the address differs from that server.
  EXPECT_TRUE(
      Log.Log->Contains("I [CONNECT]\r\nMeeting UID: uid-1\r\nServer:      meet.example"
                        "\r\nRelay:       relay.example"));
  EXPECT_TRUE(Events.empty());  // the network alone does not make the connection

  c->Finalize();
  // Finalize releases the network client and unpublishes what depends on the connection. The CPU
  // managers stay until the communicator itself is released.
  EXPECT_TRUE(Network->Finalized);
  for (const char* name : {"QoSManager", "CommFrameWork", "NetworkLayer"})
    EXPECT_FALSE(Context->GetContextObjectIntf(name)) << name;
  EXPECT_TRUE(Context->GetContextObjectIntf("CPUManager"));
  // Both the fixture's list and the local variable hold the communicator, and only when both let
  // go are the CPU managers removed.
  Communicators.clear();
  c = nullptr;
  EXPECT_FALSE(Context->GetContextObjectIntf("CPUManager"));
  EXPECT_FALSE(Context->GetContextObjectIntf("CPUUsageManager"));
}

TEST_F(ClientCommunicatorTest, EventsOfAReleasedConnectionAreDropped) {
  auto c = Open();
  // Kept before Finalize, because Finalize clears the client's callback.
  const auto old = Network->Callback();
  c->Finalize();
  old->Disconnected();
  old->ConnectionFail(TKVXConnectionError::ceTimeout, "late");
  old->Receive(Utf16("42"));
  Supports<IKVXAsyncCallManager>(GetAsyncCallSender())->Start();  // as a next connection does
  old->Disconnected();
  testing::DrainMainLoop();
  // None of the late calls on the released connection raises an event or sets a session id, even
  // after the async manager is restarted.
  EXPECT_EQ(Events, std::vector<std::string>{});
  EXPECT_EQ(c->GetMySessionID(), -1);
}

TEST_F(ClientCommunicatorTest, AnOldCommunicatorGoingAwayLeavesTheNextConnectionsCalls) {
  auto first = Open();
  first->Finalize();
  // Cleared so the second Open's single-client check holds.
  Created().clear();
  auto second = Open();
  // The first one's last reference goes during the second connection.
  Communicators.erase(Communicators.begin());
  first = nullptr;
  // The second connection's call must still be delivered after the first communicator is
  // destroyed.
  Network->Callback()->ConnectionFail(TKVXConnectionError::ceTimeout, "late");
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(Events, std::vector<std::string>{"ConnectionError"});
}

TEST_F(ClientCommunicatorTest, NoRelayLineWhenTheAddressIsTheServer) {
  Server.SetAddress("meet.example");
  Open();
  EXPECT_TRUE(Log.Log->Contains("Server:      meet.example"));
  // There is no Relay line because the address equals the server part of the meeting id.
  EXPECT_FALSE(Log.Log->Contains("Relay:"));
}

TEST_F(ClientCommunicatorTest, BadFirstPacketsAreDroppedUntilASessionIDComes) {
  auto c = Open();
  const auto qos = Supports<IKVXNetworkMonitor>(Context->GetContextObjectIntf("QoSManager"));
  // One packet of each refused kind: a non-digit, an empty packet, a sign, zero, and one past the
  // largest id.
  std::vector<TKVXBytes> bad = {Utf16("4x"), {}, Utf16("-1"), Utf16("0"), Utf16("107364")};
  for (const auto& packet : bad) Deliver(packet);
  Deliver(Utf16("42"));
  // Deliver hands packets to another thread, so wait for the authentication message that the
  // accepted id triggers.
  ASSERT_TRUE(testing::WaitFor([&] { return !Network->FirstHighSent().empty(); }));
  EXPECT_EQ(c->GetMySessionID(), 42);
  EXPECT_EQ(Context->LocalSessionID(), 42);
  EXPECT_EQ(qos->GetID(), 42);
  size_t warnings = 0;
  for (const auto& line : Log.Lines())
    if (line == "W the first packet is not a sessionid") ++warnings;
  // Exactly one warning per refused packet, and none for the accepted one.
  EXPECT_EQ(warnings, bad.size());
  // The authentication went out from the new site, obfuscated after the clear header.
  EXPECT_EQ(TKVXCommMsgParser::ExtractSourceID(Network->FirstHighSent()).SiteId, 42);

  // From now on packets are comm messages.
  Deliver(Utf16("43"));
  // "43" now goes to the message parser, which rejects it, and the session id stays 42.
  ASSERT_TRUE(testing::WaitFor([&] { return Log.Log->Contains("W not a comm framework msg!"); }));
  EXPECT_EQ(c->GetMySessionID(), 42);
}

TEST_F(ClientCommunicatorTest, TheLargestSessionIDJoinsAndTheNextIsRefused) {
  auto c = Open();
  // 107364 is refused first, so 107363 is still taken as the first valid packet.
  Deliver(Utf16("107364"));
  Deliver(Utf16("107363"));
  ASSERT_TRUE(testing::WaitFor([&] { return !Network->FirstHighSent().empty(); }));
  EXPECT_TRUE(Log.Log->Contains("W the first packet is not a sessionid"));
  EXPECT_EQ(c->GetMySessionID(), 107363);
  EXPECT_EQ(Supports<IKVXNetworkMonitor>(Context->GetContextObjectIntf("QoSManager"))->GetID(),
            107363);
  EXPECT_EQ(TKVXCommMsgParser::ExtractSourceID(Network->FirstHighSent()).SiteId, 107363);
}

TEST(ClientCommunicatorSessionID, OnlyPositiveDecimalDigitsInUtf16) {
  struct TCase {
    TKVXBytes Packet;
    std::optional<int32_t> Id;
  };
  // Each case pairs a packet with its parsed id, or with nullopt when it is refused. Leading zeros
  // are allowed ("0042" gives 42). A sign, a space, zero, values past 107363 and overflowing digit
  // strings are refused, and so is the single byte {'4'}, which makes no whole UTF-16 unit.
  const TCase cases[] = {
      {Utf16("42"), 42},
      {Utf16("0042"), 42},
      {Utf16("107363"), 107363},  // the largest site whose derived addresses are valid
      {Utf16("107364"), std::nullopt},
      {Utf16("2147483647"), std::nullopt},
      {[] {
         // A 3-byte packet: the trailing single byte is ignored, so 7 is read.
         auto b = Utf16("7");
         b.push_back('9');  // an odd last byte
         return b;
       }(),
       7},
      {{}, std::nullopt},
      {{'4'}, std::nullopt},
      {Utf16("0"), std::nullopt},
      {Utf16("99999999999999999999"), std::nullopt},
      {Utf16("-1"), std::nullopt},
      {Utf16("+1"), std::nullopt},
      {Utf16(" 1"), std::nullopt},
      {Utf16("4x"), std::nullopt},
      {TKVXBytes{'4', 0x06}, std::nullopt},  // U+0634, not a digit
  };
  // On failure the packet is printed in hex, since most cases differ only in their bytes.
  for (const auto& c : cases)
    EXPECT_EQ(ParseSessionIDPacket(c.Packet), c.Id)
        << TKVXCommMsg::AsHexString(std::span<const uint8_t>(c.Packet));
}

TEST_F(ClientCommunicatorTest, AuthenticationFailuresBecomeRejectCodesOnTheMainThread) {
  auto c = Open();
  // Codes map many-to-one: invalid login and no meeting both give 2, and unknown error and even
  // success both give 0.
  const std::pair<TKVXAuthErrCode, int> cases[] = {{TKVXAuthErrCode::aecInvalidLoginOrPassword, 2},
                                                   {TKVXAuthErrCode::aecNoMeetingOrNotInvited, 2},
                                                   {TKVXAuthErrCode::aecServerUnreachable, 6},
                                                   {TKVXAuthErrCode::aecAlreadyConnected, 8},
                                                   {TKVXAuthErrCode::aecUnknownError, 0},
                                                   {TKVXAuthErrCode::aecSuccess, 0}};
  for (const auto& [code, reject] : cases) {
    c->AuthenticationFail(code);
    EXPECT_TRUE(Events.empty());  // queued, not raised inside the call
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(Events, std::vector<std::string>{"Rejected " + std::to_string(reject)})
        << static_cast<int>(code);
    Events.clear();
  }
}

TEST_F(ClientCommunicatorTest, NetworkFailuresReachTheRightEventAndReleaseTheStack) {
  // Only a rejection by the network becomes Rejected 0; timeouts and certificate errors become
  // connection errors.
  const std::pair<TKVXConnectionError, const char*> cases[] = {
      {TKVXConnectionError::ceTimeout, "ConnectionError"},
      {TKVXConnectionError::ceCertificate, "ConnectionError"},
      {TKVXConnectionError::ceRejected, "Rejected 0"}};
  for (const auto& [error, event] : cases) {
    // Each round opens a fresh communicator, so the list is cleared for Open's single-client
    // check.
    Created().clear();
    auto c = Open();
    Network->Callback()->ConnectionFail(error, "why");
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(Events, std::vector<std::string>{event});
    // Every failure also releases the network client and unpublishes the comm framework.
    EXPECT_TRUE(Network->Finalized);
    EXPECT_FALSE(Context->GetContextObjectIntf("CommFrameWork"));
    Events.clear();
  }
}

TEST_F(ClientCommunicatorTest, DisconnectionReasonTellsWantedFromUnwanted) {
  auto bus = NewBus();
  struct TCase {
    const char* Name;
    std::function<void(TKVXClientCommunicator&)> Before;
    bool NetworkDrop;
    std::string Event;
  };
  // Only a server drop or detected inactivity reads as unwanted. In every other case the expected
  // event ends with an empty reason after the space.
  const TCase cases[] = {
      {"server drop", [](TKVXClientCommunicator&) {}, true, "Disconnected DisconnectionUnwanted"},
      {"Disconnect", [](TKVXClientCommunicator& AC) { AC.Disconnect(); }, true, "Disconnected "},
      {"bus", [&](TKVXClientCommunicator&) { bus->Send(CImminentDisconnectionChannel, nullptr); },
       true, "Disconnected "},
      {"inactivity", [](TKVXClientCommunicator& AC) { AC.NetworkInactivityDetected(); }, false,
       "Disconnected DisconnectionUnwanted"},
  };
  for (const auto& t : cases) {
    Created().clear();
    auto c = Open();
    c->SetBus(bus);
    // Checked without waiting: Connected is already recorded when AuthenticateSuccess returns,
    // unlike the failure path, which queues its event.
    c->AuthenticateSuccess();
    ASSERT_EQ(Events, std::vector<std::string>{"Connected"});
    Events.clear();
    // Before runs first, so Disconnect or the bus message marks the network drop that follows as
    // wanted. Inactivity needs no network drop.
    t.Before(*c);
    if (t.NetworkDrop) Network->Callback()->Disconnected();
    ASSERT_TRUE(WaitEvents(1)) << t.Name;
    EXPECT_EQ(Events, std::vector<std::string>{t.Event}) << t.Name;
    Events.clear();
    // Detached from the bus before finalizing, so only the next round's communicator receives the
    // bus message.
    c->SetBus(nullptr);
    c->Finalize();
  }
  // Inactivity is also logged as a warning.
  EXPECT_TRUE(Log.Log->Contains("W Disconnection because a network inactivity was detected"));
}

TEST_F(ClientCommunicatorTest, ConnectWhileConnectedOnlyClearsTheCache) {
  auto c = Open();
  c->AuthenticateSuccess();
  // While connected, Connect only clears the cache again: no client is created and the existing
  // one is not finalized.
  c->Connect("Zoe", Server, false, "uid-2@meet.example");
  EXPECT_EQ(Created().size(), 1u);
  EXPECT_EQ(Cache->Clears, 2);
  EXPECT_FALSE(Network->Finalized);
  // Disconnect ends the connected state: the next Connect builds a new stack.
  c->Disconnect();
  c->Connect("Zoe", Server, false, "uid-2@meet.example");
  // Network still points at the first client, which building the new stack finalized.
  EXPECT_EQ(Created().size(), 2u);
  EXPECT_TRUE(Network->Finalized);
}

TEST_F(ClientCommunicatorTest, AMeetingIDWithoutAtGivesAnEmptyKeyAndTheJoinGoesOn) {
  auto c = Open("no-at-sign");
  // Without '@', the UID is empty and the whole id is taken as the server.
  EXPECT_TRUE(Log.Log->Contains("Meeting UID: \r\nServer:      no-at-sign"));
  Deliver(Utf16("7"));
  // Any send shows that the id was accepted and the join went on.
  ASSERT_TRUE(testing::WaitFor([&] { return Network->SentCount() > 0; }));
  EXPECT_EQ(c->GetMySessionID(), 7);
}

TEST_F(ClientCommunicatorTest, AFailedAttemptIsLoggedAndRaised) {
  auto c = NewCommunicator(TKVXNetworkLayer::nlMux);  // no creator
  // Connect throws for a layer that has no creator, after logging the server and the error.
  EXPECT_THROW(c->Connect("Zoe", Server, false, "u@s"), EKVXException);
  EXPECT_TRUE(Log.Log->Contains("I TryConnect failed. server: relay.example:8443, error: "));
  EXPECT_TRUE(Log.Log->Contains("Internal error: no support for network layer nlMux"));
  // The cache was never cleared, so the failure comes before that step of Connect.
  EXPECT_EQ(Cache->Clears, 0);
}

TEST(ClientCommunicatorRejects, TextsAndServerInfo) {
  // The resource strings supply the texts, and the hook is removed at the end.
  SetGlobalLangUIHook(MakeKVX<TKVXResourceStrings>());
  // Each case gives a reject code, its text, and whether it is shown without server information.
  // Codes 4 and -1 have no text.
  const std::tuple<int, const char*, bool> cases[] = {
      {0, "The connection to the meeting was refused.", false},
      {1, "This name is already used in the meeting.", true},
      {2, "You could not be authenticated for this meeting.", true},
      {3, "This meeting is not active.", true},
      {6, "The authentication server cannot be reached.", false},
      {8, "Your account is already connected to this meeting, maybe from another device.", true},
      {4, "", false},
      {-1, "", false}};
  for (const auto& [code, text, without] : cases) {
    EXPECT_EQ(RejectCodeToText(code), text) << code;
    EXPECT_EQ(IsRejectWithoutServerInfo(code), without) << code;
  }
  SetGlobalLangUIHook(nullptr);
}

TEST(ClientCommunicatorOSVersion, PrettyNameAndKernelRelease) {
  test::TTempDir dir;
  const std::string file = dir / "os-release";
  // Only PRETTY_NAME is used; NAME is there to show that it is not.
  std::ofstream(file) << "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
  const std::string text = OSVersionText(file);
  // The pretty name comes first, then a space and more text.
  EXPECT_EQ(text.rfind("Debian GNU/Linux 12 (bookworm) ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("Debian GNU/Linux 12 (bookworm) ").size());
  // A missing file gives text that contains no space at all.
  EXPECT_EQ(OSVersionText(dir / "missing").find(' '), std::string::npos);
}

}  // namespace
}  // namespace kvx
