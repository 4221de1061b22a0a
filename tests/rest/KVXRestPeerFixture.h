#pragma once
// The REST test peer (tests/peers/rest_server.py) over HTTPS for the suites that call the REST
// API on loopback: one peer per suite serving the test PKI's loopback certificate, the test root
// trusted, scripted answers and the requests as the peer received them.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "KVXRecordedRequest.h"
#include "KVXTestChild.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXClientSecureLayer.h"
#include "config/credentials/KVXConnectInfos.h"
#include "rest/engine/KVXJX2RequestResponse.h"

namespace kvx::test {

using nlohmann::json;

// A REST peer over HTTPS with ACert (the loopback leaf unless given); its port, 0 on failure.
inline int StartRestPeer(TTestPeer& APeer, const TKVXTestCertFiles* ACert = nullptr) {
  const TKVXTestCertFiles& cert = ACert ? *ACert : TestPKI().Loopback;
  return APeer.StartPeer(
      {"/usr/bin/python3", "-B", std::string(KVX_TEST_SOURCE_DIR) + "/peers/rest_server.py",
       "--tls", cert.Chain, cert.Key},
      std::chrono::seconds(60));
}

class TRestPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTrustedRootsFile(TestPKI().RootCert);
    Peer = new TTestPeer();
    StartRestPeer(*Peer);
  }
  static void TearDownTestSuite() {
    delete Peer;
    Peer = nullptr;
    SetTrustedRootsFile("");
  }
  void SetUp() override {
    ASSERT_GT(Peer->Port(), 0);
    Peer->WriteLine("CLEAR");
    ASSERT_TRUE(Peer->WaitFor("OK", std::chrono::seconds(60)));
  }

  static std::string Origin(const char* AHost = "127.0.0.1") {
    return std::string("https://") + AHost + ":" + std::to_string(Peer->Port());
  }
  static std::string BaseURI() { return Origin() + "/duva/services/json"; }
  // The next answer of the peer.
  static void Script(const json& AAnswer) {
    Peer->WriteLine("SCRIPT " + AAnswer.dump());
    ASSERT_TRUE(Peer->WaitFor("OK", std::chrono::seconds(60)));
  }
  // The next request the peer received.
  static json Received() {
    auto line = Peer->WaitFor("REQ ", std::chrono::seconds(60));
    EXPECT_TRUE(line) << "no request reached the peer";
    return line ? json::parse(line->substr(4)) : json();
  }
  // Service infos with the peer's base URI, as the asynchronous services make them.
  static TKVXPtr<IKVXJX2RequestInfos> ServiceInfos() {
    auto infos = MakeKVX<TKVXJX2RequestInfos>();
    infos->SetBaseURI(BaseURI());
    return infos;
  }

  static inline TTestPeer* Peer = nullptr;
  TKVXPtr<IKVXConnectInfos> FConnectInfos = NewConnectInfos();
};

}  // namespace kvx::test
