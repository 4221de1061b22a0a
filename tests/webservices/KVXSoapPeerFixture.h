/*
 * Fixture for suites that call the services of a loopback SOAP peer. The peer is started once per
 * suite and deleted when the suite ends. Before each test, SetUp installs file-key data protection
 * in a fresh temporary directory. It then fills the connect infos with the login, the peer address
 * and an encoded password, and publishes them as the singleton; TearDown clears both and drains
 * the main loop. Script sends the peer a script and waits for its OK, and Request parses the JSON
 * of the next "REQ " line. Client builds a client through a given factory type and the fixed
 * retriever.
 */
#pragma once
// The SOAP test peer (tests/peers/soap_server.py) for the suites that call the services over
// loopback: one peer per suite, the signed-in user "alice" with a stored password, a proxy
// retriever that answers one setting, and waits for what the peer received.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "KVXTestChild.h"
#include "KVXTestTempDir.h"
#include "KVXWebServicesTestSupport.h"
#include "comm/proxy/KVXProxySettingsRetriever.h"
#include "config/credentials/KVXConnectInfosImpl.h"
#include "config/credentials/KVXDataProtection.h"
#include "config/credentials/KVXSecurePasswordStoreImpl.h"
#include "config/legacy/KVXProxySettingsImpl.h"
#include "foundation/threads/KVXLockableImpl.h"
#include "webservices/KVXWebServiceFactory.h"
#include "webservices/KVXWebServiceFactoryImpl.h"
#include "webservices/async/KVXAsyncService.h"

namespace kvx::test {

using nlohmann::json;

// Answers every URL with one proxy setting.
class TFixedRetriever : public TKVXInterfacedObject,
                        public virtual IKVXProxySettingsRetriever,
                        public virtual IKVXProxySettingsRetrieverFactory {
 public:
  // The settings are built once with a fixed host, port and bypass list.
  TFixedRetriever(std::string AHost, int APort) {
    FSettings = MakeKVX<TKVXProxySettings>(MakeKVX<TKVXLockable>(), NewProxyPasswordStore());
    FSettings->SetProxy(AHost);
    FSettings->SetPort(APort);
    FSettings->SetProxyByPass("*.internal.example");
  }
  TKVXPtr<IKVXProxySettings> ProxySettingsForURL(const std::string& AURL) override {
    // Each URL asked for is recorded, so tests can see which addresses went through the proxy
    // lookup.
    URLs.push_back(AURL);
    // Returns the same settings object for every URL.
    return TKVXPtr<IKVXProxySettings>(FSettings);
  }
  TKVXPtr<IKVXProxySettingsRetriever> CreateProxySettingsRetriever() override {
    // The retriever is its own factory, so every retriever it hands out records into the same URLs
    // list.
    return TKVXPtr<IKVXProxySettingsRetriever>(this);
  }
  std::vector<std::string> URLs;

 private:
  TKVXPtr<TKVXProxySettings> FSettings;
};

// A port on loopback that nobody listens on.
inline int RefusedPort() { return FreeLoopbackPort(); }

class TSoapPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::SetUpWebServiceProcess();
    Peer = new test::TTestPeer();
    Peer->StartPeer(
        {"/usr/bin/python3", "-B", std::string(KVX_TEST_SOURCE_DIR) + "/peers/soap_server.py"});
  }
  static void TearDownTestSuite() {
    delete Peer;
    Peer = nullptr;
  }
  void SetUp() override {
    // A port of 0 or less means the peer did not start, and each test stops here.
    ASSERT_GT(Peer->Port(), 0);
    // The protection keys live in this test's temporary directory; TearDown removes the protection
    // again.
    SetDefaultDataProtection(MakeKVX<TKVXFileKeyDataProtection>(FDir.Path.string()));
    FInfos->SetLogin("alice");
    FInfos->SetVMMSAddress(Address());
    FInfos->SetPassword(MakeKVX<TKVXSecurePasswordStore>()->EncodePassword(
        "alice", TKVXSecureString::FromString("s\xC3\xA9same")));
    SetConnectInfosSingleton(FInfos);
  }
  void TearDown() override {
    SetConnectInfosSingleton(nullptr);
    SetDefaultDataProtection(nullptr);
    testing::DrainMainLoop();
  }
  // Base URL on the peer's port, which is read after the suite has started the peer.
  static std::string Address() {
    return "http://127.0.0.1:" + std::to_string(Peer->Port()) + "/duva/";
  }
  static void Script(const std::string& AScript) {
    Peer->WriteLine("SCRIPT " + AScript);
    // A fatal assertion in a static helper returns only from Script, so the calling test carries
    // on past a failed wait.
    ASSERT_TRUE(Peer->WaitFor("OK"));
  }
  static json Request() {
    auto line = Peer->WaitFor("REQ ");
    EXPECT_TRUE(line);
    // When no REQ line came, the failed expectation is reported and an empty json is returned
    // instead of parsing nothing.
    return line ? json::parse(line->substr(4)) : json();
  }
  template <class TFactory>
  TKVXPtr<IKVXWebService> Client(const std::string& APassword = "s\xC3\xA9same",
                                 const std::string& AAddress = Address()) {
    // Each call makes a new factory over the shared Retriever, so URLs collects the lookups of
    // every client in a test.
    auto factory = MakeKVX<TFactory>(MakeKVX<TKVXWebServiceFactoryHelperImpl>(), Retriever);
    return factory->CreateWebService("alice", TKVXSecureString::FromString(APassword), "cap",
                                     "chal", AAddress);
  }
  // The result of AOperation of an asynchronous service, on the main thread.
  static TKVXPtr<IKVXInterface> Deliver(const TKVXPtr<IKVXAsyncServiceOperation>& AOperation) {
    auto observer = MakeKVX<test::TRecordingObserver>();
    AOperation->Start(TKVXPtr<IKVXObserver>(observer));
    EXPECT_TRUE(
        testing::PumpUntil([&] { return !observer->Payloads.empty(); }, std::chrono::seconds(20)));
    return observer->Payloads.empty() ? nullptr : observer->Payloads[0];
  }

  // A service of AFactory set up with the signed-in user's connect infos.
  template <class I>
  TKVXPtr<I> Service(const TKVXPtr<IKVXAsyncServiceFactory>& AFactory) {
    auto service = Supports<I>(AFactory->CreateAsyncService());
    EXPECT_TRUE(service);
    if (service) service->SetUp(TKVXPtr<IKVXBaseConnectInfos>(FInfos));
    return service;
  }

  // Static inline, so there is one peer for all tests of the suite, shared across fixture
  // instances.
  static inline test::TTestPeer* Peer = nullptr;
  test::TTempDir FDir;
  TKVXPtr<IKVXConnectInfos> FInfos = TKVXConnectInfosFactory::CreateConnectInfos();
  // An empty host and port 0 for every URL.
  TKVXPtr<TFixedRetriever> Retriever = MakeKVX<TFixedRetriever>("", 0);
};

}  // namespace kvx::test
