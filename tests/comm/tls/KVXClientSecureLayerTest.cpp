// The TLS layer's configuration and its server check, through real TLS 1.3 handshakes with a
// Python server on loopback and through the DER form the QUIC client uses.
#include "comm/tls/KVXClientSecureLayer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KVXPythonPeer.h"
#include "KVXTestLogCapture.h"
#include "KVXTestPKI.h"
#include "comm/tls/KVXCertificateText.h"
#include "comm/tls/KVXPinnedCerts.h"
#include "comm/tls/KVXValidatedCertCache.h"

namespace kvx {
namespace {

using test::TestPKI;
using test::TKVXTestPKI;

// Counts the chain checks at depth 0 and passes everything to the real one.
class TCountingSocket : public TKVXInterfacedObject, public IKVXPlatformSecureSocket {
 public:
  // The layer calls this for each certificate of a chain, so counting only depth 0, the leaf,
  // gives one count per chain verification; the cache test reads it to tell a full check from a
  // cache hit. The real socket's answer is returned unchanged.
  bool VerifyPeerCert(x509_st* ACert, const std::string& AHost, std::span<const uint8_t> ADer,
                      int ADepth) override {
    if (ADepth == 0) ++ChainChecks;
    return FReal->VerifyPeerCert(ACert, AHost, ADer, ADepth);
  }
  // Forwarded so the error the layer reports is still the real socket's.
  int GetLastVerifyError() override { return FReal->GetLastVerifyError(); }
  // Raised only here and read by the test after each handshake.
  std::atomic<int> ChainChecks{0};

 private:
  // Each counting socket wraps its own real platform socket, created with the object.
  TKVXPtr<IKVXPlatformSecureSocket> FReal = NewPlatformSecureSocket();
};

// A pin store with one answer per host.
class TFixedPins : public TKVXInterfacedObject, public IKVXPinnedCerts {
 public:
  TFixedPins(std::string AHost, std::string AFingerprint)
      : FHost(std::move(AHost)), FFingerprint(std::move(AFingerprint)) {}
  void LoadCerts() override {}
  // The asked host is normalized before the compare, so in HandshakeTable "TEST.KVX.Example."
  // still reaches the pin for test.kvx.example and gets pcMismatch. Any other host is pcNotPinned,
  // and fingerprints are compared as exact strings.
  TKVXPinCheck CheckCert(const std::string& AHost, const std::string& AFingerprint) override {
    if (NormalizeCertHostName(AHost) != FHost) return TKVXPinCheck::pcNotPinned;
    return AFingerprint == FFingerprint ? TKVXPinCheck::pcMatch : TKVXPinCheck::pcMismatch;
  }

