/*
 * Drives the HTTP tunnel manager directly against the Python tunnel peer, which writes each
 * request it gets as a "REQ " JSON line with method, path, content length, query pairs and
 * connection id. A connect is seen as one GET, then an empty POST, then a streaming POST, all with
 * the same user name: the nickname plus a random hex suffix. The fixture starts the peer with the
 * loopback certificate, builds a tunnel with security on that delivers messages to a collecting
 * receiver, and describes the server by loopback address, tunnel port and login. Peer flags and
 * control lines ("refuse", silences, linger, NTLM, early answers) set up each case. The cases
 * check the request queries, NTLM, GET retries, the proxy probe, connection replacement under a
 * small content length, a refused replacement, read time-outs and prompt disconnect.
 */
#include "comm/network/tunnel/KVXHTTPTunnelClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "KVXPythonPeer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "KVXTunnelTestSupport.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "foundation/os/KVXLoginPasswordRequest.h"

namespace kvx {
namespace {

using test::Numbered;
using test::TCollectingReceiver;
using test::TestPKI;
using test::TKVXPythonPeer;

// Records the log and wakes a waiter on each debug line.
class TWaitingLog : public test::TRecordingLog {
 public:
  // The base records the line first, so a woken waiter finds it in Lines(); notifying under FLock
  // means a waiter between its check and its wait cannot miss the wake.
  void LogDebug(TKVXLogSelf ASelf, std::string_view AMsg) override {
    test::TRecordingLog::LogDebug(ASelf, AMsg);
    std::lock_guard lock(FLock);
    FChanged.notify_all();
  }
  // Each wake rescans every recorded line from the start; found stays empty until a pass matches,
  // and after 10 seconds with no match the empty vector is returned.
  std::vector<std::string> WaitForPrefix(const std::string& APrefix) {
    std::unique_lock lock(FLock);
    std::vector<std::string> found;
    FChanged.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const std::string& line : Lines())
        if (line.rfind(APrefix, 0) == 0) found.push_back(line);
      return !found.empty();
    });
    return found;
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
};

// The peer sends the query as [name, value] pairs in request order, so comparing these vectors
// checks order as well as content.
std::vector<std::pair<std::string, std::string>> QueryOf(const nlohmann::json& AReq) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& f : AReq["query"]) fields.emplace_back(f[0], f[1]);
  return fields;
}

class KVXHTTPTunnelPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
  }
  std::unique_ptr<TKVXPythonPeer> StartPeer(std::vector<std::string> AExtra = {}) {
    std::vector<std::string> args = {"--cert", TestPKI().Loopback.Chain, "--key",
                                     TestPKI().Loopback.Key};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    auto peer = std::make_unique<TKVXPythonPeer>("http_tunnel.py", args);
    EXPECT_TRUE(peer->Ready());
    return peer;
  }
  // Every tunnel built here passes false and no cache; the proxy test builds its own with true and
  // a recording cache.
  TIdThreadPtr<TKVXHTTPTunnelClientMgr> NewTunnel() {
    auto tunnel = NewIdThread<TKVXHTTPTunnelClientMgr>(false, nullptr);
    tunnel->SetSecurity(true, "");
    tunnel->SetMsgReceiver(Received);
    return tunnel;
  }
  // The login set here is what the POSTs carry as their "login" field.
  TKVXServer ServerOf(const TKVXPythonPeer& APeer) {
    TKVXServer server;
    server.SetAddress("127.0.0.1");
    server.SetTCPPort(APeer.Port("tunnel"));
    server.SetLogin("bob@example.org");
    return server;
  }
  TKVXPtr<TCollectingReceiver> Received = MakeKVX<TCollectingReceiver>();
};

