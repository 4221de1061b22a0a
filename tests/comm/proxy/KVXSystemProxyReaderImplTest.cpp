/*
 * Tests the system proxy reader, which answers GetProxyForUrl first through auto detection with a
 * resolver and then by fetching and running a PAC script, and which reads the user's configuration
 * from environment variables. The fixture injects a fake resolver and a fake fetcher next to a
 * real evaluator, with an environment that has no variables. Each case sets the fakes' answers and
 * checks the error code and the semicolon-joined host:port list. Later tests run the real libproxy
 * resolver against the test run's http_proxy, and the real script fetcher against a local canned
 * HTTP peer and a TLS peer.
 */
#include "comm/proxy/KVXSystemProxyReaderImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "KVXProxyTestSupport.h"
#include "KVXPythonPeer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

// Returns the canned list and success flag, counting calls so tests can prove detection was
// skipped.
class TFakeResolver : public TKVXInterfacedObject, public IKVXAutoProxyResolver {
 public:
  bool GetProxies(const std::string&, std::vector<std::string>& AProxies) override {
    ++Calls;
    AProxies = Proxies;
    return Ok;
  }
  bool Ok = true;
  std::vector<std::string> Proxies;
  int Calls = 0;
};

// Records every URL and the size limit it was given, then hands back the canned script.
class TFakeFetcher : public TKVXInterfacedObject, public IKVXPacScriptFetcher {
 public:
  bool FetchScript(const std::string& AURL, size_t AMaxBytes, std::string& AScript) override {
    Urls.push_back(AURL);
    MaxBytes = AMaxBytes;
    AScript = Script;
    return Ok;
  }
  bool Ok = true;
  std::string Script;
  std::vector<std::string> Urls;
  size_t MaxBytes = 0;
};

// Wraps a fixed result string in a minimal FindProxyForURL script.
std::string Returning(const std::string& AResult) {
  return "function FindProxyForURL(url, host) { return '" + AResult + "'; }";
}

class SystemProxyReaderTest : public ::testing::Test {
 protected:
  // The environment answers nothing for every name, so only the injected resolver and fetcher can
  // produce proxies.
  SystemProxyReaderTest()
      : Resolver(MakeKVX<TFakeResolver>()),
        Fetcher(MakeKVX<TFakeFetcher>()),
        Reader(MakeKVX<TKVXSystemProxyReader>([](const char*) { return std::nullopt; }, Resolver,
                                              Fetcher, NewPacEvaluator())) {}
  uint32_t Lookup(bool AAutoDetect, const std::string& AScriptUrl, std::string& AList,
                  const std::string& AURL = "http://a.test/") {
    TKVXAutoProxyOptions options;
    options.AutoDetect = AAutoDetect;
    options.AutoConfigUrl = AScriptUrl;
    return Reader->GetProxyForUrl(AURL, options, AList);
  }

  TKVXPtr<TFakeResolver> Resolver;
  TKVXPtr<TFakeFetcher> Fetcher;
  TKVXPtr<TKVXSystemProxyReader> Reader;
};

TEST_F(SystemProxyReaderTest, AutoDetectionTakesTheFirstHttpProxyOrDirect) {
  struct TCase {
    bool Ok;
    std::vector<std::string> Proxies;
    uint32_t Error;
    const char* List;
  };
  // Only http proxies count: the socks5 entry is skipped with a warning, and the http entry loses
  // its user info and path. A leading direct entry gives success with an empty list. Nothing
  // usable gives the detection-failed code, and a failing resolver gives the internal error.
  const TCase cases[] = {
      {true, {"socks5://s.test:1080", "http://u:p@h.test:8/", "direct://"}, 0, "h.test:8"},
      {true, {"direct://", "http://h.test:8"}, 0, ""},
      {true, {"socks://s.test:1080"}, CAutoProxyDetectionFailed, ""},
      {true, {}, CAutoProxyDetectionFailed, ""},
      {false, {}, CAutoProxyInternalError, ""},
  };
  test::TLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Proxies.empty() ? "none" : c.Proxies[0]);
    Resolver->Ok = c.Ok;
    Resolver->Proxies = c.Proxies;
    // Starting from "old" shows that every outcome overwrites the list, failures included.
    std::string list = "old";
    EXPECT_EQ(Lookup(true, "", list), c.Error);
    EXPECT_EQ(list, c.List);
  }
  EXPECT_NE(test::AllLines(log).find("W Auto-detected proxy of scheme socks5 skipped"),
            std::string::npos);
  EXPECT_TRUE(Fetcher->Urls.empty());
}

