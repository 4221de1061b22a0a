#pragma once
// A throw-away certificate authority for TLS tests, made once per test process in a temporary
// folder (removed at exit): root CA -> intermediate CA -> leaves. Every file is PEM; keys are
// unencrypted ECDSA P-256 (PKCS#8). Trust the root by handing RootCert to the layer under test as
// its trust store; servers present a leaf's Chain (leaf then intermediate) with its Key.
// Thread-safe; the first call takes a few milliseconds.

#include <string>

namespace kvx::test {

struct TKVXTestCertFiles {
  std::string Cert;   // the leaf alone
  std::string Key;    // its private key
  std::string Chain;  // leaf + intermediate (for a self-signed leaf: the leaf alone)
};

struct TKVXTestPKI {
  static constexpr const char* HostName = "test.kvx.example";
  static constexpr const char* OtherHostName = "other.kvx.example";

  std::string Dir;       // the folder holding every file below
  std::string RootCert;  // self-signed root CA: the trust store to inject
  std::string RootKey;
  std::string IntermediateCert;  // CA signed by the root, signs every leaf
  std::string IntermediateKey;

  TKVXTestCertFiles Host;       // DNS:test.kvx.example
  TKVXTestCertFiles Loopback;   // DNS:localhost, IP:127.0.0.1
  TKVXTestCertFiles OtherHost;  // DNS:other.kvx.example
  // Both below name test.kvx.example, localhost and 127.0.0.1, so only their flaw rejects them.
  TKVXTestCertFiles Expired;     // valid from 10 days ago until yesterday
  TKVXTestCertFiles SelfSigned;  // signed by its own key, not by the test CA
};

// The process's test PKI, made on first use; throws std::runtime_error when OpenSSL fails.
const TKVXTestPKI& TestPKI();

}  // namespace kvx::test
