// The proxy manager against Python peers on loopback: an origin (plain and TLS) and a
// forwarding and CONNECT proxy, both recording what they receive.
#include "comm/proxy/KVXProxyManager.h"

#include <zlib.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "KVXPythonPeer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

using test::RecordedField;
using test::TestPKI;
using test::TKVXPythonPeer;

std::string Pattern(size_t AN) {
  std::string s(AN, '\0');
  for (size_t i = 0; i < AN; ++i) s[i] = char(i % 251);
  return s;
}

// Fails each request it is told about with a retry answer first, then declines.
class TRetryOnceHandler : public TKVXInterfacedObject, public IKVXExceptionHandler {
 public:
  explicit TRetryOnceHandler(TKVXProxyManager* AManager) : FManager(AManager) {}
  bool Handle(const std::exception& AException, const std::vector<std::string>& AArgs) override {
    Arguments.push_back(AArgs.empty() ? "" : AArgs[0]);
    ProxyUserAtCall.push_back(FManager->ProxyParams().ProxyUsername);
    return Arguments.size() == 1;
  }
  std::vector<std::string> Arguments, ProxyUserAtCall;

 private:
  TKVXProxyManager* FManager;
};

// Moves the clock until the waiting call returns: a move made before the call started its wait
// would otherwise be lost on it.
template <class T>
T AdvanceUntilDone(TKVXManualClock& AClock, std::future<T>& AFuture, uint32_t AStep) {
  for (int i = 0;
       i < 1000 && AFuture.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
    AClock.Advance(AStep);
  return AFuture.get();
}

class KVXProxyManagerPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& pki = TestPKI();
    Origin = new TKVXPythonPeer(
        "http_origin.py",
        {"--listen", "plain:plain", "--listen", "tls:tls:" + pki.Host.Chain + ":" + pki.Host.Key,
         "--listen", "loopback:tls:" + pki.Loopback.Chain + ":" + pki.Loopback.Key, "--listen",
         "other:tls:" + pki.OtherHost.Chain + ":" + pki.OtherHost.Key});
    Proxy = new TKVXPythonPeer("http_proxy.py", {"--map", "test.kvx.example=127.0.0.1"});
  }
  static void TearDownTestSuite() {
    delete Origin;
    delete Proxy;
    Origin = Proxy = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(Origin->Ready());
    ASSERT_TRUE(Proxy->Ready());
    Origin->Drain();
    Proxy->Drain();
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
    Manager = MakeKVX<TKVXProxyManager>();
  }

  static std::string PlainURL(const std::string& APath) {
    return "http://127.0.0.1:" + std::to_string(Origin->Port("plain")) + APath;
  }
  static std::string TlsURL(const std::string& APath, const char* AListener = "tls") {
    return std::string("https://") + test::TKVXTestPKI::HostName + ":" +
           std::to_string(Origin->Port(AListener)) + APath;
  }
  static std::string LoopbackTlsURL(const std::string& APath) {
    return "https://127.0.0.1:" + std::to_string(Origin->Port("loopback")) + APath;
  }
  void UseProxy() {
    Manager->SetProxySettings(
        MakeKVX<test::TKVXFixedProxyRetriever>("127.0.0.1", Proxy->Port("proxy")));
  }

  static TKVXPythonPeer* Origin;
  static TKVXPythonPeer* Proxy;
  TKVXPtr<TKVXProxyManager> Manager;
  test::TLogCapture Log;
};
TKVXPythonPeer* KVXProxyManagerPeerTest::Origin = nullptr;
TKVXPythonPeer* KVXProxyManagerPeerTest::Proxy = nullptr;

