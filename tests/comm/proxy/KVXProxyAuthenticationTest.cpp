// Proxy and server authentication end to end: Basic, Digest and NTLM against a Python proxy
// that checks each answer from the wire formats, the credential prompt through a fake
// requester, and the same three schemes through squid's own authentication helpers.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "KVXHttpTestSupport.h"
#include "KVXPythonPeer.h"
#include "KVXSquidProxy.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/http/KVXIdExceptions.h"
#include "comm/proxy/KVXProxyManager.h"
#include "comm/proxy/KVXProxyManagerDepsInjecter.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "comm/tls/KVXValidatedCertCache.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/di/KVXIoC.h"
#include "foundation/text/KVXLang.h"

namespace kvx {
namespace {

using test::TestPKI;
using test::TKVXPythonPeer;

// Answers every prompt with the same pair (or cancels), counting the prompts.
class TFakeRequester : public TKVXInterfacedObject, public IKVXLoginPasswordRequester {
 public:
  TFakeRequester(std::string ALogin, std::string APassword, bool AConfirm = true)
      : FLogin(std::move(ALogin)), FPassword(std::move(APassword)), FConfirm(AConfirm) {}
  bool Request(std::string_view AMessage, std::string& ALogin, std::string& APassword,
               const TKVXPtr<IKVXLoginPasswordValidator>& AValidator) override {
    ++Prompts;
    Messages.emplace_back(AMessage);
    if (!FConfirm) return false;
    if (AValidator->Validate(FLogin, FPassword) != TKVXLoginPasswordValidateResult::vrOk)
      return false;
    ALogin = FLogin;
    APassword = FPassword;
    return true;
  }
  int Prompts = 0;
  std::vector<std::string> Messages;

 private:
  std::string FLogin, FPassword;
  bool FConfirm;
};

class TSaveSettings : public TKVXInterfacedObject, public IKVXProxyManagerSaveSettings {
 public:
  void SaveSettings(const std::string& ALogin, const TKVXSecureString& APassword) override {
    Saved.push_back(ALogin + ":" + APassword.ToString());
  }
  std::vector<std::string> Saved;
};

class TAlwaysRetry : public TKVXInterfacedObject, public IKVXExceptionHandler {
 public:
  bool Handle(const std::exception&, const std::vector<std::string>&) override {
    ++Calls;
    return true;
  }
  int Calls = 0;
};

// The AUTH records of one exchange, up to and with the first "ok" (or all within the wait).
std::vector<nlohmann::json> AuthRounds(TKVXPythonPeer& APeer) {
  std::vector<nlohmann::json> rounds;
  while (auto round = APeer.Next("AUTH ", std::chrono::milliseconds(2000))) {
    rounds.push_back(*round);
    if ((*round)["result"] == "ok") break;
  }
  return rounds;
}

class KVXProxyAuthenticationPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& pki = TestPKI();
    Origin = new TKVXPythonPeer(
        "http_origin.py",
        {"--listen", "plain:plain", "--listen", "tls:tls:" + pki.Host.Chain + ":" + pki.Host.Key});
    const std::vector<std::string> common = {
        "--map", "test.kvx.example=127.0.0.1", "--user", "alice", "--password", "s3cret"};
    auto with = [&](std::vector<std::string> AExtra) {
      AExtra.insert(AExtra.end(), common.begin(), common.end());
      return AExtra;
    };
    Basic = new TKVXPythonPeer("http_proxy.py", with({"--auth", "basic"}));
    DigestProxy = new TKVXPythonPeer("http_proxy.py", with({"--auth", "digest"}));
    // The NT hash of "Password" (MS-NLMP 4.2.4), not computed by the client's own code.
    NTLM = new TKVXPythonPeer(
        "http_proxy.py", with({"--auth", "ntlm", "--nt-hash", "a4f49c406510bdcab6824ee7c30fd852"}));
  }
  static void TearDownTestSuite() {
    for (TKVXPythonPeer** peer : {&Origin, &Basic, &DigestProxy, &NTLM}) {
      delete *peer;
      *peer = nullptr;
    }
  }
  void SetUp() override {
    for (TKVXPythonPeer* peer : {Origin, Basic, DigestProxy, NTLM}) {
      ASSERT_TRUE(peer->Ready());
      peer->Drain();
    }
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
  }