TEST_F(KVXHTTPTunnelPeerTest, GetAndPostCarryTheirQueriesAndOneUserName) {
  auto peer = StartPeer();
  auto tunnel = NewTunnel();
  ASSERT_TRUE(tunnel->Connect("alice", ServerOf(*peer), "Linux 6.1", "m-17"));
  // The suffix is read back from the tunnel, so the expected user name matches whatever random
  // value this connect drew.
  const std::string user = "alice" + tunnel->GetRandomSuffix();
  EXPECT_EQ(tunnel->GetRandomSuffix().find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto get = peer->Next("REQ ");
  ASSERT_TRUE(get);
  EXPECT_EQ((*get)["method"], "GET");
  EXPECT_EQ((*get)["path"], "/KVX_http_tunneled_connection/index.html");
  // The peer reports -1 for the GET's content length, while its query carries the same number that
  // the streaming POST declares.
  EXPECT_EQ((*get)["contentlength"], -1);
  using TQuery = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(QueryOf(*get), (TQuery{{"username", user},
                                   {"meetingid", "m-17"},
                                   {"contentlength", "2146435072"},
                                   {"transportlayer", "HTTPS"}}));
  // Both POSTs carry this query, with login and OS version that the GET leaves out.
  const TQuery postQuery = {{"username", user},
                            {"meetingid", "m-17"},
                            {"transportlayer", "HTTPS"},
                            {"login", "bob@example.org"},
                            {"osversion", "Linux 6.1"}};
  // Requests come in the order GET, empty POST, streaming POST.
  const auto empty = peer->Next("REQ ");
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["method"], "POST");
  EXPECT_EQ((*empty)["contentlength"], 0);
  EXPECT_EQ(QueryOf(*empty), postQuery);
  const auto stream = peer->Next("REQ ");
  ASSERT_TRUE(stream);
  EXPECT_EQ((*stream)["contentlength"], 2146435072);
  EXPECT_EQ(QueryOf(*stream), postQuery);
  EXPECT_TRUE(tunnel->GetConnected());

  // Send returns the number of bytes it took; the peer echoes them back through the GET side to
  // the collecting receiver.
  EXPECT_EQ(tunnel->Send(Numbered(1, 100)), 100);
  const auto got = Received->WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Numbered(1, 100));
  tunnel->Disconnect();
  EXPECT_FALSE(tunnel->GetConnected());
}

// Gives fixed domain credentials and true for every request and ignores the validator, so an NTLM
// exchange runs without any prompt.
class TFixedRequester : public TKVXInterfacedObject, public IKVXLoginPasswordRequester {
 public:
  bool Request(std::string_view, std::string& ALogin, std::string& APassword,
               const TKVXPtr<IKVXLoginPasswordValidator>&) override {
    ALogin = "EXAMPLE\\bob";
    APassword = "secret";
    return true;
  }
};

TEST_F(KVXHTTPTunnelPeerTest, NtlmChallengeMakesTheNextPostTheStream) {
  auto peer = StartPeer({"--ntlm-post"});
  auto tunnel = NewTunnel();
  // The requester goes on the send client before Connect, because the challenge arrives on the
  // POSTs.
  tunnel->SendClient().SetLoginPasswordRequester(MakeKVX<TFixedRequester>());
  ASSERT_TRUE(tunnel->Connect("alice", ServerOf(*peer), "Linux", "m"));
  ASSERT_TRUE(peer->Next("REQ "));  // the GET
  std::vector<int64_t> posts;
  for (int i = 0; i < 3; ++i) {
    const auto post = peer->Next("REQ ");
    ASSERT_TRUE(post);
    posts.push_back((*post)["contentlength"]);
  }
  // No credentials, then the NEGOTIATE; the AUTHENTICATE rides on the stream.
  EXPECT_EQ(posts, (std::vector<int64_t>{0, 0, 2146435072}));
  EXPECT_EQ(tunnel->Send(Numbered(1, 10)), 10);
  EXPECT_EQ(Received->WaitFor(1).size(), 1u);
  tunnel->Disconnect();
}

// After an answer (a redirect here), up to two silent GETs are sent again; a third ends it.
TEST_F(KVXHTTPTunnelPeerTest, GetRetriesAtMostTwoTimeOutsAfterAnAnswer) {
  for (const auto& [silences, connects] : {std::pair{2, true}, std::pair{3, false}}) {
    SCOPED_TRACE(silences);
    auto peer = StartPeer({"--get-silences", std::to_string(silences)});
    auto tunnel = NewTunnel();
    // A short response time-out makes each GET the peer leaves silent fail quickly, so the retries
    // fit in the test.
    tunnel->ReceiveClient().GetTimeOutManager().SetResponseTimeOut(300);
    EXPECT_EQ(tunnel->Connect("alice", ServerOf(*peer), "Linux", "m"), connects);
    // Redirected, then the silences, then (two silences only) the one answered 200.
    int gets = 0;
    // Four GETs are read in both cases: a redirect, two silences and the answered one; or a
    // redirect and three silences, after which Connect has already failed.
    while (gets < 4) {
      const auto req = peer->Next("REQ ");
      ASSERT_TRUE(req);
      if ((*req)["method"] == "GET") ++gets;
    }
    tunnel->Disconnect();
  }
}

