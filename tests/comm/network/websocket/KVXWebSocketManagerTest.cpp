// The WebSocket manager against the Python WebSocket peer (and the HTTP proxy peer) on loopback.
#include "comm/network/websocket/KVXWebSocketManager.h"

#include <thread>

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "KVXNetworkClientTestDoubles.h"
#include "KVXPythonPeer.h"
#include "KVXTestPKI.h"
#include "KVXThreadsTestUtils.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

using test::HasLine;
using test::TestPKI;
using test::TKVXPythonPeer;

// Lowercase hex with two digits per byte, so handler events and the peer's hex reports compare as
// plain strings.
std::string Hex(const TKVXBytes& ABytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : ABytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The manager's events in order, with the thread each came on.
class TManagerEvents {
 public:
  // The handlers capture this, so the object must stay alive for as long as the manager can fire
  // them.
  void Attach(IKVXWebSocketManager& AManager) {
    AManager.SetOnConnect([this] { Add("connect"); });
    AManager.SetOnDisconnect([this] { Add("disconnect"); });
    AManager.SetOnData([this](const std::string& AText) { Add("text " + AText); });
    AManager.SetOnBinaryData([this](const TKVXBytes& AData) { Add("binary " + Hex(AData)); });
    AManager.SetOnError([this](const std::string& AText) { Add("error " + AText); });
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(FLock);
    return FEvents;
  }
  // True only if at least one event arrived and every one arrived on AThread; an empty record
  // gives false, so a missing event cannot pass as main-thread delivery.
  bool OnlyOn(std::thread::id AThread) {
    std::lock_guard lock(FLock);
    for (auto id : FThreads)
      if (id != AThread) return false;
    return !FThreads.empty();
  }
  // Runs the main loop until an event starts with APrefix.
  bool WaitFor(const std::string& APrefix) {
    // Matches by prefix, because rfind at position 0 only succeeds on a prefix; returns false
    // after 10 seconds.
    return testing::PumpUntil(
        [&] {
          for (const auto& e : Events())
            if (e.rfind(APrefix, 0) == 0) return true;
          return false;
        },
        std::chrono::seconds(10));
  }
  // Waits without running the main loop (events that need it never come).
  bool WaitOffMainLoop(const std::string& APrefix) {
    std::unique_lock lock(FLock);
    // Woken by each Add through FChanged, it rechecks all events under the lock and returns false
    // after 10 seconds.
    return FChanged.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& e : FEvents)
        if (e.rfind(APrefix, 0) == 0) return true;
      return false;
    });
  }

 private:
  void Add(std::string AEvent) {
    std::lock_guard lock(FLock);
    FEvents.push_back(std::move(AEvent));
    FThreads.push_back(std::this_thread::get_id());
    // Notified after both vectors have grown under the lock, so waiters never see them out of
    // step.
    FChanged.notify_all();
  }
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FEvents;
  // Parallel to FEvents: entry i is the thread that delivered event i.
  std::vector<std::thread::id> FThreads;
};

// Two-second connect and read timeouts so failing cases end quickly; other timeouts keep their
// defaults.
TKVXWebSocketTimeouts Fast() {
  TKVXWebSocketTimeouts timeouts;
  timeouts.ConnectTimeout = 2000;
  timeouts.ReadTimeout = 2000;
  return timeouts;
}