TEST_F(KVXProxyManagerPeerTest, RequestLineAndFieldsPerMethod) {
  // Get: HTTP/1.0 for GET, the program's User-Agent.
  EXPECT_EQ(Manager->Get(PlainURL("/hello")), "hello");
  auto get = Origin->Next("REQ ");
  ASSERT_TRUE(get);
  EXPECT_EQ((*get)["version"], "HTTP/1.0");
  EXPECT_EQ(RecordedField(*get, "User-Agent"), "Varnel/3.0");
  EXPECT_FALSE(RecordedField(*get, "Content-Type"));

  struct {
    std::string Method;
    std::optional<std::string> ContentType;
  } cases[] = {{"GET", std::nullopt}, {"POST", "application/octet-stream"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    auto manager = MakeKVX<TKVXProxyManager>();
    manager->Request().Method = c.Method;
    manager->Request().URL = PlainURL("/hello");
    const std::string body = "data";
    manager->SendRequestOnly(c.Method == "POST" ? &body : nullptr);
    ASSERT_TRUE(manager->ReadResponse(5000));
    EXPECT_EQ(manager->Response().ResponseCode, 200);
    auto recorded = Origin->Next("REQ ");
    ASSERT_TRUE(recorded);
    EXPECT_EQ((*recorded)["method"], c.Method);
    EXPECT_EQ((*recorded)["version"], "HTTP/1.0");
    EXPECT_EQ(RecordedField(*recorded, "Content-Type"), c.ContentType);
    EXPECT_FALSE(RecordedField(*recorded, "User-Agent"));
    EXPECT_EQ(RecordedField(*recorded, "Connection"), "close");
    EXPECT_EQ(RecordedField(*recorded, "Pragma"), "no-cache");
    EXPECT_EQ(RecordedField(*recorded, "Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(RecordedField(*recorded, "Accept"), "*/*");
  }

  // Secured: the CONNECT and the request inside the tunnel go out as HTTP/1.1.
  UseProxy();
  Manager->SetSecuredState(true);
  EXPECT_EQ(Manager->Get(TlsURL("/hello")), "hello");
  auto connect = Proxy->Next("REQ ");
  ASSERT_TRUE(connect);
  EXPECT_EQ((*connect)["method"], "CONNECT");
  EXPECT_EQ((*connect)["version"], "HTTP/1.1");
  EXPECT_EQ((*connect)["target"],
            std::string(test::TKVXTestPKI::HostName) + ":" + std::to_string(Origin->Port("tls")));
  auto inner = Origin->Next("REQ ");
  ASSERT_TRUE(inner);
  EXPECT_EQ((*inner)["version"], "HTTP/1.1");
  EXPECT_EQ((*inner)["target"], "/hello");
}

TEST_F(KVXProxyManagerPeerTest, DirectProxiedAndTunnelled) {
  EXPECT_EQ(Manager->Get(LoopbackTlsURL("/hello")), "hello");
  EXPECT_EQ((*Origin->Next("REQ "))["target"], "/hello");

  UseProxy();
  EXPECT_EQ(Manager->Get(PlainURL("/big?n=3000")), Pattern(3000));
  auto proxied = Proxy->Next("REQ ");
  ASSERT_TRUE(proxied);
  EXPECT_EQ((*proxied)["target"], PlainURL("/big?n=3000"));
  EXPECT_EQ((*Origin->Next("REQ "))["target"], "/big?n=3000");

  EXPECT_EQ(Manager->Get(TlsURL("/hello")), "hello");
  EXPECT_EQ((*Proxy->Next("REQ "))["method"], "CONNECT");
}

// Through the proxy the TLS check is the target's: a target presenting another host's
// certificate is refused even though the proxy answered.
TEST_F(KVXProxyManagerPeerTest, TunnelledTLSChecksTheTarget) {
  UseProxy();
  try {
    Manager->Get(TlsURL("/hello", "other"));
    FAIL() << "no exception";
  } catch (const EIdOSSLUnderlyingCryptoError& e) {
    EXPECT_EQ(e.Reason(), TKVXTLSFailureReason::tfrChainOrHost);
  }
  EXPECT_EQ((*Proxy->Next("REQ "))["method"], "CONNECT");
  EXPECT_EQ(Manager->GetProxyServer(), "kvx-test-proxy");
  const auto lines = Log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l == "W VerifyPeer: server hostname: test.kvx.example";
  }));
}

TEST_F(KVXProxyManagerPeerTest, RedirectLeavesNoBodyAndNoAuthorization) {
  Manager->Request().Username = "user";
  Manager->Request().Password = TKVXSecureString::FromString("secret");
  Manager->Request().BasicByDefault = true;
  std::string content = "kept:";
  Manager->Get(PlainURL("/redirect?to=/hello"), content);
  EXPECT_EQ(content, "kept:hello");
  auto first = Origin->Next("REQ ");
  auto second = Origin->Next("REQ ");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(RecordedField(*first, "Authorization"));
  EXPECT_EQ((*second)["target"], "/hello");
  EXPECT_FALSE(RecordedField(*second, "Authorization"));
  const auto lines = Log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l == "D Redirected to " + PlainURL("/hello") + " (HTTP/1.1 302 Found)";
  }));
  for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

// The client under the manager: a redirect to another origin leaves the credentials behind
// (the request's authentication, Authorization and Cookie fields) and takes no body along, and
// https never goes on over http; within one origin all of it follows.
TEST_F(KVXProxyManagerPeerTest, RedirectsKeepCredentialsAndBodiesToTheirOrigin) {
  TKVXHttpClient client;
  auto& request = client.Request();
  request.Username = "user";
  request.Password = TKVXSecureString::FromString("secret");
  request.BasicByDefault = true;
  request.CustomHeaders.Set("Cookie", "session=1");
  const auto next = [&] { return Origin->Next("REQ "); };

  EXPECT_EQ(client.Get(PlainURL("/redirect?to=/hello")), "hello");
  auto first = next(), same = next();
  ASSERT_TRUE(first && same);
  EXPECT_TRUE(RecordedField(*same, "Authorization") && RecordedField(*same, "Cookie"));

  EXPECT_EQ(client.Get(PlainURL("/redirect?to=" + LoopbackTlsURL("/hello"))), "hello");
  first = next();
  auto other = next();
  ASSERT_TRUE(first && other);
  EXPECT_EQ((*other)["listener"], "loopback");
  EXPECT_FALSE(RecordedField(*other, "Authorization"));
  EXPECT_FALSE(RecordedField(*other, "Cookie"));
  // Left behind for the redirect only: the next request to the first origin has them again.
  EXPECT_EQ(client.Get(PlainURL("/hello")), "hello");
  const auto again = next();
  ASSERT_TRUE(again);
  EXPECT_TRUE(RecordedField(*again, "Authorization") && RecordedField(*again, "Cookie"));

  std::string content;
  try {
    client.Get(LoopbackTlsURL("/redirect?to=" + PlainURL("/hello")));
    FAIL() << "no exception";
  } catch (const EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 302);
  }
  try {
    client.Post(PlainURL("/redirect?code=307&to=" + LoopbackTlsURL("/echo")), "body", content);
    FAIL() << "no exception";
  } catch (const EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 307);
  }
  content.clear();
  client.Post(PlainURL("/redirect?code=307&to=/echo"), "body", content);
  EXPECT_EQ(content, "body");
  // Of the refused ones only the redirecting request arrived.
  std::vector<std::string> targets;
  while (auto r = Origin->Next("REQ ", std::chrono::milliseconds(500)))
    targets.push_back((*r)["target"]);
  EXPECT_EQ(targets.size(), 4u);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/hello"), 0);
}

TEST_F(KVXProxyManagerPeerTest, KeepAliveErrorsAndRedirectLoops) {
  EXPECT_EQ(Manager->Get(PlainURL("/hello")), "hello");
  EXPECT_EQ(Manager->Get(PlainURL("/hello")), "hello");
  const auto first = Origin->Next("REQ "), second = Origin->Next("REQ ");
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)["conn"], (*second)["conn"]);

  EXPECT_THROW(Manager->Get(PlainURL("/truncated")), EIdConnClosedGracefully);
  try {
    Manager->Get(PlainURL("/loop"));
    FAIL() << "no exception";
  } catch (const EIdException& e) {
    EXPECT_STREQ(e.what(), "Too many redirects (16)");
  }
  try {
    Manager->Get(PlainURL("/nothing"));
    FAIL() << "no exception";
  } catch (const EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 404);
    EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(e.Shown());
  }
  try {
    Manager->Get(PlainURL("/status?code=700"));
    FAIL() << "no exception";
  } catch (const EIdException& e) {
    EXPECT_STREQ(e.what(), "Undefined situation");
  }
  try {
    Manager->Get(PlainURL("/bighead"));
    FAIL() << "no exception";
  } catch (const EIdException& e) {
    EXPECT_STREQ(e.what(), "Invalid HTTP response: header limit exceeded");
  }
  // Text that would add fields or requests of its own never leaves.
  EXPECT_THROW(Manager->Get(PlainURL("/hello\r\nX-Injected: 1")), EIdException);
}

TEST_F(KVXProxyManagerPeerTest, ContentCodingsAndChunks) {
  const std::string expected = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "compressed hello ";
    return s;
  }();
  EXPECT_EQ(Manager->Get(PlainURL("/gzip")), expected);
  EXPECT_EQ(Manager->Get(PlainURL("/deflate")), expected);
  EXPECT_EQ(Manager->Get(PlainURL("/chunked?n=2500")), Pattern(2500));
  EXPECT_EQ(Manager->Get(PlainURL("/close?n=70000")), Pattern(70000));
  EXPECT_EQ(Manager->Get(LoopbackTlsURL("/chunked?n=70000")), Pattern(70000));
}

// What a hostile server sends ends at the caller's bound with the typed error, and the peak
// memory of the whole process grows by a few times that bound at most: reading by what the
// server announced, or inflating without a bound, took 200 MiB to 100 GB here.
TEST_F(KVXProxyManagerPeerTest, HostileBodiesStopAtTheCallersBound) {
  constexpr uint64_t KBound = 4 << 20;
  const char* paths[] = {
      "/lie?n=1073741824",    // 1 GiB announced, 10 bytes sent, then silence
      "/lie?n=100000000000",  // 100 GB announced
      "/bomb?n=200",          // 200 KB of gzip that inflate to 200 MiB
      "/chunked?n=8388608",   // chunked past the bound
      "/close?n=8388608",     // read to the close past the bound
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    test::ResetPeakResidentMemory();
    const long before = test::StatusKiB("VmRSS");
    auto manager = MakeKVX<TKVXProxyManager>();
    manager->MaxResponseBytes = KBound;
    try {
      manager->Get(PlainURL(path));
      FAIL() << "no exception";
    } catch (const EIdHTTPBodyTooLarge& e) {
      EXPECT_EQ(e.Maximum(), KBound);
    }
    EXPECT_FALSE(manager->Connected());
    EXPECT_LT(test::StatusKiB("VmHWM") - before, long(12 * KBound / 1024)) << before;
  }
  // Within the bound the same answers are read whole.
  Manager->MaxResponseBytes = KBound;
  EXPECT_EQ(Manager->Get(PlainURL("/bomb?n=2")), std::string(2 << 20, '\0'));
  EXPECT_EQ(Manager->Get(PlainURL("/chunked?n=4194304")), Pattern(4194304));
}

TEST_F(KVXProxyManagerPeerTest, AdaptiveResponseTimeOutWithInterimAnswers) {
  auto clock = MakeKVX<TKVXManualClock>(5000);
  Manager->SetClock(clock);
  EXPECT_EQ(Manager->GetTimeOutManager().GetResponseTimeOut(), 35000);
  const struct {
    uint32_t RoundTrip;
    int Expected;
  } steps[] = {{300, 1750}, {1200, 2400}};
  for (const auto& step : steps) {
    Manager->Disconnect();
    Manager->Request().Method = "GET";
    Manager->Request().URL = PlainURL("/continue");
    Manager->SendRequestOnly();
    clock->Advance(step.RoundTrip);
    ASSERT_TRUE(Manager->ReadResponse(-1));
    EXPECT_EQ(Manager->Response().ResponseCode, 200);
    EXPECT_EQ(Manager->GetTimeOutManager().GetResponseTimeOut(), step.Expected);
  }
  const auto lines = Log.Lines();
  EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                         "D TKVXProxyTimeoutManager.GotResponse in: 1200 ms") == 1);
  EXPECT_TRUE(std::count(lines.begin(), lines.end(),
                         "D TKVXProxyManager.ReadResponse timeout=1750 ms") == 1);
}

TEST_F(KVXProxyManagerPeerTest, ReadResponseFalseAtTheDeadline) {
  auto clock = MakeKVX<TKVXManualClock>(1);
  Manager->SetClock(clock);
  Manager->Request().URL = PlainURL("/silent");
  Manager->SendRequestOnly();
  auto read = std::async(std::launch::async, [&] { return Manager->ReadResponse(500); });
  EXPECT_FALSE(AdvanceUntilDone(*clock, read, 100));
  const auto lines = Log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "D TKVXProxyManager.ReadResponse timeout reached=True"),
            1);
}

TEST_F(KVXProxyManagerPeerTest, AfterTheHeadTheConnectionIsAByteStream) {
  Manager->Request().URL = PlainURL("/stream");
  Manager->SendRequestOnly();
  ASSERT_TRUE(Manager->ReadResponse(5000));
  std::string received;
  char buffer[64];
  while (received.size() < 7) received.append(buffer, Manager->ReadBytes(buffer, 64, 5000));
  EXPECT_EQ(received, "welcome");
  Manager->WriteBytes("ping");
  received.clear();
  while (received.size() < 4) received.append(buffer, Manager->ReadBytes(buffer, 64, 5000));
  EXPECT_EQ(received, "ping");
}

TEST_F(KVXProxyManagerPeerTest, HandlerRetriesOnceWithClearedCredentialsThenDeclines) {
  UseProxy();
  Manager->ProxyParams().ProxyUsername = "proxyuser";
  Manager->ProxyParams().ProxyPassword = TKVXSecureString::FromString("proxypass");
  auto handler = MakeKVX<TRetryOnceHandler>(Manager.get());
  Manager->SetHTTPRequestExceptionHandler(handler);
  const std::string url = PlainURL("/status?code=500");
  try {
    Manager->Get(url);
    FAIL() << "no exception";
  } catch (const EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 500);
    EXPECT_EQ(e.ErrorMessage(), "status body");
    EXPECT_TRUE(e.Shown());
  }
  EXPECT_EQ(handler->Arguments, (std::vector<std::string>{url, url}));
  EXPECT_EQ(handler->ProxyUserAtCall, (std::vector<std::string>{"proxyuser", ""}));
  const auto lines = Log.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "D [HTTP] GET " + url + "\r\nError: HTTP/1.1 500 Status"),
            2);
}

TEST_F(KVXProxyManagerPeerTest, RefusedAndSilentPorts) {
  test::TKVXSilentListener silent;
  const int refusedPort = [] {
    test::TKVXSilentListener closed;
    return closed.Port;
  }();
  try {
    Manager->Get("http://127.0.0.1:" + std::to_string(refusedPort) + "/");
    FAIL() << "no exception";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 111);
    EXPECT_EQ(std::string(e.what()).rfind("Socket Error # 111", 0), 0u);
  }

  auto clock = MakeKVX<TKVXManualClock>(1);
  Manager->SetClock(clock);
  auto get = std::async(std::launch::async, [&] {
    Manager->Get("http://127.0.0.1:" + std::to_string(silent.Port) + "/");
  });
  EXPECT_THROW(AdvanceUntilDone(*clock, get, 1000), EIdConnectTimeout);
}

}  // namespace
}  // namespace kvx