 private:
  // FHost is compared against a normalized name, so it must be given already normalized; the tests
  // pass TKVXTestPKI::HostName.
  std::string FHost, FFingerprint;
};

// Reads the file's PEM blocks in order and returns each one's DER bytes, leaf first; for
// Host.Chain that is the leaf and then the intermediate. Reading stops at the first block that
// does not parse, and a missing file gives an empty vector.
std::vector<TKVXBytes> ReadDerChain(const std::string& AFile) {
  std::vector<TKVXBytes> result;
  FILE* f = fopen(AFile.c_str(), "r");
  while (f) {
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    if (!cert) break;
    unsigned char* der = nullptr;
    // i2d_X509 allocates the DER buffer itself; it is copied into the vector and then released
    // with OPENSSL_free.
    const int size = i2d_X509(cert, &der);
    result.emplace_back(der, der + size);
    OPENSSL_free(der);
    X509_free(cert);
  }
  if (f) fclose(f);
  return result;
}

// Gives the fingerprint text that pin stores compare, taken from the first certificate in a PEM
// file.
std::string FingerprintOf(const std::string& APemFile) {
  FILE* f = fopen(APemFile.c_str(), "r");
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  fclose(f);
  std::string result = CertFingerprint(cert);
  X509_free(cert);
  return result;
}

class KVXClientSecureLayerTestBase : public ::testing::Test {
 protected:
  // The validated-certificate cache and the pin store are process-wide, so each test starts with
  // the test root as the only trust anchor, an empty cache and no pins; otherwise an earlier
  // test's acceptance or pin would decide the verdict.
  void SetUp() override {
    SetTrustedRootsFile(TestPKI().RootCert);
    GetValidatedCertCache()->Clear();
    SetPinnedCertificates(nullptr);
  }
  // Cleared again so that tests after this suite do not inherit pins or cached acceptances.
  void TearDown() override {
    SetPinnedCertificates(nullptr);
    GetValidatedCertCache()->Clear();
  }
  // Captures the test's log lines for the assertions on warnings.
  test::TLogCapture Log;
};

// The lines a refusal logs, from "VerifyPeer has rejected certificate: " on.
std::vector<std::string> RefusalLines(const std::vector<std::string>& ALines) {
  // rfind with position 0 is a prefix test; the result runs from the first matching line to the
  // end, and is empty when no line matches.
  auto first = std::find_if(ALines.begin(), ALines.end(), [](const std::string& l) {
    return l.rfind("W VerifyPeer has rejected certificate: ", 0) == 0;
  });
  return std::vector<std::string>(first, ALines.end());
}

TEST(KVXClientSecureLayerTest, NameListsAndCompatLayer) {
  TKVXClientSecureLayer layer;
  TKVXClientSecureLayerCompat compat;
  // The compat layer offers the same 11 algorithms in the same order, followed by the three RSA
  // PKCS#1 ones.
  ASSERT_EQ(layer.SignatureAlgorithms().size(), 11u);
  ASSERT_EQ(compat.SignatureAlgorithms().size(), 14u);
  EXPECT_TRUE(std::equal(layer.SignatureAlgorithms().begin(), layer.SignatureAlgorithms().end(),
                         compat.SignatureAlgorithms().begin()));
  EXPECT_EQ(std::vector<std::string>(compat.SignatureAlgorithms().begin() + 11,
                                     compat.SignatureAlgorithms().end()),
            (std::vector<std::string>{"rsa_pkcs1_sha256", "rsa_pkcs1_sha384", "rsa_pkcs1_sha512"}));
  EXPECT_EQ(TKVXClientSecureLayer::Groups(),
            (std::vector<std::string>{"X25519", "P-256", "P-384", "P-521", "X448"}));
  // Minimum and maximum are both TLS 1.3, which is why the tls12 listener fails in HandshakeTable.
  EXPECT_EQ(SSL_CTX_get_min_proto_version(layer.GetContext()), TLS1_3_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(layer.GetContext()), TLS1_3_VERSION);
  EXPECT_EQ(SSL_CTX_get_verify_mode(layer.GetContext()), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_CTX_get_verify_depth(layer.GetContext()), 7);
}

TEST(KVXClientSecureLayerTest, IsIPV4) {
  struct {
    const char* Host;
    bool Expected;
  } cases[] = {{"127.0.0.1", true}, {"1.22.255.0", true},  {"999.1.1.1", true},
               {"1.2.3", false},    {"1.2.3.4.5", false},  {"1.2.3.", false},
               {".1.2.3", false},   {"1234.1.1.1", false}, {"a.b.c.d", false},
               {"::1", false},      {"", false},           {"1..2.3", false}};
  for (const auto& c : cases)
    EXPECT_EQ(TKVXClientSecureLayer::IsIPV4(c.Host), c.Expected) << c.Host;
}

class KVXClientSecureLayerDerTest : public KVXClientSecureLayerTestBase {};

// The QUIC client's form: the intermediates a layer was given stay for its later checks.
TEST_F(KVXClientSecureLayerDerTest, ChainInDerFormAndTheMemoryStore) {
  // chain[0] is the leaf, and the rest are intermediates passed separately.
  const auto chain = ReadDerChain(TestPKI().Host.Chain);
  ASSERT_EQ(chain.size(), 2u);
  const std::vector<TKVXBytes> intermediates(chain.begin() + 1, chain.end());
  TKVXClientSecureLayer layer;
  TKVXPeerVerdict verdict;

  // Without intermediates the leaf cannot reach the root. The verdict classes this as
  // prChainOrHost and keeps the OpenSSL error.
  EXPECT_FALSE(layer.VerifyServerCertificate(chain[0], {}, TKVXTestPKI::HostName, &verdict));
  EXPECT_EQ(verdict.Rejection, TKVXPeerRejection::prChainOrHost);
  EXPECT_EQ(verdict.OpenSSLError, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  // With the chain complete, the failure is now the name.
  EXPECT_FALSE(
      layer.VerifyServerCertificate(chain[0], intermediates, "other.kvx.example", &verdict));
  EXPECT_EQ(verdict.OpenSSLError, X509_V_ERR_HOSTNAME_MISMATCH);
  // Success with the intermediates; the layer keeps them in its own memory store.
  EXPECT_TRUE(
      layer.VerifyServerCertificate(chain[0], intermediates, TKVXTestPKI::HostName, &verdict));
  EXPECT_EQ(verdict.Rejection, TKVXPeerRejection::prNone);

  // Clearing the cache forces a full check. The same layer then passes with no intermediates
  // given, because it kept them from the earlier call, while a fresh layer fails; the store
  // belongs to the layer instance.
  GetValidatedCertCache()->Clear();
  EXPECT_TRUE(layer.VerifyServerCertificate(chain[0], {}, TKVXTestPKI::HostName));
  GetValidatedCertCache()->Clear();
  EXPECT_FALSE(
      TKVXClientSecureLayer().VerifyServerCertificate(chain[0], {}, TKVXTestPKI::HostName));

  // A cached certificate out of its validity period is checked again.
  const auto expired = ReadDerChain(TestPKI().Expired.Chain);
  // The expired leaf is seeded into the cache as validated for the host, yet verification still
  // fails with CERT_HAS_EXPIRED, so a cache entry does not bypass the validity period.
  GetValidatedCertCache()->StoreCertValidated(TKVXTestPKI::HostName, expired[0]);
  EXPECT_FALSE(
      layer.VerifyServerCertificate(expired[0], {expired[1]}, TKVXTestPKI::HostName, &verdict));
  EXPECT_EQ(verdict.OpenSSLError, X509_V_ERR_CERT_HAS_EXPIRED);

  const TKVXBytes garbage = {0x30, 0x03, 0x01, 0x02, 0x03};
  // Input that does not parse as a certificate is reported as prOther, not as a chain or host
  // failure.
  EXPECT_FALSE(layer.VerifyServerCertificate(garbage, {}, TKVXTestPKI::HostName, &verdict));
  EXPECT_EQ(verdict.Rejection, TKVXPeerRejection::prOther);
  // An empty host is refused as a chain-or-host failure even with the full chain.
  EXPECT_FALSE(layer.VerifyServerCertificate(chain[0], intermediates, "", &verdict));
  EXPECT_EQ(verdict.Rejection, TKVXPeerRejection::prChainOrHost);
}

// TLS 1.3 handshakes against servers presenting each leaf of the test PKI.
class KVXClientSecureLayerPeerTest : public KVXClientSecureLayerTestBase {
 protected:
  // One Python server serves the whole suite, with one listener per "name:kind:chain:key". tls12
  // serves Host's files but as kind tls12, and leafonly serves the bare leaf certificate with no
  // intermediate.
  static void SetUpTestSuite() {
    const TKVXTestPKI& pki = TestPKI();
    auto tls = [](const char* name, const test::TKVXTestCertFiles& files,
                  const char* kind = "tls") {
      return std::string(name) + ":" + kind + ":" + files.Chain + ":" + files.Key;
    };
    Peer = new test::TKVXPythonPeer(
        "http_origin.py",
        {"--listen", tls("host", pki.Host), "--listen", tls("loopback", pki.Loopback), "--listen",
         tls("other", pki.OtherHost), "--listen", tls("selfsigned", pki.SelfSigned), "--listen",
         tls("expired", pki.Expired), "--listen", tls("tls12", pki.Host, "tls12"), "--listen",
         "leafonly:tls:" + pki.Host.Cert + ":" + pki.Host.Key});
  }
  static void TearDownTestSuite() {
    // Deleting the peer object ends the server for the suite.
    delete Peer;
    Peer = nullptr;
  }
  void SetUp() override {
    KVXClientSecureLayerTestBase::SetUp();
    // Every handshake test needs the server's listeners up.
    ASSERT_TRUE(Peer->Ready());
  }

  struct THandshake {
    bool Ok = false;
    TKVXPeerVerdict Verdict;
  };
  THandshake Handshake(TKVXClientSecureLayer& ALayer, const std::string& AListener,
                       const std::string& AHost) {
    THandshake result;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(Peer->Port(AListener));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a refused connect, the test failure is recorded and the result stays Ok=false with a
    // default verdict.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      ADD_FAILURE() << "connect to " << AListener;
      return result;
    }
    SSL* ssl = SSL_new(ALayer.GetContext());
    ALayer.PrepareConnection(ssl, fd, AHost);
    SSL_set_fd(ssl, fd);
    result.Ok = SSL_connect(ssl) == 1;
    // The verdict is read from the SSL object, so this must come before SSL_free.
    result.Verdict = TKVXClientSecureLayer::GetPeerVerdict(ssl);
    // The close is sent only after a completed handshake.
    if (result.Ok) SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    return result;
  }

  static test::TKVXPythonPeer* Peer;
};
test::TKVXPythonPeer* KVXClientSecureLayerPeerTest::Peer = nullptr;

TEST_F(KVXClientSecureLayerPeerTest, HandshakeTable) {
  const std::string hostPin = FingerprintOf(TestPKI().Host.Cert);
  const std::string otherPin = FingerprintOf(TestPKI().OtherHost.Cert);
  struct {
    const char* Listener;
    std::string Host;
    std::string PinnedFingerprint;  // for test.kvx.example; empty: no pin store
    bool Ok;
    TKVXPeerRejection Rejection;
  } cases[] = {
      {"host", TKVXTestPKI::HostName, "", true, TKVXPeerRejection::prNone},
      {"loopback", "127.0.0.1", "", true, TKVXPeerRejection::prNone},
      {"loopback", "localhost", "", true, TKVXPeerRejection::prNone},
      {"other", TKVXTestPKI::HostName, "", false, TKVXPeerRejection::prChainOrHost},
      {"loopback", "127.0.0.2", "", false, TKVXPeerRejection::prChainOrHost},
      {"selfsigned", TKVXTestPKI::HostName, "", false, TKVXPeerRejection::prChainOrHost},
      {"expired", TKVXTestPKI::HostName, "", false, TKVXPeerRejection::prChainOrHost},
      {"leafonly", TKVXTestPKI::HostName, "", false, TKVXPeerRejection::prChainOrHost},
      {"host", TKVXTestPKI::HostName, otherPin, false, TKVXPeerRejection::prPinMismatch},
      {"host", "TEST.KVX.Example.", otherPin, false, TKVXPeerRejection::prPinMismatch},
      {"host", TKVXTestPKI::HostName, hostPin, true, TKVXPeerRejection::prNone},
      {"loopback", "127.0.0.1", otherPin, true, TKVXPeerRejection::prNone},
      {"tls12", TKVXTestPKI::HostName, "", false, TKVXPeerRejection::prNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Listener) + " as " + c.Host);
    // Each case clears the cache so that an acceptance from an earlier case cannot turn a check
    // into a cache hit. A pin store is installed only when the case names a fingerprint.
    GetValidatedCertCache()->Clear();
    if (c.PinnedFingerprint.empty())
      SetPinnedCertificates(nullptr);
    else
      SetPinnedCertificates(MakeKVX<TFixedPins>(TKVXTestPKI::HostName, c.PinnedFingerprint));
    TKVXClientSecureLayer layer;
    const THandshake result = Handshake(layer, c.Listener, c.Host);
    EXPECT_EQ(result.Ok, c.Ok);
    EXPECT_EQ(result.Verdict.Rejection, c.Rejection);
  }
}

TEST_F(KVXClientSecureLayerPeerTest, RefusalExplainedInElevenWarnings) {
  TKVXClientSecureLayer layer;
  // The other host's certificate is presented for test.kvx.example, so it fails as a hostname
  // mismatch.
  ASSERT_FALSE(Handshake(layer, "other", TKVXTestPKI::HostName).Ok);
  const auto lines = RefusalLines(Log.Lines());
  const std::string subject = "/O=KVX Test PKI/CN=other.kvx.example";
  const std::vector<std::string> expected = {
      "W VerifyPeer has rejected certificate: " + subject,
      "W VerifyPeer: server hostname: test.kvx.example",
      "W VerifyPeer: Issuer: /O=KVX Test PKI/CN=KVX Test Intermediate CA",
      "W VerifyPeer: Subject: " + subject,
      "W VerifyPeer: Subject hash: ",
      "W VerifyPeer: certificate: " + FingerprintOf(TestPKI().OtherHost.Cert),
      "W VerifyPeer: Depth: 0",
      "W VerifyPeer: expiration: not before ",
      "W VerifyPeer: SN: ",
      "W VerifyPeer: OpenSSL Ok: 0",
      "W VerifyPeer: OpenSSL Error: hostname mismatch",
  };
  // Exactly eleven lines are expected, each compared only as a prefix, because the hash, dates and
  // serial number vary per generated PKI.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
  // The subject hash takes exactly eight characters after its label.
  EXPECT_EQ(lines[4].size(), expected[4].size() + 8);
  // Both bounds of the validity period are printed in UTC.
  EXPECT_NE(lines[7].find(" UTC, not after "), std::string::npos);
}

TEST_F(KVXClientSecureLayerPeerTest, SecondHandshakeIsACacheHitWithoutChainCheckOrPin) {
  TKVXClientSecureLayer layer;
  // The counting socket wraps the real one, so verification behaves as usual while leaf checks are
  // counted.
  auto counter = MakeKVX<TCountingSocket>();
  layer.SetPlatformSecureSocket(counter);
  ASSERT_TRUE(Handshake(layer, "host", TKVXTestPKI::HostName).Ok);
  // The first handshake does one full chain check.
  EXPECT_EQ(counter->ChainChecks, 1);
  // A pin set afterwards is not consulted for a certificate already accepted for the host.
  SetPinnedCertificates(MakeKVX<TFixedPins>(TKVXTestPKI::HostName, "another"));
  // A differently cased host and a pin that would mismatch still succeed with no new chain check:
  // the same certificate was already accepted for the normalized host, so neither the chain nor
  // the pin is consulted.
  ASSERT_TRUE(Handshake(layer, "host", "Test.KVX.example").Ok);
  EXPECT_EQ(counter->ChainChecks, 1);
  // Another certificate for the same host is checked again (and refused: it has expired).
  EXPECT_FALSE(Handshake(layer, "expired", TKVXTestPKI::HostName).Ok);
  EXPECT_EQ(counter->ChainChecks, 2);
  const auto lines = Log.Lines();
  // Across the three handshakes, exactly one "IsCertValid: input certificate" warning is expected.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.rfind("W IsCertValid: input certificate", 0) == 0;
                          }),
            1);
}

}  // namespace
}  // namespace kvx
