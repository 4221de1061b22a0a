// How a connection attempt ends, against the test server on loopback.
#include <gtest/gtest.h>

#include "KVXQuicTestClient.h"
#include "KVXQuicTestServer.h"
#include "KVXTestPKI.h"

namespace kvx::test {
namespace {

TEST(KVXQuicConnectPeerTest, VerifyCertSeesTheLeafAndTheChainAsSent) {
  const auto& pki = TestPKI();
  TKVXQuicTestServer server(pki.Loopback.Chain, pki.Loopback.Key);
  TQuicTestClient client;
  std::string leaf;
  // Records the leaf certificate's DER bytes and accepts it (1).
  client.Verify = [&](const uint8_t* ADer, size_t ALength) {
    leaf.assign(reinterpret_cast<const char*>(ADer), ALength);
    return 1;
  };
  ASSERT_EQ(client.Start(server.Port()), NC_OK);
  ASSERT_TRUE(client.WaitConnected());
  // The leaf given to verify_cert is exactly the DER of the certificate in the server's PEM file.
  EXPECT_EQ(leaf, CertificateDer(pki.Loopback.Cert));
  std::lock_guard lock(client.Lock());
  // The chain is read by index inside verify_cert: index 0 is the leaf and index 1 the
  // intermediate, and nothing follows.
  ASSERT_EQ(client.Chain.size(), 2u);
  EXPECT_EQ(client.Chain[0], leaf);
  EXPECT_EQ(client.Chain[1], CertificateDer(pki.IntermediateCert));
  // Null outputs are refused before the state is checked.
  EXPECT_EQ(nc_peer_certificate(client.Handle(), 0, nullptr, nullptr), NC_E_INVALID_ARGUMENT);
  const uint8_t* der;
  size_t length;
  EXPECT_EQ(nc_peer_certificate(client.Handle(), 0, &der, &length), NC_E_STATE)
      << "only inside verify_cert";
}

// One way for a connection attempt to fail: the server's behaviour, whether the client dials the
// server or a port with nobody behind it, the verification answer, whether to cancel at once, and
// the expected fail code and text.
struct TFailCase {
  const char* Name;
  EQuicServerMode Mode;
  bool ServerUp;
  int32_t Verdict;  // what verify_cert answers; -1: no verify_cert at all
  bool CancelEarly;
  int32_t Code;
  const char* Text;
};

class KVXQuicConnectFailPeerTest : public ::testing::TestWithParam<TFailCase> {};

TEST_P(KVXQuicConnectFailPeerTest, EndsWithConnectionFail) {
  const TFailCase& param = GetParam();
  const auto& pki = TestPKI();
  TKVXQuicTestServer server(pki.Loopback.Chain, pki.Loopback.Key, param.Mode);
  // A 400 ms handshake limit, so the black-hole case times out quickly.
  TQuicTestClient client(400);
  // A negative verdict means verify_cert is left unset; otherwise the lambda returns the verdict.
  client.NoVerify = param.Verdict < 0;
  client.Verify = [&](const uint8_t*, size_t) { return param.Verdict; };
  ASSERT_EQ(client.Start(param.ServerUp ? server.Port() : FreeUdpPort()), NC_OK);
  // Disconnecting right after Start, while the handshake is still pending, must end as a cancelled
  // attempt.
  if (param.CancelEarly) {
    EXPECT_EQ(nc_disconnect(client.Handle()), NC_OK);
  }
  ASSERT_TRUE(client.WaitEnded());
  client.Join();
  std::lock_guard lock(client.Lock());
  // Each case ends with connection_fail only: never connected, never disconnected, and the loop
  // itself still returns NC_OK.
  EXPECT_TRUE(client.Failed);
  EXPECT_FALSE(client.Connected);
  EXPECT_FALSE(client.Disconnected);
  EXPECT_EQ(client.FailCode, param.Code);
  EXPECT_EQ(client.FailText, param.Text);
  EXPECT_EQ(client.LoopResult, NC_OK);
}

// Verdicts 0 and 2 both fail as certificate errors, so only 1 accepts. Each case's Name becomes
// its test name.
INSTANTIATE_TEST_SUITE_P(Cases, KVXQuicConnectFailPeerTest,
                         ::testing::Values(TFailCase{"Rejected", EQuicServerMode::Echo, true, 0,
                                                     false, NC_FAIL_CERTIFICATE, "certificate"},
                                           TFailCase{"NotOne", EQuicServerMode::Echo, true, 2,
                                                     false, NC_FAIL_CERTIFICATE, "certificate"},
                                           TFailCase{"NoVerifier", EQuicServerMode::Echo, true, -1,
                                                     false, NC_FAIL_CERTIFICATE, "certificate"},
                                           TFailCase{"BlackHole", EQuicServerMode::BlackHole, true,
                                                     1, false, NC_FAIL_TIMEOUT, "timeout"},
                                           TFailCase{"Refused", EQuicServerMode::Refuse, true, 1,
                                                     false, NC_FAIL_REFUSED,
                                                     "refused by peer (transport error 0x2)"},
                                           TFailCase{"ClosedPort", EQuicServerMode::Echo, false, 1,
                                                     false, NC_FAIL_REFUSED, "connection refused"},
                                           TFailCase{"Cancelled", EQuicServerMode::BlackHole, true,
                                                     1, true, NC_FAIL_CANCELLED, "cancelled"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(KVXQuicConnectPeerTest, ServerSeesTheHandshakeOnlyWhenVerifyCertAccepts) {
  const auto& pki = TestPKI();
  TKVXQuicTestServer server(pki.Loopback.Chain, pki.Loopback.Key);
  TQuicTestClient client;
  // Rejects every server certificate.
  client.Verify = [](const uint8_t*, size_t) { return 0; };
  ASSERT_EQ(client.Start(server.Port()), NC_OK);
  ASSERT_TRUE(client.WaitEnded());
  // No Connected event may appear on the server, so the client's rejection stops the handshake
  // before the server completes it.
  for (const auto& event : server.Events())
    EXPECT_NE(event.Kind, TQuicServerEvent::EKind::Connected);
}

}  // namespace
}  // namespace kvx::test