  static TKVXPtr<TKVXProxyManager> Through(TKVXPythonPeer& AProxy, const std::string& ALogin = "",
                                           const std::string& APassword = "") {
    auto manager = MakeKVX<TKVXProxyManager>();
    manager->SetProxySettings(MakeKVX<test::TKVXFixedProxyRetriever>(
        "127.0.0.1", AProxy.Port("proxy"), ALogin, APassword));
    return manager;
  }
  static std::string PlainURL(const std::string& APath) {
    return "http://127.0.0.1:" + std::to_string(Origin->Port("plain")) + APath;
  }
  static std::string TlsURL(const std::string& APath) {
    return std::string("https://") + test::TKVXTestPKI::HostName + ":" +
           std::to_string(Origin->Port("tls")) + APath;
  }

  static TKVXPythonPeer *Origin, *Basic, *DigestProxy, *NTLM;
  test::TLogCapture Log;
};
TKVXPythonPeer* KVXProxyAuthenticationPeerTest::Origin = nullptr;
TKVXPythonPeer* KVXProxyAuthenticationPeerTest::Basic = nullptr;
TKVXPythonPeer* KVXProxyAuthenticationPeerTest::DigestProxy = nullptr;
TKVXPythonPeer* KVXProxyAuthenticationPeerTest::NTLM = nullptr;

TEST_F(KVXProxyAuthenticationPeerTest, BasicAndDigestWithConfiguredCredentials) {
  for (TKVXPythonPeer* proxy : {Basic, DigestProxy}) {
    for (const std::string& url : {PlainURL("/hello"), TlsURL("/hello")}) {
      SCOPED_TRACE(url);
      auto manager = Through(*proxy, "alice", "s3cret");
      EXPECT_EQ(manager->Get(url), "hello");
      const auto rounds = AuthRounds(*proxy);
      ASSERT_EQ(rounds.size(), 2u);
      EXPECT_EQ(rounds[0]["result"], "challenge");
      EXPECT_EQ(rounds[1]["result"], "ok");
    }
  }
  const auto lines = Log.Lines();
  for (const auto& l : lines) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

TEST_F(KVXProxyAuthenticationPeerTest, DigestClientNonceIsNewPerChallenge) {
  std::set<std::string> cnonces;
  for (int i = 0; i < 3; ++i) {
    auto manager = Through(*DigestProxy, "alice", "s3cret");
    EXPECT_EQ(manager->Get(PlainURL("/hello")), "hello");
    const auto rounds = AuthRounds(*DigestProxy);
    ASSERT_FALSE(rounds.empty());
    EXPECT_EQ(rounds.back()["nc"], "00000001");
    cnonces.insert(rounds.back()["cnonce"].get<std::string>());
  }
  EXPECT_EQ(cnonces.size(), 3u);
}

TEST_F(KVXProxyAuthenticationPeerTest, NTLMv2OnTheNegotiatingConnection) {
  for (const std::string& url : {PlainURL("/hello"), TlsURL("/hello")}) {
    SCOPED_TRACE(url);
    auto requester = MakeKVX<TFakeRequester>("Domain\\User", "Password");
    auto manager = Through(*NTLM);
    manager->SetLoginPasswordRequester(requester);
    EXPECT_EQ(manager->Get(url), "hello");
    const auto rounds = AuthRounds(*NTLM);
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(rounds[0]["result"], "challenge");
    EXPECT_EQ(rounds[1]["result"], "negotiate");
    EXPECT_EQ(rounds[2]["result"], "ok");
    EXPECT_EQ(rounds[2]["user"], "User");
    EXPECT_EQ(rounds[2]["domain"], "Domain");
    EXPECT_EQ(rounds[1]["conn"], rounds[2]["conn"]);
    EXPECT_EQ(requester->Prompts, 1);
    EXPECT_EQ(manager->GetAuthType(), "NTLM");
  }
}

TEST_F(KVXProxyAuthenticationPeerTest, PromptLoop) {
  // Entered credentials are used and handed to the settings.
  auto requester = MakeKVX<TFakeRequester>("alice", "s3cret");
  auto saver = MakeKVX<TSaveSettings>();
  auto manager = Through(*Basic);
  manager->SetLoginPasswordRequester(requester);
  manager->SetOnSaveSettings(saver);
  EXPECT_EQ(manager->Get(PlainURL("/hello")), "hello");
  EXPECT_EQ(requester->Prompts, 1);
  EXPECT_EQ(requester->Messages[0], GetRSText("RSNeedAuthProxy"));
  EXPECT_EQ(saver->Saved, (std::vector<std::string>{"alice:s3cret"}));

  // A cancelled prompt fails the request without a retry, whatever the handler would say.
  auto cancelling = MakeKVX<TFakeRequester>("", "", false);
  auto handler = MakeKVX<TAlwaysRetry>();
  auto cancelled = Through(*Basic);
  cancelled->SetLoginPasswordRequester(cancelling);
  cancelled->SetHTTPRequestExceptionHandler(handler);
  try {
    cancelled->Get(PlainURL("/hello"));
    FAIL() << "no exception";
  } catch (const EIdHTTPProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 407);
    EXPECT_TRUE(e.Shown());
  }
  EXPECT_EQ(cancelling->Prompts, 1);
  EXPECT_EQ(handler->Calls, 0);

  // A wrong password ends in the prompt, a bounded number of times, never a loop of retries.
  auto wrong = MakeKVX<TFakeRequester>("alice", "wrong");
  auto refused = Through(*Basic);
  refused->SetLoginPasswordRequester(wrong);
  EXPECT_THROW(refused->Get(PlainURL("/hello")), EIdHTTPProtocolException);
  EXPECT_EQ(wrong->Prompts, 3);
}

