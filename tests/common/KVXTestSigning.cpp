/*
 * Provides an RSA signing key for tests. The constructor generates the key and exports its public
 * half as PEM text into FPublicPem through a memory BIO. Sign makes a SHA-256 digest signature
 * with the private key and throws std::runtime_error on any failure. TestSigningKey shares one
 * default-constructed key for the whole process, built on first use.
 */
#include "KVXTestSigning.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace kvx::test {

// Owns the OpenSSL key. If the constructor throws, the already-built FKey member still destroys
// this and frees the key.
struct TKVXTestSigningKey::TKey {
  EVP_PKEY* Key = nullptr;
  ~TKey() { EVP_PKEY_free(Key); }
};

TKVXTestSigningKey::TKVXTestSigningKey(int ABits) : FKey(std::make_unique<TKey>()) {
  FKey->Key = EVP_RSA_gen(unsigned(ABits));
  BIO* bio = BIO_new(BIO_s_mem());
  if (!FKey->Key || !bio || PEM_write_bio_PUBKEY(bio, FKey->Key) != 1) {
    BIO_free(bio);
    throw std::runtime_error("the test signing key could not be made");
  }
  char* text = nullptr;
  // The text points into the BIO's buffer without a terminating null, so it is copied by length
  // before BIO_free.
  const long length = BIO_get_mem_data(bio, &text);
  FPublicPem.assign(text, size_t(length));
  BIO_free(bio);
}

TKVXTestSigningKey::~TKVXTestSigningKey() = default;

std::string TKVXTestSigningKey::Sign(std::string_view AData) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  // EVP_PKEY_get_size gives the largest possible signature, for example 256 bytes for a 2048-bit
  // key. EVP_DigestSign then sets length to the bytes it wrote, and the string is shrunk to that.
  std::string signature(size_t(EVP_PKEY_get_size(FKey->Key)), '\0');
  length = signature.size();
  const bool ok =
      ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, FKey->Key) == 1 &&
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(AData.data()), AData.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("the test signature could not be made");
  signature.resize(length);
  return signature;
}

const TKVXTestSigningKey& TestSigningKey() {
  static const TKVXTestSigningKey key;
  return key;
}

}  // namespace kvx::test
