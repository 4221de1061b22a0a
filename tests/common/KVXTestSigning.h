#pragma once
// Throw-away RSA keys for signature tests: a public key in PEM form and raw RSA signatures of
// the SHA-256 digest, as the makers of signed downloads write them. Thread-safe; making a key
// takes some tens of milliseconds, so the process's default key is made once.

#include <memory>
#include <string>
#include <string_view>

namespace kvx::test {

class TKVXTestSigningKey {
 public:
  // Throws std::runtime_error when OpenSSL fails.
  explicit TKVXTestSigningKey(int ABits = 2048);
  ~TKVXTestSigningKey();
  TKVXTestSigningKey(const TKVXTestSigningKey&) = delete;
  TKVXTestSigningKey& operator=(const TKVXTestSigningKey&) = delete;

  const std::string& PublicPem() const { return FPublicPem; }
  // A signature as long as the key's modulus.
  std::string Sign(std::string_view AData) const;

 private:
  struct TKey;
  std::unique_ptr<TKey> FKey;
  std::string FPublicPem;
};

// The process's 2048-bit key, made on first use.
const TKVXTestSigningKey& TestSigningKey();

}  // namespace kvx::test