// Knows no proxy for any URL; records what the probe stores.
class TRecordingProxyCache : public TKVXInterfacedObject,
                             public IKVXProxySettingsCache,
                             public IKVXProxySettingsRetriever {
 public:
  // Knows no proxy for any URL, so the probe always goes direct; Add and Remove leave a trace in
  // Events.
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string&) override { return nullptr; }
  void Clear() override {}
  void Add(const std::string&, const TKVXPtr<IKVXProxySettings>& ASettings) override {
    Events += ASettings->GetActive() ? "add active;" : "add inactive;";
  }
  void Remove(const std::string&) override { Events += "remove;"; }
  std::string Events;
};

TEST_F(KVXHTTPTunnelPeerTest, ProxyProbeKeepsADirect200AndDropsAnyOtherAnswer) {
  struct TCase {
    std::vector<std::string> PeerArgs;
    std::string CacheEvents;
    std::string Outcome;
  };
  // A direct 200 keeps the inactive settings; with --get-silences 0 the probe is redirected, so
  // the settings are added and then removed, and Connect still succeeds in both cases.
  const TCase cases[] = {
      {{}, "add inactive;", "HTTP tunnel skip proxy retriever succeed"},
      {{"--get-silences", "0"},
       "add inactive;remove;",  // the probe is redirected
       "HTTP tunnel skip proxy retriever failed, cleanup connection"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Outcome);
    test::TLogCapture log;
    auto peer = StartPeer(c.PeerArgs);
    auto cache = MakeKVX<TRecordingProxyCache>();
    auto tunnel = NewIdThread<TKVXHTTPTunnelClientMgr>(true, cache);
    tunnel->SetSecurity(true, "");
    tunnel->SetMsgReceiver(Received);
    EXPECT_TRUE(tunnel->Connect("alice", ServerOf(*peer), "Linux", "m"));
    EXPECT_EQ(cache->Events, c.CacheEvents);
    // The receive client's connect time-out is 4000 after the probe, whichever outcome it had.
    EXPECT_EQ(tunnel->ReceiveClient().ConnectTimeout, 4000);
    bool found = false;
    // The outcome appears only in the captured log, so every line is searched for it.
    for (const std::string& line : log.Lines()) found |= line.find(c.Outcome) != std::string::npos;
    EXPECT_TRUE(found);
    tunnel->Disconnect();
  }
}

TEST_F(KVXHTTPTunnelPeerTest, StreamingPostAnsweredWithin250MsFailsTheConnect) {
  auto peer = StartPeer({"--answer-stream"});
  auto tunnel = NewTunnel();
  EXPECT_FALSE(tunnel->Connect("alice", ServerOf(*peer), "Linux", "m"));
}

TEST_F(KVXHTTPTunnelPeerTest, SmallLimitsCarryEveryMessageOnceInOrderAcrossReplacements) {
  test::TLogCapture log;
  auto peer = StartPeer();
  auto tunnel = NewTunnel();
  // The messages total 115660 - 2940 + 70000 = 182720 bytes, and message 20 alone is 70000, so a
  // 40000 limit forces several replacements of each side.
  tunnel->SetMaxContentLength(40000);
  std::vector<bool> waits;
  tunnel->FOnWaitForANewSendConnection = [&](bool AValue) { waits.push_back(AValue); };
  ASSERT_TRUE(tunnel->Connect("carol", ServerOf(*peer), "Linux", "m"));
  std::vector<TKVXBytes> sent;
  for (uint32_t i = 0; i < 40; ++i) sent.push_back(Numbered(i, i == 20 ? 70000 : 1000 + i * 97));
  EXPECT_TRUE(test::SendEachThroughTheTunnel(*tunnel, sent));
  const auto got = Received->WaitFor(sent.size());
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i], sent[i]) << i;
  EXPECT_FALSE(waits.empty());
  // An even number of callbacks, as when each wait set on the sender is later cleared.
  EXPECT_EQ(waits.size() % 2, 0u);
  const test::TTunnelReconnects reconnects = test::CountTunnelReconnects(log.Lines());
  EXPECT_GE(reconnects.Send, 3u);
  EXPECT_GE(reconnects.Receive, 3u);
  EXPECT_TRUE(tunnel->GetConnected());
  tunnel->Disconnect();
}