// Credentials typed at the prompt of a manager the process's injecter prepared go back into the
// configured proxy settings: the next manager's answer carries them and it asks nobody.
TEST_F(KVXProxyAuthenticationPeerTest, TypedProxyCredentialsAreKeptInTheSettings) {
  auto settings = NewProxySettings();
  settings->SetUseSystemProxySettings(false);
  settings->SetActive(true);
  settings->SetProxy("127.0.0.1");
  settings->SetPort(Basic->Port("proxy"));
  auto retriever = MakeProxySettingsRetrieverFactory(settings, MakeKVX<TKVXProxySettingsCache>())
                       ->CreateProxySettingsRetriever();
  auto injecter = MakeKVX<TKVXProxyManagerDepsInjecter>(retriever);
  GetIoCManager()->AddDependencyInjecter(injecter);
  auto first = MakeKVX<TKVXProxyManager>();
  auto second = MakeKVX<TKVXProxyManager>();
  GetIoCManager()->RemoveDependencyInjecter(injecter);

  auto requester = MakeKVX<TFakeRequester>("alice", "s3cret");
  first->SetLoginPasswordRequester(requester);
  EXPECT_EQ(first->Get(PlainURL("/hello")), "hello");
  EXPECT_EQ(requester->Prompts, 1);
  EXPECT_EQ(settings->GetLogin(), "alice");
  auto unused = MakeKVX<TFakeRequester>("nobody", "nothing");
  second->SetLoginPasswordRequester(unused);
  EXPECT_EQ(second->Get(PlainURL("/hello")), "hello");
  EXPECT_EQ(unused->Prompts, 0);
}

TEST_F(KVXProxyAuthenticationPeerTest, RememberedServerCredentialsAreReusedUnasked) {
  auto first = MakeKVX<TKVXProxyManager>();
  auto requester = MakeKVX<TFakeRequester>("web", "webpass");
  first->SetLoginPasswordRequester(requester);
  EXPECT_EQ(first->Get(PlainURL("/protected")), "inside");
  EXPECT_EQ(requester->Prompts, 1);

  auto second = MakeKVX<TKVXProxyManager>();
  auto unused = MakeKVX<TFakeRequester>("nobody", "nothing");
  second->SetLoginPasswordRequester(unused);
  EXPECT_EQ(second->Get(PlainURL("/protected")), "inside");
  EXPECT_EQ(unused->Prompts, 0);
}