class KVXWebSocketManagerPeerTest : public ::testing::Test {
 protected:
  // Starts four peers once for the whole suite: plain WebSocket, TLS with the loopback
  // certificate, TLS with another host's certificate, and a proxy that requires basic credentials.
  static void SetUpTestSuite() {
    const auto& pki = TestPKI();
    Plain = new TKVXPythonPeer("websocket_peer.py", {});
    Tls = new TKVXPythonPeer("websocket_peer.py",
                             {"--cert", pki.Loopback.Chain, "--key", pki.Loopback.Key});
    OtherTls = new TKVXPythonPeer("websocket_peer.py",
                                  {"--cert", pki.OtherHost.Chain, "--key", pki.OtherHost.Key});
    Proxy = new TKVXPythonPeer("http_proxy.py",
                               {"--auth", "basic", "--user", "alice", "--password", "s3cret"});
  }
  static void TearDownTestSuite() {
    for (TKVXPythonPeer** peer : {&Plain, &Tls, &OtherTls, &Proxy}) {
      delete *peer;
      *peer = nullptr;
    }
  }
  void SetUp() override {
    // Each peer must be ready and is drained before every test; the trusted roots are set to the
    // test root and the validated-certificate cache is cleared before each test.
    for (TKVXPythonPeer* peer : {Plain, Tls, OtherTls, Proxy}) {
      ASSERT_TRUE(peer->Ready());
      peer->Drain();
    }
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
  }
  void TearDown() override { Manager = nullptr; }

  void Make(TKVXPtr<IKVXProxySettingsRetriever> ARetriever = nullptr,
            TKVXWebSocketTimeouts ATimeouts = Fast()) {
    Manager = NewWebSocketManager(ARetriever, ATimeouts);
    Events.Attach(*Manager);
  }
  // The next message the peer received, as "binary 0102" or "text 41".
  static std::string PeerMessage(TKVXPythonPeer& APeer) {
    auto msg = APeer.Next("MSG ");
    // Returns "(none)" when the peer reports no message, so a missing message fails the comparison
    // with a readable value.
    return msg ? (*msg)["type"].get<std::string>() + " " + (*msg)["hex"].get<std::string>()
               : "(none)";
  }

  static TKVXPythonPeer* Plain;
  static TKVXPythonPeer* Tls;
  static TKVXPythonPeer* OtherTls;
  static TKVXPythonPeer* Proxy;
  test::TLogCapture Log;
  TManagerEvents Events;  // outlives the manager
  TKVXPtr<IKVXWebSocketManager> Manager;
};

TKVXPythonPeer* KVXWebSocketManagerPeerTest::Plain = nullptr;
TKVXPythonPeer* KVXWebSocketManagerPeerTest::Tls = nullptr;
TKVXPythonPeer* KVXWebSocketManagerPeerTest::OtherTls = nullptr;
TKVXPythonPeer* KVXWebSocketManagerPeerTest::Proxy = nullptr;