TEST_F(SystemProxyReaderTest, ScriptsDegradeWithTheirErrorCodes) {
  struct TCase {
    bool Fetched;
    std::string Script;
    uint32_t Error;
    const char* List;
  };
  // PROXY entries are joined in order and DIRECT adds nothing. DIRECT alone is success with an
  // empty list, and a SOCKS-only answer is detection-failed. A failed download and a script that
  // does not parse each get their own code.
  const TCase cases[] = {
      {true, Returning("PROXY a.test:1; PROXY b.test:2; DIRECT"), 0, "a.test:1;b.test:2"},
      {true, Returning("DIRECT"), 0, ""},
      {true, Returning("SOCKS s.test:1080"), CAutoProxyDetectionFailed, ""},
      {false, "", CAutoProxyDownloadFailed, ""},
      {true, "function FindProxyForURL( {", CAutoProxyBadScript, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    Fetcher->Ok = c.Fetched;
    Fetcher->Script = c.Script;
    std::string list = "old";
    EXPECT_EQ(Lookup(false, "http://pac.test/p.pac", list), c.Error);
    EXPECT_EQ(list, c.List);
  }
  EXPECT_EQ(Fetcher->Urls.back(), "http://pac.test/p.pac");
  // Scripts are fetched with a limit of 1024*1024 bytes, and a lookup without auto detection never
  // asks the resolver.
  EXPECT_EQ(Fetcher->MaxBytes, 1024u * 1024u);
  EXPECT_EQ(Resolver->Calls, 0);
}

TEST_F(SystemProxyReaderTest, AutoDetectionComesFirstAndTheScriptAfterItFails) {
  Resolver->Proxies = {"http://wpad.test:1"};
  Fetcher->Script = Returning("PROXY script.test:2");
  std::string list;
  // With both sources set, detection answers first and nothing is fetched. An empty detection
  // result then falls through to the script.
  EXPECT_EQ(Lookup(true, "http://pac.test/p.pac", list), 0u);
  EXPECT_EQ(list, "wpad.test:1");
  EXPECT_TRUE(Fetcher->Urls.empty());
  Resolver->Proxies.clear();
  EXPECT_EQ(Lookup(true, "http://pac.test/p.pac", list), 0u);
  EXPECT_EQ(list, "script.test:2");
  EXPECT_EQ(Lookup(false, "", list), CAutoProxyDetectionFailed);  // nothing to run
}

TEST_F(SystemProxyReaderTest, ScriptsSeeSecureUrlsWithoutPathUserOrQuery) {
  // The script returns ok only if it was given the https URL reduced to scheme and host with its
  // letter case kept, and the host in lower case.
  Fetcher->Script =
      "function FindProxyForURL(url, host) {"
      " return 'PROXY ' + (url === 'https://Secure.Test/' && host === 'secure.test' ? 'ok' : 'bad')"
      " + '.test:1'; }";
  std::string list;
  EXPECT_EQ(
      Lookup(false, "http://pac.test/p.pac", list, "https://user:pw@Secure.Test/path?token=t0k"),
      0u);
  EXPECT_EQ(list, "ok.test:1");
}

TEST(SystemProxyReader, TheUsersConfigurationComesFromTheVariables) {
  // https_proxy becomes entries for both https and wss, with the scheme stripped. With a null
  // resolver the reader still reports itself available.
  auto reader = MakeKVX<TKVXSystemProxyReader>(
      [](const char* AName) -> std::optional<std::string> {
        if (std::string(AName) == "https_proxy") return "http://s.test:3128";
        return std::nullopt;
      },
      nullptr, NewPacScriptFetcher(), NewPacEvaluator());
  TKVXCurrentUserProxyConfig config;
  EXPECT_EQ(reader->GetProxyConfigForCurrentUser(config), 0u);
  EXPECT_EQ(config.ProxyList, "https=s.test:3128;wss=s.test:3128");
  EXPECT_FALSE(config.AutoDetect);
  EXPECT_TRUE(reader->Available());
}

// libproxy itself, answering from the http_proxy that the test run sets (never unconfigured:
// that would start WPAD on the network). The host is an address, so nothing is resolved.
TEST(LibProxyResolver, AnswersFromTheEnvironmentOfTheTestRun) {
  const char* configured = std::getenv("http_proxy");
  if (!configured || std::string(configured) != "http://127.0.0.1:3128")
    GTEST_SKIP() << "needs http_proxy=http://127.0.0.1:3128 from the test run";
  TKVXPtr<IKVXAutoProxyResolver> resolver = NewLibProxyResolver();
  ASSERT_TRUE(resolver);
  std::vector<std::string> proxies;
  ASSERT_TRUE(resolver->GetProxies("http://192.0.2.1/", proxies));
  ASSERT_FALSE(proxies.empty());
  EXPECT_EQ(proxies.front(), "http://127.0.0.1:3128");

  // ProcessEnvironment reads the real variables. With detection on, the resolver's http entry
  // becomes a bare host:port list.
  auto reader = MakeKVX<TKVXSystemProxyReader>(ProcessEnvironment(), resolver,
                                               NewPacScriptFetcher(), NewPacEvaluator());
  TKVXAutoProxyOptions options;
  options.AutoDetect = true;
  std::string list;
  EXPECT_EQ(reader->GetProxyForUrl("http://192.0.2.1/", options, list), 0u);
  EXPECT_EQ(list, "127.0.0.1:3128");
}

// Canned HTTP answers by path, written as bytes; "/stall" keeps the connection silent.
class TCannedHttpPeer {
 public:
  // Binds an ephemeral loopback port and serves it on its own thread. Port stays 0 if any socket
  // step fails, which tests assert against.
  explicit TCannedHttpPeer(std::map<std::string, std::string> AAnswers)
      : FAnswers(std::move(AAnswers)) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(FListen, 8) == 0 &&
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      Port = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  // The thread is joined before any socket closes, so Serve never polls a closed descriptor.
  // Stalled connections close only here, which keeps them silent until the fetcher gives up.
  ~TCannedHttpPeer() {
    Finish();
    for (int s : FSilent) ::close(s);
    ::close(FListen);
  }
  // Ends the peer's thread; the requests it read, in order.
  std::vector<std::string> Finish() {
    // Serve checks FStop at least every 50 ms, so the join waits only briefly. FRequests is read
    // after the join, once the thread has stopped writing it.
    FStop = true;
    if (FThread.joinable()) FThread.join();
    return FRequests;
  }
  int Port = 0;

 private:
  void Serve() {
    while (!FStop) {
      pollfd p{FListen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int s = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      std::string request;
      char buf[1024];
      // Reads until the blank line that ends the headers, and stops early after 2 s of silence or
      // when the client closes. The request is recorded even when incomplete.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{s, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::read(s, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      FRequests.push_back(request);
      // The path is the text between the first two spaces of the request line, query included.
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      if (path == "/stall") {
        FSilent.push_back(s);
        continue;
      }
      // operator[] gives an empty answer for unknown paths, so those connections close without a
      // byte, like /close.
      const std::string& answer = FAnswers[path];
      (void)!::write(s, answer.data(), answer.size());
      ::close(s);
    }
  }

  std::map<std::string, std::string> FAnswers;
  std::vector<std::string> FRequests;
  int FListen = -1;
  std::vector<int> FSilent;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Echoes the URL, so a test can see that https scripts are handed to this fetcher.
class THttpsFetcher : public TKVXInterfacedObject, public IKVXPacScriptFetcher {
 public:
  bool FetchScript(const std::string& AURL, size_t, std::string& AScript) override {
    AScript = "via TLS " + AURL;
    return true;
  }
};

TEST(PacScriptFetcherPeerTest, FetchesDirectlyWithinSizeAndTime) {
  {
    TCannedHttpPeer peer({
        {"/ok.pac", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {"/chunked.pac",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"},
        {"/until-close.pac", "HTTP/1.0 200 OK\r\n\r\nwhole body"},
        {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
        {"/big", "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\nxx"},
        {"/close", ""},
        {"/garbage", "\x01\x02 not http\r\n\r\n"},
    });
    ASSERT_GT(peer.Port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.Port);
    auto fetcher = NewPacScriptFetcher(nullptr, 300);
    struct TCase {
      const char* Path;
      size_t Max;
      bool Ok;
      const char* Body;
    };
    // An exact Content-Length within the limit succeeds, and a limit one byte short fails. Chunked
    // bodies and bodies that run until close are assembled. A 404, an oversized declared length,
    // an empty reply, non-HTTP bytes and a silent server all fail and leave the body empty. /stall
    // returns only through the fetcher's own time limit.
    const TCase cases[] = {
        {"/ok.pac", 5, true, "hello"},        {"/ok.pac", 4, false, ""},
        {"/chunked.pac", 100, true, "abcde"}, {"/until-close.pac", 100, true, "whole body"},
        {"/missing", 100, false, ""},         {"/big", CMaxPacScriptBytes, false, ""},
        {"/close", 100, false, ""},           {"/garbage", 100, false, ""},
        {"/stall", 100, false, ""},
    };
    test::TLogCapture log;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Path);
      std::string body = "old";
      EXPECT_EQ(fetcher->FetchScript(base + c.Path, c.Max, body), c.Ok);
      EXPECT_EQ(body, c.Body);
    }
    const std::string all = test::AllLines(log);
    EXPECT_NE(all.find("W PAC script " + base + "/missing not fetched: status 404"),
              std::string::npos)
        << all;
    // The raw bytes of the non-HTTP reply must not be echoed into the log.
    EXPECT_EQ(all.find("not http"), std::string::npos) << all;
  }
}

TEST(PacScriptFetcherPeerTest, SendsAPlainGetWithTheHost) {
  TCannedHttpPeer peer(std::map<std::string, std::string>{
      {"/dir/p.pac?v=1", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"}});
  std::string body;
  EXPECT_TRUE(NewPacScriptFetcher()->FetchScript(
      "http://127.0.0.1:" + std::to_string(peer.Port) + "/dir/p.pac?v=1", 10, body));
  const std::vector<std::string> requests = peer.Finish();
  ASSERT_EQ(requests.size(), 1u);
  // rfind from position 0 checks that the request starts with an origin-form GET carrying path and
  // query as given.
  EXPECT_EQ(requests[0].rfind("GET /dir/p.pac?v=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(peer.Port) + "\r\n"),
            std::string::npos);
  // The direct fetch sends no Proxy- headers at all.
  EXPECT_EQ(requests[0].find("Proxy-"), std::string::npos);
}

TEST(PacScriptFetcher, BadUrlsAndOtherSchemesFailWithoutAnyConnection) {
  std::string body;
  // An ftp URL, a space in the host and a CR LF in the path are refused without any connection. An
  // https URL goes to the injected TLS fetcher.
  EXPECT_FALSE(NewPacScriptFetcher()->FetchScript("ftp://pac.test/p.pac", 10, body));
  EXPECT_FALSE(NewPacScriptFetcher()->FetchScript("http://bad host/p.pac", 10, body));
  EXPECT_FALSE(NewPacScriptFetcher()->FetchScript("http://127.0.0.1:1/p\r\nX: y", 10, body));
  EXPECT_TRUE(NewPacScriptFetcher(MakeKVX<THttpsFetcher>())
                  ->FetchScript("https://pac.test/p.pac", 10, body));
  EXPECT_EQ(body, "via TLS https://pac.test/p.pac");
}

// https scripts go through the TLS layer: its trust store and its refusals.
TEST(PacScriptFetcherPeerTest, SecureScriptsPassThePeerCheck) {
  const test::TKVXTestPKI& pki = test::TestPKI();
  SetTrustedRootsFile(pki.RootCert);
  GetValidatedCertCache()->Clear();
  const auto listen = [](const char* AName, const test::TKVXTestCertFiles& AFiles) {
    return std::string(AName) + ":tls:" + AFiles.Chain + ":" + AFiles.Key;
  };
  test::TKVXPythonPeer peer("http_origin.py", {"--listen", listen("good", pki.Loopback), "--listen",
                                               listen("self", pki.SelfSigned)});
  ASSERT_TRUE(peer.Ready());
  // A loopback certificate under the trusted root yields the body. A self-signed one is refused,
  // both phrases appear in one log line, and the body is cleared.
  auto fetcher = NewPacScriptFetcher(nullptr, 5000);
  std::string body;
  EXPECT_TRUE(fetcher->FetchScript(
      "https://127.0.0.1:" + std::to_string(peer.Port("good")) + "/hello", 100, body));
  EXPECT_EQ(body, "hello");
  test::TLogCapture log;
  EXPECT_FALSE(fetcher->FetchScript(
      "https://127.0.0.1:" + std::to_string(peer.Port("self")) + "/hello", 100, body));
  EXPECT_EQ(body, "");
  bool refused = false;
  for (const auto& line : log.Lines())
    refused |= line.find("not fetched") != std::string::npos &&
               line.find("server certificate refused") != std::string::npos;
  EXPECT_TRUE(refused);
  // Cleared again so this test's verdicts cannot decide later tests.
  GetValidatedCertCache()->Clear();
}

}  // namespace
}  // namespace kvx