// An MD5-crypt line of a password file, made by the OpenSSL tool.
std::string PasswordFileLine(const std::string& AUser, const std::string& APassword) {
  const std::string command = "openssl passwd -1 -salt kvxtest '" + APassword + "'";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[128] = {};
  const bool read = pipe && fgets(buffer, sizeof buffer, pipe);
  if (pipe) pclose(pipe);
  std::string hash = read ? buffer : "";
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  return AUser + ":" + hash + "\n";
}

class KVXSquidAuthenticationPeerTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!test::TKVXSquidProxy::Available())
      GTEST_SKIP() << "squid is not installed (" << test::TKVXSquidProxy::Binary
                   << "): scripts/install-deps.sh installs it";
    Origin = std::make_unique<TKVXPythonPeer>("http_origin.py",
                                              std::vector<std::string>{"--listen", "plain:plain"});
    ASSERT_TRUE(Origin->Ready());
    const std::string scheme = GetParam();
    std::string config;
    std::map<std::string, std::string> files;
    if (scheme == "basic") {
      files["passwd"] = PasswordFileLine("alice", "s3cret");
      config =
          "auth_param basic program /usr/lib/squid/basic_ncsa_auth @DIR@/passwd\n"
          "auth_param basic realm kvx-test\n";
    } else if (scheme == "digest") {
      files["digest"] = "alice:s3cret\n";
      config =
          "auth_param digest program /usr/lib/squid/digest_file_auth @DIR@/digest\n"
          "auth_param digest realm kvx-test\n";
    } else {
      config = "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n";
    }
    config += "acl authenticated proxy_auth REQUIRED\n";
    Squid = std::make_unique<test::TKVXSquidProxy>(
        std::map<std::string, std::string>{}, config,
        "http_access allow authenticated\nhttp_access deny all", files);
    ASSERT_TRUE(Squid->Ready()) << Squid->OutputText();
  }
  TKVXPtr<TKVXProxyManager> Manager(const TKVXPtr<TFakeRequester>& ARequester) {
    auto manager = MakeKVX<TKVXProxyManager>();
    manager->SetProxySettings(MakeKVX<test::TKVXFixedProxyRetriever>("127.0.0.1", Squid->Port));
    manager->SetLoginPasswordRequester(ARequester);
    return manager;
  }
  std::string URL() const {
    return "http://127.0.0.1:" + std::to_string(Origin->Port("plain")) + "/hello";
  }

  std::unique_ptr<TKVXPythonPeer> Origin;
  std::unique_ptr<test::TKVXSquidProxy> Squid;
};

TEST_P(KVXSquidAuthenticationPeerTest, SchemeThroughSquid) {
  const std::string scheme = GetParam();
  auto requester = MakeKVX<TFakeRequester>(scheme == "ntlm" ? "KVX\\alice" : "alice", "s3cret");
  auto manager = Manager(requester);
  EXPECT_EQ(manager->Get(URL()), "hello");
  EXPECT_GE(requester->Prompts, 1);
  EXPECT_LE(requester->Prompts, 2);
  // Squid logs the user it authenticated ("KVX\\alice" for NTLM, escaped).
  const std::string entry = " GET " + URL() + " ";
  const auto log = Squid->AccessLogWith("alice");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return l.find(entry) != std::string::npos &&
           l.find("alice", l.find(entry)) != std::string::npos;
  })) << (log.empty() ? std::string("no access log") : log.back());

  if (scheme == "ntlm") return;  // the fake helper takes any password
  auto wrong = MakeKVX<TFakeRequester>("alice", "wrong");
  auto refused = Manager(wrong);
  EXPECT_THROW(refused->Get(URL()), EIdHTTPProtocolException);
  EXPECT_GE(wrong->Prompts, 1);
  EXPECT_LE(wrong->Prompts, 4);
}

INSTANTIATE_TEST_SUITE_P(Schemes, KVXSquidAuthenticationPeerTest,
                         ::testing::Values("basic", "digest", "ntlm"));

}  // namespace
}  // namespace kvx
