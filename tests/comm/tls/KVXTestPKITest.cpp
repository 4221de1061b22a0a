// The shared test PKI is what other TLS tests assume: each leaf verifies (or not) for the reason
// its name says, checked with OpenSSL directly.
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KVXTestPKI.h"

namespace kvx::test {
namespace {

// Reads every PEM certificate in the file, and the caller must free each one. A missing file gives
// an empty vector.
std::vector<X509*> ReadCerts(const std::string& path) {
  std::vector<X509*> certs;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return certs;
  while (X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr)) certs.push_back(c);
  fclose(f);
  return certs;
}

// X509_V_OK or the verification error for the chain file, checked for name (host or IP).
int Verify(const std::string& chainFile, const std::string& name) {
  const TKVXTestPKI& pki = TestPKI();
  std::vector<X509*> chain = ReadCerts(chainFile);
  std::vector<X509*> roots = ReadCerts(pki.RootCert);
  EXPECT_FALSE(chain.empty());
  EXPECT_EQ(roots.size(), 1u);
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, roots[0]);
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  // chain[0] is the leaf, and the rest go into the untrusted stack. The test root is the store's
  // only trust anchor, so a chain verifies only by reaching it.
  for (size_t i = 1; i < chain.size(); ++i) sk_X509_push(untrusted, chain[i]);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, chain[0], untrusted);
  // Checks the leaf as a TLS server certificate, as the client would.
  X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  if (name.find_first_not_of("0123456789.") == std::string::npos)
    X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
  else
    X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
  // The error is read from the context before the context is freed.
  const int result = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);
  X509_STORE_free(store);
  // sk_X509_free releases only the stack, so the certificates are freed here.
  for (X509* c : chain) X509_free(c);
  for (X509* c : roots) X509_free(c);
  return result;
}

TEST(KVXTestPKITest, LeavesVerifyForTheReasonTheirNameSays) {
  const TKVXTestPKI& pki = TestPKI();
  struct TCase {
    const std::string& Chain;
    std::string Name;
    int Expected;
  } cases[] = {
      {pki.Host.Chain, TKVXTestPKI::HostName, X509_V_OK},
      {pki.Loopback.Chain, "127.0.0.1", X509_V_OK},
      {pki.Loopback.Chain, "localhost", X509_V_OK},
      {pki.OtherHost.Chain, TKVXTestPKI::OtherHostName, X509_V_OK},
      {pki.OtherHost.Chain, TKVXTestPKI::HostName, X509_V_ERR_HOSTNAME_MISMATCH},
      {pki.Host.Cert, TKVXTestPKI::HostName, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {pki.Expired.Chain, TKVXTestPKI::HostName, X509_V_ERR_CERT_HAS_EXPIRED},
      {pki.SelfSigned.Chain, "127.0.0.1", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
  };
  for (const TCase& c : cases) EXPECT_EQ(Verify(c.Chain, c.Name), c.Expected) << c.Chain;
  // TestPKI returns the same object on every call, so every test shares one generated PKI.
  EXPECT_EQ(&TestPKI(), &pki);
}

}  // namespace
}  // namespace kvx::test