TEST_F(KVXWebSocketManagerPeerTest, MainThreadEventsTextAndBinaryFramesAndDisconnect) {
  Make();
  // The Plain peer speaks unencrypted WebSocket, so TLS is turned off.
  Manager->DisableTLS();
  const int port = Plain->Port("ws");
  Manager->Connect("127.0.0.1", "/duva/vcc?x=1", port);
  ASSERT_TRUE(Events.WaitFor("connect"));
  // Without DisableEventInMainThread, every event arrives on the test's own thread through the
  // main loop.
  EXPECT_TRUE(Events.OnlyOn(std::this_thread::get_id()));
  EXPECT_TRUE(Manager->Connected());
  auto req = Plain->Next("REQ ");
  ASSERT_TRUE(req);
  EXPECT_EQ((*req)["target"], "/duva/vcc?x=1");
  // The Host header carries the explicit port.
  EXPECT_EQ((*req)["host"], "127.0.0.1:" + std::to_string(port));

  // A second Connect while connected only logs a warning, and the existing connection keeps
  // working for the writes below.
  Manager->Connect("127.0.0.1", "/duva/vcc", port);
  EXPECT_TRUE(HasLine(Log,
                      "W TKVXWebSocketManagerImpl trying to connect to 127.0.0.1 while "
                      "already connected"));

  Manager->WriteText("AUTH alice x");
  EXPECT_EQ(PeerMessage(*Plain),
            "text " + Hex(TKVXBytes{'A', 'U', 'T', 'H', ' ', 'a', 'l', 'i', 'c', 'e', ' ', 'x'}));
  Manager->WriteBinary({1, 2, 3});  // not queued: written when it returns
  EXPECT_EQ(PeerMessage(*Plain), "binary 010203");

  // The peer sends two text frames and then a binary frame, and the events must keep that order.
  Plain->WriteLine("text UPDATE_ACTIVITY {\"a\": 1}");
  Plain->WriteLine("text UPDATE_MEETINGS");
  Plain->WriteLine("binary 0a0b");
  ASSERT_TRUE(Events.WaitFor("binary"));
  const std::vector<std::string> expected = {"connect", "text UPDATE_ACTIVITY {\"a\": 1}",
                                             "text UPDATE_MEETINGS", "binary 0a0b"};
  EXPECT_EQ(Events.Events(), expected);
  // The debug log shows the text frame with its first space turned into CRLF.
  EXPECT_TRUE(HasLine(Log, "D [WEBSOCKET] UPDATE_ACTIVITY\r\n{\"a\": 1}"));
  EXPECT_TRUE(HasLine(Log, "D [WEBSOCKET] UPDATE_MEETINGS"));

  // Connected is false right away, while the disconnect event comes later through the main loop.
  Manager->Disconnect();
  EXPECT_FALSE(Manager->Connected());
  ASSERT_TRUE(Events.WaitFor("disconnect"));
  EXPECT_TRUE(Plain->Next("END "));
  EXPECT_EQ(Events.Events().size(), expected.size() + 1);  // no error
  // A write after disconnecting is dropped with a debug line.
  Manager->WriteBinary({1});
  EXPECT_TRUE(
      HasLine(Log, "D TKVXWebSocketManagerImpl.WriteBinary: can not send msg if not connected"));
}

TEST_F(KVXWebSocketManagerPeerTest, OwnThreadEventsQueuedSendsAndAPeerClose) {
  Make();
  Manager->DisableTLS();
  // Events now come on the manager's own thread, so the test waits without pumping the main loop.
  Manager->DisableEventInMainThread();
  // With queued sends, the 20 messages must still reach the peer in the order written.
  Manager->UseQueueToSend();
  Manager->Connect("127.0.0.1", "/", Plain->Port("ws"));
  ASSERT_TRUE(Events.WaitOffMainLoop("connect"));
  EXPECT_FALSE(Events.OnlyOn(std::this_thread::get_id()));
  for (uint8_t i = 0; i < 20; ++i) Manager->WriteBinary(TKVXBytes(1000, i));
  for (uint8_t i = 0; i < 20; ++i)
    ASSERT_EQ(PeerMessage(*Plain), "binary " + Hex(TKVXBytes(1000, i)));
  // A close from the peer gives only a disconnect event, with no error before it.
  Plain->WriteLine("close");
  ASSERT_TRUE(Events.WaitOffMainLoop("disconnect"));
  EXPECT_EQ(Events.Events(), (std::vector<std::string>{"connect", "disconnect"}));
}

TEST_F(KVXWebSocketManagerPeerTest, PeerLossAndMissingHeartbeatAnswersAreErrorsThenADisconnect) {
  TKVXWebSocketTimeouts timeouts = Fast();
  // Heartbeats every 20 ms with a 100 ms window for the answer, so an unanswered heartbeat is
  // caught quickly.
  timeouts.HeartbeatInterval = 20;
  timeouts.HeartbeatTimeout = 100;
  // Each case must give exactly connect, one error and then disconnect; only "mute" is checked for
  // the heartbeat wording.
  for (const char* loss : {"abort", "mute"}) {
    // A fresh events record and manager for each case, outside the fixture, so each loss starts
    // from a new connection.
    TManagerEvents events;
    auto manager = NewWebSocketManager(nullptr, timeouts);
    events.Attach(*manager);
    manager->DisableTLS();
    manager->DisableEventInMainThread();
    manager->Connect("127.0.0.1", "/", Plain->Port("ws"));
    ASSERT_TRUE(events.WaitOffMainLoop("connect")) << loss;
    Plain->WriteLine(loss);
    ASSERT_TRUE(events.WaitOffMainLoop("disconnect")) << loss;
    const auto seen = events.Events();
    ASSERT_EQ(seen.size(), 3u) << loss;
    EXPECT_EQ(seen[1].rfind("error ", 0), 0u) << loss;
    if (std::string(loss) == "mute") {
      EXPECT_EQ(seen[1], "error no answer to the heartbeat within 100 ms");
    }
    EXPECT_FALSE(manager->Connected());
  }
}