// The empty POST goes as HTTP/1.0 with "Connection: close" and the server closes after its
// answer: the streaming POST goes on a new connection, also while that close is on its way.
TEST_F(KVXHTTPTunnelPeerTest, AConnectionTheServerClosesIsNeverWrittenOnAgain) {
  // The peer keeps its closed connection around for 300 ms, so the streaming POST is sent while
  // the close of the empty POST's connection is still arriving.
  auto peer = StartPeer({"--linger-ms", "300"});
  auto tunnel = NewTunnel();
  ASSERT_TRUE(tunnel->Connect("frank", ServerOf(*peer), "Linux", "m"));
  const auto get = peer->Next("REQ "), empty = peer->Next("REQ "), stream = peer->Next("REQ ");
  ASSERT_TRUE(get && empty && stream);
  EXPECT_EQ((*empty)["contentlength"], 0);
  EXPECT_EQ((*stream)["contentlength"], 2146435072);
  // Different connection ids show the streaming POST did not reuse the connection the server
  // closed.
  EXPECT_NE((*empty)["conn"], (*stream)["conn"]);
  EXPECT_EQ(tunnel->Send(Numbered(3, 50)), 50);
  EXPECT_EQ(Received->WaitFor(1).size(), 1u);
  tunnel->Disconnect();
}

// A replacement of the send side that the server refuses: the tunnel is lost and its owner
// hears it, instead of a tunnel that stalls while it still counts as connected.
TEST_F(KVXHTTPTunnelPeerTest, ASendReplacementThatCannotComeIsALoss) {
  auto peer = StartPeer();
  auto tunnel = NewTunnel();
  tunnel->SetMaxContentLength(40000);
  std::atomic<int> losses{0};
  tunnel->FOnDisconnect = [&] { ++losses; };
  ASSERT_TRUE(tunnel->Connect("gina", ServerOf(*peer), "Linux", "m"));
  // Waiting for the peer's "REFUSE " line makes sure the refusal is set up before the sends begin.
  peer->WriteLine("refuse");
  ASSERT_TRUE(peer->Next("REFUSE "));
  // 80 messages of 1000 bytes go past the 40000 limit, so a replacement is needed; the loop stops
  // at the first loss.
  for (uint32_t i = 0; i < 80 && losses == 0; ++i) tunnel->Send(Numbered(i, 1000));
  EXPECT_EQ(losses, 1);
  EXPECT_FALSE(tunnel->GetConnected());
  tunnel->Disconnect();
}

TEST_F(KVXHTTPTunnelPeerTest, ReadTimeOutIsLoggedAndReadingGoesOn) {
  const auto log = MakeKVX<TWaitingLog>();
  // The global log is replaced before the peer and tunnel exist, so their debug lines are caught,
  // and it is reset at the end.
  SetGlobalUtilsLog(log);
  auto peer = StartPeer();
  auto tunnel = NewTunnel();
  // A read time-out of 150 makes the idle GET time out quickly; the test then checks that this is
  // only logged.
  tunnel->SetReadTimeOut(150);
  ASSERT_TRUE(tunnel->Connect("dave", ServerOf(*peer), "Linux", "m"));
  const auto lines = log->WaitForPrefix("D RECV: ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("D RECV: TKVXHTTPTunnelClientMgr.Receive EIdReadTimeout", 0), 0u)
      << lines[0];
  EXPECT_TRUE(tunnel->GetConnected());
  tunnel->Send(Numbered(7, 10));
  EXPECT_EQ(Received->WaitFor(1).size(), 1u);
  tunnel->Disconnect();
  SetGlobalUtilsLog(nullptr);
}

TEST_F(KVXHTTPTunnelPeerTest, DisconnectEndsABlockedReadAtOnce) {
  auto peer = StartPeer();
  auto tunnel = NewTunnel();
  ASSERT_TRUE(tunnel->Connect("erin", ServerOf(*peer), "Linux", "m"));
  const auto start = std::chrono::steady_clock::now();
  tunnel->Disconnect();
  // Disconnect must not wait for the blocked read to time out; five seconds is the allowed bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(tunnel->GetConnected());
}

}  // namespace
}  // namespace kvx