TEST_F(KVXWebSocketManagerPeerTest, TlsIsCheckedAndNeverFallsBackToPlain) {
  Make();
  Manager->DisableEventInMainThread();
  Manager->Connect("127.0.0.1", "/duva/vcc", Tls->Port("ws"));
  // TLS is on unless disabled, and the loopback certificate must validate against the test root
  // set up in SetUp.
  ASSERT_TRUE(Events.WaitOffMainLoop("connect"));
  EXPECT_EQ((*Tls->Next("REQ "))["target"], "/duva/vcc");
  Manager->WriteBinary({7});
  EXPECT_EQ(PeerMessage(*Tls), "binary 07");
  // Released before the failure cases so that only their managers are live.
  Manager = nullptr;

  struct TCase {
    TKVXPythonPeer* Peer;
    std::string Error;
  };
  // OtherTls shows a certificate for another host and Plain does not speak TLS; each must give a
  // single error event and no connect or disconnect.
  for (const TCase& c :
       {TCase{OtherTls,
              "error TLS handshake with 127.0.0.1 failed: the server's certificate "
              "was refused"},
        TCase{Plain, "error TLS handshake with 127.0.0.1 failed"}}) {
    TManagerEvents events;
    auto manager = NewWebSocketManager(nullptr, Fast());
    events.Attach(*manager);
    manager->DisableEventInMainThread();
    manager->Connect("127.0.0.1", "/", c.Peer->Port("ws"));
    ASSERT_TRUE(events.WaitOffMainLoop("error")) << c.Error;
    EXPECT_EQ(events.Events().size(), 1u);
    EXPECT_EQ(events.Events()[0].rfind(c.Error, 0), 0u) << events.Events()[0];
    // The peer never receives an upgrade request, so a failed handshake is not followed by a plain
    // attempt.
    EXPECT_FALSE(c.Peer->Next("REQ ", std::chrono::milliseconds(200)));
  }
}

TEST_F(KVXWebSocketManagerPeerTest, ProxyTunnelWithBasicCredentials) {
  const int port = Plain->Port("ws");
  auto retriever =
      MakeKVX<test::TKVXFixedProxyRetriever>("127.0.0.1", Proxy->Port("proxy"), "alice", "s3cret");
  Make(retriever);
  Manager->DisableTLS();
  Manager->DisableEventInMainThread();
  Manager->Connect("127.0.0.1", "/p", port);
  ASSERT_TRUE(Events.WaitOffMainLoop("connect"));
  // The retriever is asked about an https URL with the port, even though TLS is disabled.
  EXPECT_EQ(retriever->Asked(),
            std::vector<std::string>{"https://127.0.0.1:" + std::to_string(port)});
  auto connect = Proxy->Next("REQ ");
  ASSERT_TRUE(connect);
  EXPECT_EQ((*connect)["method"], "CONNECT");
  // The CONNECT target is the WebSocket peer's host and port.
  EXPECT_EQ((*connect)["target"], "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ((*Proxy->Next("AUTH "))["result"], "ok");
  Manager->WriteBinary({1});
  EXPECT_EQ(PeerMessage(*Plain), "binary 01");
  // The log names the proxy and login, and the loop below checks that the password appears on no
  // log line.
  EXPECT_TRUE(HasLine(Log, "D Websocket configured with proxy: 127.0.0.1:" +
                               std::to_string(Proxy->Port("proxy")) + " login=alice"));
  for (const auto& line : Log.Lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  Manager = nullptr;

  TManagerEvents events;
  // With the wrong password the proxy answers 407, and the manager reports one error and never
  // connects.
  auto refused = NewWebSocketManager(
      MakeKVX<test::TKVXFixedProxyRetriever>("127.0.0.1", Proxy->Port("proxy"), "alice", "bad"),
      Fast());
  events.Attach(*refused);
  refused->DisableTLS();
  refused->DisableEventInMainThread();
  refused->Connect("127.0.0.1", "/p", port);
  ASSERT_TRUE(events.WaitOffMainLoop("error"));
  EXPECT_EQ(events.Events(), std::vector<std::string>{
                                 "error proxy 127.0.0.1:" + std::to_string(Proxy->Port("proxy")) +
                                 " refused the tunnel: status 407"});
}

TEST_F(KVXWebSocketManagerPeerTest, ConnectTimeoutIsAnError) {
  test::TKVXSilentListener silent;
  TKVXWebSocketTimeouts timeouts = Fast();
  // A short connect timeout, so the attempt against the silent listener ends as an error well
  // within the 10-second wait.
  timeouts.ConnectTimeout = 100;
  Make(nullptr, timeouts);
  Manager->DisableTLS();
  Manager->DisableEventInMainThread();
  Manager->Connect("127.0.0.1", "/", silent.Port);
  ASSERT_TRUE(Events.WaitOffMainLoop("error"));
  EXPECT_EQ(Events.Events()[0].rfind("error cannot connect to 127.0.0.1:", 0), 0u);
  EXPECT_FALSE(Manager->Connected());
}

TEST(KVXWebSocketManagerTest, WrongParametersAndWritesWhileUnconnectedOnlyLog) {
  test::TLogCapture log;
  TManagerEvents events;
  // An inactive retriever with an empty host; it records each URL it is asked about.
  auto retriever = MakeKVX<test::TKVXFixedProxyRetriever>("", 0);
  auto manager = NewWebSocketManager(retriever);
  events.Attach(*manager);
  // An empty host, port 0 and a negative port are each refused with a warning before any proxy
  // lookup.
  manager->Connect("", "/p", 80);
  manager->Connect("host", "/p", 0);
  manager->Connect("host", "/p", -1);
  manager->WriteText("x");
  manager->WriteBinary({1});
  // Drains the main loop so that any event posted for the main thread would already have arrived.
  testing::DrainMainLoop();
  EXPECT_TRUE(events.Events().empty());
  EXPECT_TRUE(retriever->Asked().empty());  // nothing was configured
  for (const char* line :
       {"W TKVXWebSocketManagerImpl trying to connect using wrong parameters ( /p 80)",
        "W TKVXWebSocketManagerImpl trying to connect using wrong parameters (host /p 0)",
        "W TKVXWebSocketManagerImpl trying to connect using wrong parameters (host /p -1)",
        "D TKVXWebSocketManagerImpl.WriteText: can not send msg if not connected",
        "D TKVXWebSocketManagerImpl.WriteBinary: can not send msg if not connected"})
    EXPECT_TRUE(HasLine(log, line)) << line;
}

TEST(KVXWebSocketManagerTest, ProxyIsAskedForTheHttpsUrlWithoutPortSuffixFor443) {
  auto retriever = MakeKVX<test::TKVXFixedProxyRetriever>("", 0);  // inactive: direct
  TManagerEvents events;
  auto manager = NewWebSocketManager(retriever, Fast());
  events.Attach(*manager);
  manager->DisableEventInMainThread();
  // Port 443 is left out of the URL handed to the retriever.
  manager->Connect("127.0.0.1", "/duva/vcc", 443);
  manager = nullptr;  // the connection attempt ends with the manager
  EXPECT_EQ(retriever->Asked(), std::vector<std::string>{"https://127.0.0.1"});
}

}  // namespace
}  // namespace kvx
